// The wrap-around box of particles: hand cases of the wrap, the emitter's position in world and local
// space, a degenerate box, the frame order, and a template built by bundletool.
#include "effects/particle_space_repeater.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "tests/lua_api/gui_template.h"

namespace {

using engine::Particle;
using engine::ParticleSystem;
using engine::Vector3;

// Each axis is checked apart within 1e-5, since a wrap computed in floats need not land on the
// exact decimal; `what` names the case in the failure text.
void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// A still system on `at` holding one particle at `q`.
ParticleSystem* SystemWith(const Vector3& at, engine::ParticleSystemSimulationSpace space, const Vector3& q) {
  // Play on awake is off, so the system emits nothing of its own and the particle handed over
  // stays the only one. A position that changes later was therefore changed by the repeater.
  auto* go = engine::GameObject::Create("Rain");
  go->transform()->SetPosition(at);
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->main.playOnAwake = false;
  ps->main.simulationSpace = space;
  Particle p;
  p.position = q;
  ps->SetParticles(&p, 1);
  return ps;
}

TEST(ParticleSpaceRepeater, WrapsAParticleBackIntoTheBoxOnTheOppositeSide) {
  struct Case {
    const char* what;
    Vector3 inBox;  // relative to e + space_offset
    Vector3 want;
  } cases[] = {
      {"past the far x face", {10.5f, 1, 1}, {0.5f, 1, 1}},
      {"before the near x face", {-0.5f, 1, 1}, {9.5f, 1, 1}},
      {"two boxes out on y and z", {2, 21, -13}, {2, 1, 7}},
      {"inside stays", {3, 4, 5}, {3, 4, 5}},
  };
  // The test sets neither field of the repeater, so it also pins the defaults: an offset of (-5,
  // -5, 0) and a size of 10 on each axis. Here the box starts at (-2, -3, 1). A particle 10.5
  // along x stands at world 8.5 and comes back to -1.5, which is 0.5 into the box. Two boxes out,
  // 21 becomes 1 and -13 becomes 7.
  const Vector3 e(3, 2, 1), offset(-5, -5, 0);
  for (const Case& c : cases) {
    engine::FrameLoop loop;
    ParticleSystem* ps = SystemWith(e, engine::ParticleSystemSimulationSpace::World, e + offset + c.inBox);
    auto* rep = ps->gameObject()->AddComponent<ParticleSpaceRepeater>();
    rep->Repeat();
    ASSERT_EQ(ps->particleCount(), 1);
    ExpectNear(ps->particles()[0].position, e + offset + c.want, c.what);
  }
}

TEST(ParticleSpaceRepeater, ALocalSystemWrapsAboutItsOwnOriginAndADegenerateAxisIsLeftAlone) {
  engine::FrameLoop loop;
  // Local particle positions are relative to the emitter, wherever it stands.
  ParticleSystem* ps = SystemWith({100, 0, 0}, engine::ParticleSystemSimulationSpace::Local, {5.5f, 0, 12});
  auto* rep = ps->gameObject()->AddComponent<ParticleSpaceRepeater>();
  rep->Repeat();
  // The x side runs from -5 to 5, so 5.5 comes back at -4.5, and z 12 in a box from 0 to 10
  // becomes 2. Were the emitter's x of 100 added, x would end at 95.5 instead.
  ExpectNear(ps->particles()[0].position, {-4.5f, 0, 2}, "local box from (-5, -5, 0)");
  // A zero, a negative and a NaN size give no length to wrap by, so each such axis must leave its
  // coordinate as it is.
  rep->space_size = Vector3(0, -1, NAN);
  Particle p;
  p.position = Vector3(50, 60, 70);
  ps->SetParticles(&p, 1);
  rep->Repeat();
  ExpectNear(ps->particles()[0].position, {50, 60, 70}, "no box on any axis");
}

TEST(ParticleSpaceRepeater, EachFrameKeepsEveryMovingParticleInsideAndWithoutASystemDoesNothing) {
  engine::FrameLoop loop;
  auto* go = engine::GameObject::Create("Snow");
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->main.useAutoRandomSeed = false;
  ps->main.startSpeed = 40;  // leaves a 10-unit box within a frame
  ps->main.startLifetime = 10;
  ps->emission.rateOverTime = 20;
  go->AddComponent<ParticleSpaceRepeater>();
  // One second at 20 particles a second emits about 20, and none reaches its lifetime of 10 s, so
  // the count below holds. The oldest have travelled some 40 units, about four boxes, and must
  // have been wrapped more than once.
  loop.RunFrames(10, 0.1f);
  ASSERT_GT(ps->particleCount(), 10);
  for (const Particle& p : ps->particles()) {
    EXPECT_GE(p.position.z, 0.0f);
    EXPECT_LT(p.position.z, 10.0f);
  }
  auto* bare = engine::GameObject::Create("Bare")->AddComponent<ParticleSpaceRepeater>();
  loop.RunFrames(2, 0.1f);
  EXPECT_FALSE(bare->m_System);
}

TEST(ParticleSpaceRepeater, ComesFromATemplateWithItsBox) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("space_repeater_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  const std::string json = R"({"name": "Rain", "components": [
      {"type": "ParticleSystem", "fields": {"main": {"simulationSpace": 1, "playOnAwake": false}}},
      {"type": "ParticleSpaceRepeater", "fields": {"space_size": [20, 4, 8], "space_offset": [-10, 0, -4]}}]})";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "fx.rain.abd", "Rain", json);
  // The folder goes before the first assertion, so a failed build leaves nothing behind in the
  // temp directory.
  fs::remove_all(root);
  ASSERT_TRUE(built.copy) << built.error;
  auto* rep = built.copy->GetComponent<ParticleSpaceRepeater>();
  ASSERT_NE(rep, nullptr);
  ExpectNear(rep->space_size, {20, 4, 8}, "size");
  ExpectNear(rep->space_offset, {-10, 0, -4}, "offset");
  Particle p;
  p.position = Vector3(10.5f, 1, 1);
  auto* ps = built.copy->GetComponent<ParticleSystem>();
  ps->SetParticles(&p, 1);
  // Repeat is not called here: a plain frame has to do the wrap. The box runs from -10 to 10 on x,
  // so 10.5 becomes -9.5, while y and z already lie inside.
  loop.Step(0.1f);
  ExpectNear(ps->particles()[0].position, {-9.5f, 1, 1}, "wrapped by the frame");
}

}  // namespace
