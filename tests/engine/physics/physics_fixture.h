// Scenes for the physics tests: planes, boxes and slopes built from colliders in a fresh frame loop.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/physics.h"
#include "engine/core/transform.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"

namespace engine::testing {

inline void ExpectNear(Vector3 got, Vector3 want, float tol, const char* what = "") {
  EXPECT_NEAR(got.x, want.x, tol) << what << " x";
  EXPECT_NEAR(got.y, want.y, tol) << what << " y";
  EXPECT_NEAR(got.z, want.z, tol) << what << " z";
}

class PhysicsTest : public ::testing::Test {
 public:
  // A box collider on a new object placed at pos, turned by euler degrees, scaled.
  BoxCollider* Box(Vector3 pos, Vector3 size, Vector3 euler = {}, Vector3 scale = Vector3::one, const char* name = "Box") {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(pos);
    go->transform()->SetEulerAngles(euler);
    go->transform()->SetLocalScale(scale);
    auto* b = go->AddComponent<BoxCollider>();
    b->SetSize(size);
    return b;
  }
  // A wide, thin slab whose top face passes through `top` and tilts by `degrees` about z.
  BoxCollider* Slope(float degrees, Vector3 top = {}) {
    BoxCollider* b = Box({}, {40, 1, 40}, {0, 0, degrees}, Vector3::one, "Slope");
    b->transform()->SetPosition(top - b->transform()->up() * 0.5f);
    return b;
  }
  template <class T>
  T* Add(Vector3 pos, const char* name = "Obj") {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(pos);
    return go->AddComponent<T>();
  }

  FrameLoop loop;
};

}  // namespace engine::testing
