// A camera object with a CameraController over a unit at the origin, on a 1000 x 500 screen, for the
// camera tests; steps of a fixed time step.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera/camera_controller.h"
#include "camera/camera_tween.h"
#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/physics/layer_mask.h"

namespace camera_test {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

inline void ExpectNear(Vector3 got, Vector3 want, float tol = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// Collects warnings and errors while alive.
class Warnings {
 public:
  Warnings() {
    id_ = engine::Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, engine::LogType type) {
          if (type != engine::LogType::Log) lines.push_back(text);
        });
  }
  ~Warnings() { engine::Application::logMessageReceived().Remove(id_); }
  std::vector<std::string> lines;

 private:
  int id_ = 0;
};

class CameraFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Input::Clear();
    engine::Screen::SetResolution(1000, 500);
    engine::LayerMask::SetLayerName(9, "CameraBlock");
    unit = GameObject::Create("Unit");
    camera_go = GameObject::Create("MainCamera");
    cc = camera_go->AddComponent<CameraController>();
    loop.Step(dt);  // Start: the first frame's values
  }
  void TearDown() override {
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    engine::Input::Clear();
  }
  // Following the unit, placed at once behind it.
  void Follow() {
    cc->SetFollowUnit(unit);
    cc->NormCamera(cc->Distance, cc->RotationX);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) loop.Step(dt);
  }
  engine::Transform* cam() { return camera_go->transform(); }

  float dt = 0.125f;  // a power of two: times add up exactly
  engine::FrameLoop loop;
  GameObject* unit = nullptr;
  GameObject* camera_go = nullptr;
  CameraController* cc = nullptr;
};

// The camera point for look point `look`, pitch and yaw in degrees, at distance d (independent of the
// engine's rotation code).
inline Vector3 Behind(Vector3 look, float pitch, float yaw, float d) {
  const double r = M_PI / 180.0;
  double p = pitch * r, y = yaw * r;
  return Vector3(static_cast<float>(look.x - d * std::cos(p) * std::sin(y)),
                 static_cast<float>(look.y + d * std::sin(p)),
                 static_cast<float>(look.z - d * std::cos(p) * std::cos(y)));
}

}  // namespace camera_test
