#include "engine/math/quaternion.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Quaternion, EulerYawTurnsForwardToRight) {
  Vector3 v = Quaternion::Euler(0, 90, 0) * Vector3::forward;
  EXPECT_NEAR(v.x, 1.0f, 1e-6f);
  EXPECT_NEAR(v.y, 0.0f, 1e-6f);
  EXPECT_NEAR(v.z, 0.0f, 1e-6f);
}

}  // namespace
}  // namespace engine
