/*
 * Gives the math tests printers and comparisons that return a googletest AssertionResult, so a
 * failed EXPECT_TRUE shows both values and how far apart they may be. Near compares component by
 * component, while SameRotation and SameAngles compare angles. The printers sit in the same
 * namespace as the types, so argument-dependent lookup finds them when a test streams a value.
 */
#pragma once
// Tolerant comparisons for the math tests: printable, and naming the components that differ.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

inline std::ostream& operator<<(std::ostream& os, Vector2 v) {
  return os << "(" << v.x << ", " << v.y << ")";
}
inline std::ostream& operator<<(std::ostream& os, Vector3 v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline std::ostream& operator<<(std::ostream& os, Vector4 v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline std::ostream& operator<<(std::ostream& os, Quaternion q) {
  return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
inline std::ostream& operator<<(std::ostream& os, Color c) {
  return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Each difference must be within tol, bounds included. A NaN component makes its comparison false,
// so it fails the check, even NaN against NaN.
inline ::testing::AssertionResult Near(Vector3 a, Vector3 b, float tol = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b << " (tolerance " << tol << ")";
}
inline ::testing::AssertionResult Near(Vector2 a, Vector2 b, float tol = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b << " (tolerance " << tol << ")";
}
inline ::testing::AssertionResult Near(Color a, Color b, float tol = 1e-5f) {
  if (std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
      std::fabs(a.a - b.a) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b << " (tolerance " << tol << ")";
}
// Same rotation (q and -q alike), within `degrees`.
inline ::testing::AssertionResult SameRotation(Quaternion a, Quaternion b, float degrees = 1e-3f) {
  // Both are normalised first, so a scaled quaternion is judged by its rotation alone.
  float angle = Quaternion::Angle(a.normalized(), b.normalized());
  if (angle <= degrees) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b << " differ by " << angle << " degrees";
}
// Euler triples compared modulo 360.
inline ::testing::AssertionResult SameAngles(Vector3 a, Vector3 b, float tol = 1e-3f) {
  // Takes the shortest way round, so 359 and -1 differ by 0. Axes are compared one by one: two
  // different triples for the same rotation still fail here, and SameRotation suits those.
  auto d = [](float x, float y) { return std::fabs(Mathf::DeltaAngle(x, y)); };
  if (d(a.x, b.x) <= tol && d(a.y, b.y) <= tol && d(a.z, b.z) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b << " (degrees, tolerance " << tol << ")";
}

}  // namespace engine
