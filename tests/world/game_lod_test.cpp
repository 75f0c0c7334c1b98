// The level-of-detail authoring component's bounds over the renderers shown in its hierarchy.
#include "world/game_lod.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/particles/particle_system.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace {

using engine::GameObject;
using engine::Vector3;

// A unit cube's corners as a mesh, drawn by a renderer on a new object at `pos` below `parent`.
engine::MeshRenderer* Cube(const char* name, GameObject* parent, Vector3 pos) {
  static const auto mesh = [] {
    auto m = std::make_shared<engine::Mesh>();
    m->SetVertices({{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
    m->RecalculateBounds();
    return m;
  }();
  GameObject* go = GameObject::Create(name, parent ? parent->transform() : nullptr);
  go->transform()->SetPosition(pos);
  go->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
  return go->AddComponent<engine::MeshRenderer>();
}

TEST(GameLOD, ReCalNodesBoundsMergesTheShownRenderersOnly) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  GameObject* root = GameObject::Create("Tree");
  root->transform()->SetPosition({10, 0, 0});
  auto* lod = root->AddComponent<LODTool::GameLOD>();

  lod->ReCalNodesBounds();
  EXPECT_EQ(lod->bounds_.center, Vector3(10, 0, 0)) << "no renderer: a zero box at the object";
  EXPECT_EQ(lod->bounds_.extents, Vector3(0, 0, 0));

  Cube("Trunk", root, {10, 0, 0});
  Cube("Crown", root, {10, 3, 0});
  Cube("Off", root, {40, 0, 0})->SetEnabled(false);
  Cube("Hidden", root, {-40, 0, 0})->gameObject()->SetActive(false);
  lod->ReCalNodesBounds();
  // By hand: x and z from -0.5 to 0.5 around 10 and 0, y from -0.5 to 3.5.
  EXPECT_EQ(lod->bounds_.min(), Vector3(9.5f, -0.5f, -0.5f));
  EXPECT_EQ(lod->bounds_.max(), Vector3(10.5f, 3.5f, 0.5f));
}

TEST(GameLOD, AnEffectIsReadSettledAtZeroSecondsWithItsNoiseSwitchPutBack) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  GameObject* root = GameObject::Create("Tree");
  auto* lod = root->AddComponent<LODTool::GameLOD>();
  Cube("Trunk", root, {0, 0, 0});
  // Two effects, one with noise on; the first has a child system that the 0 s run reaches too.
  struct Fx {
    engine::ParticleSystem* ps;
    bool noise;
  };
  std::vector<Fx> fx;
  for (auto [name, at, noise] : {std::tuple{"Smoke", Vector3(0, 6, 0), true}, std::tuple{"Leaves", Vector3(3, 0, 0), false}}) {
    GameObject* go = GameObject::Create(name, root->transform());
    go->transform()->SetPosition(at);
    auto* ps = go->AddComponent<engine::ParticleSystem>();
    go->AddComponent<engine::ParticleSystemRenderer>();
    ps->noise.enabled = noise;
    fx.push_back({ps, noise});
  }
  GameObject* sparks = GameObject::Create("Sparks", fx[0].ps->transform());
  auto* child = sparks->AddComponent<engine::ParticleSystem>();
  for (auto* ps : {fx[0].ps, fx[1].ps, child}) ps->Simulate(2);  // 20 particles each, paused at 2 s
  ASSERT_EQ(child->particleCount(), 20);

  lod->ReCalNodesBounds();
  for (const Fx& f : fx) {
    EXPECT_EQ(f.ps->noise.enabled, f.noise) << f.ps->gameObject()->name();
    EXPECT_TRUE(f.ps->isPaused());
    EXPECT_EQ(f.ps->time(), 0.0f) << "restarted by the 0 s run";
    EXPECT_EQ(f.ps->particleCount(), 0);
  }
  EXPECT_EQ(child->particleCount(), 0) << "children included";
  // The cube from -0.5 to 0.5 and the two effects' empty boxes at (0, 6, 0) and (3, 0, 0).
  EXPECT_EQ(lod->bounds_.min(), Vector3(-0.5f, -0.5f, -0.5f));
  EXPECT_EQ(lod->bounds_.max(), Vector3(3, 6, 0.5f));
}

}  // namespace
