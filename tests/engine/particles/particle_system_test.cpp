// The headless particle system against hand values: where a particle is after t at constant velocity,
// when it dies, how many are born, that a seed repeats, what the controls and the frame clock do, and a
// template that sets every module.
#include "engine/particles/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/engine_registration.h"
#include "tests/engine/content/content_test_support.h"

namespace engine {
namespace {

using testing::J;

// A system that waits to be driven: no play on awake, a fixed seed.
ParticleSystem* NewSystem(const char* name = "Fx", GameObject* parent = nullptr) {
  GameObject* go = GameObject::Create(name);
  if (parent) go->transform()->SetParent(parent->transform(), false);
  auto* ps = go->AddComponent<ParticleSystem>();
  // Switched off before the first frame runs, so that a test decides itself when the system
  // starts, by Play or Simulate.
  ps->main.playOnAwake = false;
  ps->main.useAutoRandomSeed = false;
  ps->main.randomSeed = 1;
  return ps;
}

TEST(ParticleSystem, AParticleBornAtBMovesAtItsVelocityForTMinusB) {
  FrameLoop loop;
  ParticleSystem* ps = NewSystem();
  ps->main.startSpeed = 2;
  ps->main.startLifetime = 5;
  ps->emission.rateOverTime = 4;  // births at 0.25, 0.5, 0.75, 1.0
  // The arguments are the time, whether the children follow, whether to restart, and whether to
  // cut the time into fixed steps. Here one step covers the whole second, so each birth has to be
  // placed at its own moment inside the step.
  ps->Simulate(1.0f, false, true, false);
  ASSERT_EQ(ps->particleCount(), 4);
  for (int k = 1; k <= 4; ++k) {
    const Particle& p = ps->particles()[size_t(k - 1)];
    // Particle k is born at k/4 s. The first has lived 0.75 s, so it stands at z = 1.5 with 4.25 s
    // left; the fourth is born just as the run ends and stands at 0 with all 5 s left.
    float age = 1.0f - 0.25f * float(k);
    EXPECT_EQ(p.velocity, Vector3(0, 0, 2)) << "along the emitter's +Z";
    EXPECT_NEAR(p.position.z, 2 * age, 1e-6) << "particle " << k;
    EXPECT_NEAR(p.remainingLifetime, 5 - age, 1e-6);
    EXPECT_EQ(p.startLifetime, 5.0f);
  }
  // Cut into fixed steps the run gives the same particles (only float rounding apart).
  ParticleSystem* stepped = NewSystem("Stepped");
  stepped->main.startSpeed = 2;
  stepped->main.startLifetime = 5;
  stepped->emission.rateOverTime = 4;
  stepped->Simulate(1.0f, false, true, true);  // 50 steps of 0.02
  ASSERT_EQ(stepped->particleCount(), 4);
  // The tolerance is ten times wider than above, since the position is now a sum over many steps.
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(stepped->particles()[i].position.z, ps->particles()[i].position.z, 1e-5);
}

TEST(ParticleSystem, WorldSpaceParticlesStartAtTheEmitterAndFollowItsTurn) {
  FrameLoop loop;
  ParticleSystem* ps = NewSystem();
  ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
  ps->main.startSpeed = 1;
  ps->emission.rateOverTime = 2;  // births at 0.5 and 1.0
  ps->transform()->SetPosition(Vector3(10, 0, 0));
  ps->transform()->SetRotation(Quaternion::Euler(0, 90, 0));  // +Z turns to +X
  ps->Simulate(1.0f, false, true, false);
  ASSERT_EQ(ps->particleCount(), 2);
  // Born at 0.5, this one has moved for half a second at speed 1 along the turned axis, from x =
  // 10 to 10.5. The second is born at the very end and still stands at the emitter.
  EXPECT_NEAR(ps->particles()[0].position.x, 10.5f, 1e-5);
  EXPECT_NEAR(ps->particles()[0].position.z, 0.0f, 1e-5);
  EXPECT_NEAR(ps->particles()[1].position.x, 10.0f, 1e-5);
}

TEST(ParticleSystem, ParticlesDieWhenTheirLifetimeEndsAndAOneShotSystemStops) {
  FrameLoop loop;
  ParticleSystem* ps = NewSystem();
  ps->main.loop = false;
  ps->main.duration = 1;
  ps->main.startLifetime = 0.5f;
  ps->emission.rateOverTime = 10;
  ps->Play();
  loop.RunFrames(4, 0.25f);  // 1 s: births at 0.1 .. 1.0; those born at 0.5 or before are gone
  // Ten are born, and those of 0.1 to 0.5 have used up their half second. The one born at 0.5 has
  // exactly nothing left and counts as dead, which leaves the five of 0.6 to 1.0.
  EXPECT_EQ(ps->particleCount(), 5);
  EXPECT_FALSE(ps->isEmitting()) << "the cycle ended";
  EXPECT_TRUE(ps->IsAlive());
  // A system whose cycle is over still counts as playing while particles live. It becomes stopped
  // by itself once the last one dies, with no call to Stop.
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_NEAR(ps->particles()[0].remainingLifetime, 0.1f, 1e-5) << "born at 0.6";
  // The last particle, born at 1.0, ends at 1.5, which is where these two frames arrive.
  loop.RunFrames(2, 0.25f);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());
  EXPECT_TRUE(ps->isStopped());
}

// Each row plays one system for a while and counts what was born. A rate of 3 in frames of 0.1 s
// needs the fractions of a birth carried from frame to frame. A burst of 2 at the start of a 1 s
// cycle fires at 0, 1 and 2 within 2.5 s, which makes 6.
TEST(ParticleSystem, EmitsByRateBurstsAndCycleUpToItsLimit) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float rate, duration;
    bool loop;
    std::vector<ParticleBurst> bursts;
    int maxParticles;
    // Seconds to run and seconds per frame; their quotient is the number of frames.
    float run, step;
    // The particles expected at the end. A value of -1 marks the row that runs with the emission
    // module disabled and expects none.
    int want;
  } cases[] = {
      {"rate 10 for 1 s", 10, 5, true, {}, 1000, 1, 0.25f, 10},
      {"rate 3 in tenths", 3, 5, true, {}, 1000, 1, 0.1f, 3},
      {"a burst at 0", 0, 5, true, {{0, 5}}, 1000, 0.125f, 0.125f, 5},
      {"a burst each cycle", 0, 1, true, {{0, 2}}, 1000, 2.5f, 0.25f, 6},
      {"a burst not yet due", 0, 5, true, {{1, 3}}, 1000, 0.5f, 0.25f, 0},
      {"capped by max particles", 10, 5, true, {}, 4, 1, 0.25f, 4},
      {"a one-shot cycle of 0.5 s", 10, 0.5f, false, {}, 1000, 1, 0.25f, 5},
      {"emission off", 10, 5, true, {{0, 3}}, 1000, 1, 0.25f, -1},
      {"a negative rate", -5, 5, true, {}, 1000, 1, 0.25f, 0},
      {"a rate beyond counting", 1e30f, 5, true, {}, 50, 1, 0.25f, 50},
      // A duration of no number (from a template or C++) runs as the shortest cycle, 0.05 s: 5 births at 100/s.
      {"a one-shot cycle of no duration", 100, kNaN, false, {}, 1000, 1, 0.25f, 5},
      {"looping cycles of no duration", 100, kNaN, true, {}, 1000, 1, 0.25f, 100},
  };
  for (const Case& c : cases) {
    // A frame loop of its own for each row keeps the systems of earlier rows out of its frames.
    FrameLoop loop;
    ParticleSystem* ps = NewSystem();
    // Far longer than the longest run of 2.5 s, so nothing dies and the count is the number of
    // births, up to the cap.
    ps->main.startLifetime = 100;
    ps->main.duration = c.duration;
    ps->main.loop = c.loop;
    ps->main.maxParticles = c.maxParticles;
    ps->emission.rateOverTime = c.rate;
    ps->emission.bursts = c.bursts;
    // The row has both a rate and a burst, so the count of 0 shows that the switch silences the
    // two alike.
    if (c.want < 0) ps->emission.enabled = false;
    ps->Play();
    // Rounded, because a float quotient such as 1 / 0.1f could come out just below 10, and a plain
    // cast would then lose a frame.
    loop.RunFrames(int(std::lround(c.run / c.step)), c.step);
    EXPECT_EQ(ps->particleCount(), c.want < 0 ? 0 : c.want) << c.what;
  }
}

TEST(ParticleSystem, TheSameSeedGivesTheSameParticlesAndStartValuesStayInRange) {
  FrameLoop loop;
  auto make = [](const char* name, uint32_t seed) {
    ParticleSystem* ps = NewSystem(name);
    ps->main.randomSeed = seed;
    // A curve made of two numbers is a range from which each particle draws its own value, so
    // these settings make the result depend on the seed.
    ps->main.startSpeed = MinMaxCurve(1, 3);
    ps->main.startSize = MinMaxCurve(0.5f, 1);
    ps->main.startRotation = MinMaxCurve(0, 360);
    ps->main.startColor = MinMaxGradient(Color::black, Color::white);
    ps->emission.rateOverTime = 20;
    ps->Simulate(1, false, true, true);
    return ps;
  };
  ParticleSystem* a = make("A", 7);
  ParticleSystem* b = make("B", 7);
  ParticleSystem* c = make("C", 8);
  ASSERT_EQ(a->particleCount(), 20);
  ASSERT_EQ(b->particleCount(), 20);
  bool differs = false;
  for (size_t i = 0; i < 20; ++i) {
    const Particle &p = a->particles()[i], &q = b->particles()[i];
    EXPECT_EQ(p.velocity, q.velocity);
    EXPECT_EQ(p.startSize, q.startSize);
    EXPECT_EQ(p.rotation, q.rotation);
    EXPECT_EQ(p.randomSeed, q.randomSeed);
    // The particles fly along the emitter's +Z, so the z of the velocity is the start speed that
    // was drawn.
    EXPECT_GE(p.velocity.z, 1.0f);
    EXPECT_LE(p.velocity.z, 3.0f);
    EXPECT_GE(p.startSize, 0.5f);
    EXPECT_LE(p.startSize, 1.0f);
    EXPECT_GE(p.startColor.r, 0.0f);
    EXPECT_LE(p.startColor.r, 1.0f);
    // Gathered over all the particles, since a single pair could be equal by chance even with
    // different seeds.
    differs = differs || p.velocity != c->particles()[i].velocity;
  }
  EXPECT_TRUE(differs) << "another seed, other particles";
  // Restarting replays the seed's stream.
  float first = a->particles()[0].velocity.z;
  // The first speed is copied out beforehand, because this restart replaces the particles. The
  // restart must rewind the random stream as well as the clock, or the speeds drawn would be new
  // ones.
  a->Simulate(1, false, true, true);
  EXPECT_EQ(a->particles()[0].velocity.z, first);
}

TEST(ParticleSystem, StopLetsParticlesLiveClearRemovesThemAndChildrenFollowWhenAsked) {
  FrameLoop loop;
  ParticleSystem* parent = NewSystem("Parent");
  ParticleSystem* child = NewSystem("Child", parent->gameObject());
  for (ParticleSystem* ps : {parent, child}) ps->emission.rateOverTime = 10;
  parent->Play();
  ASSERT_TRUE(child->isPlaying()) << "Play takes the children by default";
  loop.RunFrames(2, 0.25f);
  ASSERT_EQ(parent->particleCount(), 5);
  // The argument leaves the child out. Stop without a behaviour ends only the emission, so the
  // parent keeps its 5 particles over the next half second while the child goes from 5 to 10.
  parent->Stop(false);
  EXPECT_FALSE(parent->isEmitting());
  EXPECT_TRUE(child->isEmitting());
  EXPECT_TRUE(parent->IsAlive(false)) << "live particles go on";
  loop.RunFrames(2, 0.25f);
  EXPECT_EQ(parent->particleCount(), 5) << "no new particles";
  EXPECT_EQ(child->particleCount(), 10);
  // With its emission ended and its particles gone, the parent by itself is no longer alive. Asked
  // together with its children it still is, which is what the two IsAlive checks tell apart.
  parent->Clear(false);
  EXPECT_EQ(parent->particleCount(), 0);
  EXPECT_EQ(child->particleCount(), 10);
  EXPECT_FALSE(parent->IsAlive(false));
  EXPECT_TRUE(parent->IsAlive(true)) << "the child still emits";
  parent->Clear(true);
  EXPECT_EQ(child->particleCount(), 0);
  // Reaches the child through the parent: its emission has to end too before the whole group
  // counts as dead.
  parent->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_TRUE(child->isStopped());
  EXPECT_FALSE(parent->IsAlive(true));
}

TEST(ParticleSystem, SimulatePausesAndPlayGoesOnFromThere) {
  FrameLoop loop;
  ParticleSystem* ps = NewSystem();
  ParticleSystem* child = NewSystem("Child", ps->gameObject());
  ps->emission.rateOverTime = 10;
  ps->Play();
  loop.RunFrames(1, 0.25f);
  // The restart drops the 0.25 s already played. Half a second at 10 a second gives 5 particles,
  // where going on from the earlier time would have given 7.
  ps->Simulate(0.5f, false, true, true);  // restarted, without the child
  EXPECT_TRUE(ps->isPaused());
  EXPECT_EQ(ps->particleCount(), 5);
  EXPECT_NEAR(ps->time(), 0.5f, 1e-5);
  EXPECT_TRUE(child->isPlaying()) << "the child was left alone";
  loop.RunFrames(2, 0.25f);
  EXPECT_EQ(ps->particleCount(), 5) << "a paused system stands still";
  // Play after a pause keeps clock and particles: 5 more join the 5 already there. A start from
  // zero would show only 5 in all.
  ps->Play(false);
  loop.RunFrames(2, 0.25f);
  EXPECT_EQ(ps->particleCount(), 10);
  ps->Restart(false);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_EQ(ps->time(), 0.0f);
  EXPECT_TRUE(ps->isPlaying());
  // Restart is false in both calls, so a time of 0 afterwards comes from the length being ignored,
  // not from a reset of the clock.
  ps->Simulate(-1, false, false);
  ps->Simulate(NAN, false, false);
  EXPECT_EQ(ps->time(), 0.0f) << "no time for a negative or NaN length";
}

TEST(ParticleSystem, FramesRunOnScaledOrUnscaledTimeTimesTheSimulationSpeed) {
  FrameLoop loop;
  ParticleSystem* scaled = NewSystem("Scaled");
  ParticleSystem* unscaled = NewSystem("Unscaled");
  ParticleSystem* fast = NewSystem("Fast");
  unscaled->main.useUnscaledTime = true;
  fast->main.simulationSpeed = 2;
  for (ParticleSystem* ps : {scaled, unscaled, fast}) ps->Play();
  loop.RunFrames(2, 0.25f);
  // No rate is set in this test, so the counts rest on the defaults, which give 10 births a
  // second: 5 in half a second, and 10 at speed 2, where the same frames count as a full second.
  EXPECT_EQ(scaled->particleCount(), 5);
  EXPECT_EQ(fast->particleCount(), 10);
  Time::SetTimeScale(0);
  loop.RunFrames(2, 0.25f);
  EXPECT_EQ(scaled->particleCount(), 5) << "time scale 0 stops it";
  EXPECT_EQ(unscaled->particleCount(), 10) << "unscaled time runs on";
  // Made inactive before the time scale goes back to 1, so that in the next frames only the
  // inactive object can be what holds the count at 5.
  scaled->gameObject()->SetActive(false);
  Time::SetTimeScale(1);
  loop.RunFrames(2, 0.25f);
  EXPECT_EQ(scaled->particleCount(), 5) << "an inactive object's system stands still";
}

TEST(ParticleSystem, PlaysOnAwakeAndAnAutoSeedRepeatsWithTheEngine) {
  auto firstSpeed = [] {
    // The loop lives inside the lambda, so each call starts and ends its own. The speed is
    // returned by value, as the system must not be used after its loop is gone.
    FrameLoop loop;
    // NewSystem is not used here, because it switches off the two defaults under test: play on
    // awake and the automatic seed.
    auto* ps = GameObject::Create("Fx")->AddComponent<ParticleSystem>();
    // A wide range, so that two different seeds would hardly give the same first speed.
    ps->main.startSpeed = MinMaxCurve(0, 10);
    loop.RunFrames(5, 0.1f);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 5);
    return ps->particles()[0].velocity.z;
  };
  EXPECT_EQ(firstSpeed(), firstSpeed());
}

TEST(ParticleSystem, GetAndSetParticlesCopyTheLiveListWithinTheLimits) {
  FrameLoop loop;
  ParticleSystem* ps = NewSystem();
  ps->main.maxParticles = 3;
  ps->emission.enabled = false;
  std::vector<Particle> in(5);
  for (int i = 0; i < 5; ++i) {
    in[size_t(i)].position = Vector3(float(i), 0, 0);
    in[size_t(i)].velocity = Vector3(1, 0, 0);
  }
  // SetParticles takes a particle without lifetime as it is: it counts among the three and
  // GetParticles hands it out. It goes only when the system next advances.
  in[1].remainingLifetime = 0;
  // Of the five given the first three are kept, those at x = 0, 1 and 2.
  ps->SetParticles(in.data(), 5);
  EXPECT_EQ(ps->particleCount(), 3) << "at most maxParticles";
  std::vector<Particle> out(2);
  EXPECT_EQ(ps->GetParticles(out.data(), 2), 2);
  EXPECT_EQ(out[1].position, Vector3(1, 0, 0));
  EXPECT_EQ(ps->GetParticles(out.data(), 0), 0);
  ps->Play();
  loop.RunFrames(1, 0.25f);
  ASSERT_EQ(ps->particleCount(), 2) << "the one without lifetime died";
  // Index 1 now holds the particle that started at x = 2, moved on by 0.25 s at speed 1. It closed
  // the gap behind the one at 0.
  EXPECT_NEAR(ps->particles()[1].position.x, 2.25f, 1e-6) << "the others keep their order";
  // Neither a null list nor a negative count may be read from; after both calls the system holds
  // nothing.
  ps->SetParticles(nullptr, 4);
  ps->SetParticles(in.data(), -1);
  EXPECT_EQ(ps->particleCount(), 0);
  // The setter raises a negative limit to 0, so later code can use the limit as a count.
  ps->SetMaxParticles(-5);
  EXPECT_EQ(ps->main.maxParticles, 0);
}

TEST(ParticleSystem, SizeAndColourFollowTheLifeFraction) {
  FrameLoop loop;
  ParticleSystem* ps = NewSystem();
  ps->sizeOverLifetime.enabled = true;
  ps->sizeOverLifetime.size = AnimationCurve::Linear(0, 0, 1, 1);
  ps->colorOverLifetime.enabled = true;
  Gradient g;
  g.SetKeys({{Color::white, 0}, {Color::black, 1}}, {{1, 0}, {0, 1}});
  ps->colorOverLifetime.color = g;
  // The particle is never given to the system. The two getters take the system as an argument only
  // to read its modules, so the values can be checked without a frame.
  Particle p;
  p.startLifetime = 4;
  p.remainingLifetime = 1;  // three quarters of its life
  p.startSize = 2;
  p.startColor = Color(1, 1, 1, 1);
  // The fraction lived is 1 - 1/4 = 0.75. The size curve gives 0.75 there, times the start size 2
  // makes 1.5; the gradient from white to black, and from opaque to clear, has 0.25 left.
  EXPECT_NEAR(p.GetCurrentSize(*ps), 1.5f, 1e-6);
  Color c = p.GetCurrentColor(*ps);
  EXPECT_NEAR(c.r, 0.25f, 1e-6);
  EXPECT_NEAR(c.a, 0.25f, 1e-6);
  // With the module disabled the curve no longer counts, and the start size comes back unscaled.
  ps->sizeOverLifetime.enabled = false;
  EXPECT_EQ(p.GetCurrentSize(*ps), 2.0f);
}

// Adds nothing to the content fixture, which supplies the folder, the logs and the bundle helpers;
// it only gives these tests a suite name of their own.
class ParticleTemplates : public testing::ContentTest {};

// The template mixes good settings with three bad ones: two unknown keys and a render mode out of
// range. A bad setting is logged and passed over, and everything beside it still has to arrive.
TEST_F(ParticleTemplates, ATemplateSetsEveryModuleAndReportsABadSetting) {
  dir.WriteJson("Fx.prefab.json", J::parse(R"({"name": "Fx", "components": [
      {"type": "ParticleSystem", "fields": {
          "main": {"duration": 2, "loop": false, "startLifetime": [1, 2], "startSpeed": 3, "startSize": 0.5,
                   "startColor": [{"$color": [1, 0, 0, 1]}, {"$color": [0, 0, 1, 1]}], "maxParticles": 40,
                   "simulationSpace": 1, "scalingMode": 2, "useUnscaledTime": true, "simulationSpeed": 1.5,
                   "playOnAwake": false, "useAutoRandomSeed": false, "randomSeed": 9, "colour": 1},
          "emission": {"rateOverTime": 7, "bursts": [{"time": 0.5, "count": 3}]},
          "sizeOverLifetime": {"enabled": true, "sizeMultiplier": 2},
          "colorOverLifetime": {"enabled": true},
          "textureSheetAnimation": {"enabled": true, "numTilesX": 4, "numTilesY": 2, "animation": 1,
                                    "rowIndex": 1, "cycleCount": 2, "numTilesZ": 1}}},
      {"type": "ParticleSystemRenderer", "fields": {"renderMode": 9, "sortingOrder": 4}}]})"));
  auto set = BuildSet(J::parse(R"({"bundles": [{"name": "fx.abd", "assets": [
      {"file": "Fx.prefab.json", "type": "GameObject"}]}]})"));
  auto tmpl = Load(set["fx.abd"])->LoadAsset<GameObject>("Fx");
  ASSERT_TRUE(tmpl) << logs.All();
  // The checks read an instance and not the template, so each value has to survive both the
  // loading and the copying.
  GameObject* copy = Object::Instantiate(tmpl.get());
  auto* ps = copy->GetComponent<ParticleSystem>();
  ASSERT_TRUE(ps) << logs.All();
  EXPECT_EQ(ps->main.duration, 2.0f);
  EXPECT_FALSE(ps->main.loop);
  // A pair in the JSON becomes the two ends of a range, while a single number such as the start
  // speed sets a constant.
  EXPECT_EQ(ps->main.startLifetime.min, 1.0f);
  EXPECT_EQ(ps->main.startLifetime.max, 2.0f);
  EXPECT_EQ(ps->main.startSpeed.max, 3.0f);
  EXPECT_EQ(ps->main.startColor.max, Color(0, 0, 1, 1));
  EXPECT_EQ(ps->main.maxParticles, 40);
  // Enums are written as numbers in the template: 1 is World here, and the scaling mode's 2 is
  // Shape.
  EXPECT_EQ(ps->main.simulationSpace, ParticleSystemSimulationSpace::World);
  EXPECT_EQ(ps->main.scalingMode, ParticleSystemScalingMode::Shape);
  EXPECT_TRUE(ps->main.useUnscaledTime);
  EXPECT_EQ(ps->main.simulationSpeed, 1.5f);
  EXPECT_FALSE(ps->main.playOnAwake);
  EXPECT_EQ(ps->main.randomSeed, 9u);
  EXPECT_EQ(ps->emission.rateOverTime, 7.0f);
  ASSERT_EQ(ps->emission.bursts.size(), 1u);
  EXPECT_EQ(ps->emission.bursts[0].count, 3);
  EXPECT_TRUE(ps->sizeOverLifetime.enabled);
  EXPECT_EQ(ps->sizeOverLifetime.sizeMultiplier, 2.0f);
  EXPECT_TRUE(ps->colorOverLifetime.enabled);
  EXPECT_EQ(ps->textureSheetAnimation.numTilesX, 4);
  EXPECT_EQ(ps->textureSheetAnimation.numTilesY, 2);
  EXPECT_EQ(ps->textureSheetAnimation.animation, ParticleSystemAnimationType::SingleRow);
  EXPECT_EQ(ps->textureSheetAnimation.rowIndex, 1);
  EXPECT_EQ(ps->textureSheetAnimation.cycleCount, 2);
  EXPECT_FALSE(ps->isPlaying()) << "playOnAwake false";
  auto* r = copy->GetComponent<ParticleSystemRenderer>();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->renderMode(), ParticleSystemRenderMode::Billboard) << "9 refused";
  EXPECT_EQ(r->sortingOrder(), 4);
  // The log names a setting inside a module by its path, so the module can be told from the
  // message.
  EXPECT_TRUE(logs.Contains("main.colour")) << logs.All();
  EXPECT_TRUE(logs.Contains("textureSheetAnimation.numTilesZ")) << logs.All();
  EXPECT_TRUE(logs.Contains("renderMode")) << logs.All();
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// One row of the comparison between a long Simulate and single steps. The defaults describe a
// plain looping system, and a row names only what it changes; designated initialisers must follow
// the order of these fields.
struct LongRun {
  const char* what;
  bool loop = true;
  float duration = 5;
  float rate = 10;
  MinMaxCurve lifetime{1, 2};
  std::vector<ParticleBurst> bursts;
  // High enough that the cap does not bind unless a row lowers it.
  int max_particles = 100000;
  // Multiplies every step, so 17 s at 2.5 are 42.5 s for the particles.
  float sim_speed = 1;
  float t = 30;
  int existing = 0;  // particles given before a Simulate without restart, each with 100 s to live
};

ParticleSystem* Configured(const LongRun& c, const char* name) {
  ParticleSystem* ps = NewSystem(name);
  ps->main.loop = c.loop;
  ps->main.duration = c.duration;
  ps->main.startLifetime = c.lifetime;
  ps->main.startSpeed = MinMaxCurve(1, 3);
  ps->main.startSize = MinMaxCurve(0.5f, 1);
  ps->main.startRotation = MinMaxCurve(0, 360);
  ps->main.startColor = MinMaxGradient(Color::red, Color::blue);
  ps->main.simulationSpeed = c.sim_speed;
  ps->main.randomSeed = 77;
  ps->SetMaxParticles(c.max_particles);
  ps->emission.rateOverTime = c.rate;
  ps->emission.bursts = c.bursts;
  ps->Simulate(0, false, true, true);  // a fresh start from the seed
  if (c.existing > 0) {
    std::vector<Particle> given(size_t(c.existing));
    for (size_t i = 0; i < given.size(); ++i) {
      given[i].velocity = Vector3(0, 1, 0);
      // The lifetimes are staggered from 100 s up, so the particles can be told apart and all
      // outlive the 30 s run of the row that uses them.
      given[i].startLifetime = given[i].remainingLifetime = 100 + float(i);
    }
    // Given after the restart above, which would have emptied the list. The run under test must
    // not restart either, or they would be lost.
    ps->SetParticles(given.data(), c.existing);
  }
  return ps;
}

// Compares exactly, without tolerance, and by index, so the order of the lists counts too. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectSameParticles(const ParticleSystem& a, const ParticleSystem& b) {
  ASSERT_EQ(a.particleCount(), b.particleCount());
  for (size_t i = 0; i < a.particles().size(); ++i) {
    const Particle& p = a.particles()[i];
    const Particle& q = b.particles()[i];
    ASSERT_TRUE(p.position == q.position && p.velocity == q.velocity && p.startLifetime == q.startLifetime &&
                p.remainingLifetime == q.remainingLifetime && p.startSize == q.startSize &&
                p.startColor == q.startColor && p.rotation == q.rotation && p.randomSeed == q.randomSeed)
        << "particle " << i << " of " << a.particleCount();
  }
  EXPECT_EQ(a.time(), b.time());
  EXPECT_EQ(a.isEmitting(), b.isEmitting());
}

TEST(ParticleSystem, ALongSimulateGivesTheStepByStepParticlesWithWorkOfItsLastLifetimes) {
  const LongRun cases[] = {
      {.what = "looping, random lifetimes"},
      {.what = "looping with bursts", .duration = 1, .rate = 20, .lifetime = {0.5f, 1.5f},
       .bursts = {{0.1f, 5}, {0.7f, 3}}, .t = 25.7f},
      {.what = "one-shot, run past its end", .loop = false, .duration = 3, .rate = 30, .bursts = {{2.5f, 10}}, .t = 20},
      {.what = "one-shot whose particles outlive its cycle", .loop = false, .duration = 3, .rate = 30,
       .lifetime = {8, 10}, .t = 12},
      {.what = "constant lifetime", .rate = 50, .lifetime = {2, 2}, .t = 40},
      {.what = "the cap binds (short: the full run)", .rate = 100, .max_particles = 40},
      {.what = "simulation speed 2.5", .rate = 40, .sim_speed = 2.5f, .t = 17},
      {.what = "the shortest cycle", .duration = 0.01f, .rate = 200, .lifetime = {0.3f, 0.3f},
       .bursts = {{0, 2}}, .t = 50},
      {.what = "more steps than the limit: longer steps", .rate = 5, .lifetime = {5, 5}, .t = 5000},
      {.what = "particles given before, without restart", .rate = 20, .t = 30, .existing = 7},
  };
  for (const LongRun& c : cases) {
    SCOPED_TRACE(c.what);
    FrameLoop loop;
    ParticleSystem* fast = Configured(c, "Fast");
    ParticleSystem* full = Configured(c, "Full");
    // Restarts unless particles were given beforehand. Both systems come from the same settings
    // and seed, so a restart here changes nothing the other system would lack.
    fast->Simulate(c.t, false, c.existing == 0, true);
    // The step-by-step run Simulate describes: fixed steps, at most 100,000 of them, times the speed.
    float piece = Time::fixedDeltaTime();
    // 5000 s in steps of 0.02 would be 250,000 steps, so the step grows to 5000 / 100,000 = 0.05
    // s.
    if (c.t / piece > 100000.0f) piece = c.t / 100000.0f;
    int64_t steps = 0;
    for (float done = 0; done < c.t;) {
      // The last step is cut to what remains, so the run ends at t even when t is no multiple of
      // the step.
      const float dt = std::min(piece, c.t - done);
      full->Step(dt * c.sim_speed);
      done += dt;
      ++steps;
    }
    ExpectSameParticles(*fast, *full);
    // The stream went on as far: what both emit next is the same too.
    fast->Step(0.5f);
    full->Step(0.5f);
    ExpectSameParticles(*fast, *full);
  }
}

TEST(ParticleSystem, TheWorkOfASimulateStopsGrowingWithItsTime) {
  FrameLoop loop;
  struct Case {
    const char* what;
    float rate;
    int max_particles;
    // The second number is a shorter run to compare the work with; 0 leaves that comparison out.
    float t, shorter;
    int64_t bound;  // particle updates and births by hand: at most the live count x the steps of a few lifetimes
  } cases[] = {
      // 1,000 a second for 5 s: 5,000 alive over the last 5.04 s (253 steps of 0.02) plus the births.
      {"uncapped, 400 s against 12 s", 1000, ParticleSystem::kMaxParticles, 400, 12, 5000 * 260 + 8000},
      // 10 s steps (the step limit) over the last 25 s, 5,000 alive.
      {"uncapped, 10^6 s", 1000, ParticleSystem::kMaxParticles, 1e6f, 0, 5000 * 8 + 40000},
      // A cap that binds and a run past the exact budget: four stretches of 25 s in 10 s steps, 1,000 alive.
      {"capped, 10^6 s", 1e5f, 1000, 1e6f, 0, 1000 * 20 + 20000},
      // Steps of 10^25 s, where a cycle of 5 s is below the time's precision; the births look capped, so the
      // last four stretches of about 2 x 10^25 s run: 9 steps of 5,000 alive and 5,000 born.
      {"uncapped, 10^30 s", 1000, ParticleSystem::kMaxParticles, 1e30f, 0, 9 * (5000 + 5000) + 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleSystem* ps = NewSystem();
    ps->main.startLifetime = 5;
    ps->SetMaxParticles(c.max_particles);
    ps->emission.rateOverTime = c.rate;
    ps->Simulate(c.t);
    // Read now, because the shorter run below is made on the same system and its work is read from
    // there too.
    const int64_t work = ps->simulateWork();
    // In the first row stepping through all 400 s would take 20,000 steps of 5,000 particles, 100
    // million updates; the bound allows about 1.3 million.
    EXPECT_LE(work, c.bound);
    // Skipping most of the time must not leave the system empty at the end.
    EXPECT_GT(ps->particleCount(), 0);
    // A full system of 1,000 a second living 5 s, each particle within its life.
    EXPECT_LE(ps->particleCount(), std::min(c.max_particles, 5001));
    std::vector<Particle> got(size_t(ps->particleCount()));
    ps->GetParticles(got.data(), int(got.size()));
    for (const Particle& p : got) {
      EXPECT_GT(p.remainingLifetime, 0);
      EXPECT_LE(p.remainingLifetime, 5);
    }
    if (c.shorter > 0) {
      ps->Simulate(c.shorter);
      // The shorter run of 12 s already covers more than two lifetimes of 5 s, so its work is as
      // high as it gets. The run of 400 s may not cost more.
      EXPECT_LE(work, ps->simulateWork());
    }
  }
}

}  // namespace
}  // namespace engine
