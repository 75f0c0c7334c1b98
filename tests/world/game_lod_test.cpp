// The level-of-detail authoring component's bounds over the renderers shown in its hierarchy.
#include "world/game_lod.h"

#include <gtest/gtest.h>

#include <memory>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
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

}  // namespace
