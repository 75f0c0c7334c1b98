/*
 * Carries out four-component arithmetic in which w counts exactly like x, y and z in lengths, dot
 * products, comparisons and interpolation. Code holding a homogeneous point must therefore allow
 * for w itself, because nothing here divides by it or leaves it out. Methods that return a vector
 * build a new value; Set, the member Normalize, the mutable index and the compound operators
 * change one in place. The free operators follow the struct, so its own helpers work on components
 * directly.
 */
#pragma once
// Vector4: four floats (homogeneous points, shader parameters, packed values).
// Same rules as Vector3: == within 1e-5 (squared 1e-10), Normalize gives zero at length <= 1e-5,
// Lerp clamps t. Converting from Vector3 sets w = 0 unless given; to Vector3 drops w.

#include <cmath>

#include "engine/math/mathf.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

struct Vector4 {
  static constexpr float kEpsilon = 0.00001f;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Leaves w at 0; a homogeneous point that should be moved by a translation needs w = 1 passed
  // explicitly.
  constexpr Vector4(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0.0f) {}
  constexpr explicit Vector4(Vector3 v, float w_ = 0.0f) : x(v.x), y(v.y), z(v.z), w(w_) {}
  // z and w are not listed, so they take their member defaults of 0.
  constexpr explicit Vector4(Vector2 v) : x(v.x), y(v.y) {}
  // Plain truncation without a perspective divide: (2, 4, 6, 2) becomes (2, 4, 6), not (1, 2, 3).
  constexpr explicit operator Vector3() const { return {x, y, z}; }
  constexpr explicit operator Vector2() const { return {x, y}; }

  static const Vector4 zero, one, positiveInfinity, negativeInfinity;

  // 0..3 are x..w; anything else is w (no bounds failure).
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

  void Set(float nx, float ny, float nz, float nw) {
    x = nx;
    y = ny;
    z = nz;
    w = nw;
  }
  float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vector4 normalized() const { return Normalize(*this); }
  // The argument selects the static overload below, so both forms share one threshold and one zero
  // rule.
  void Normalize() { *this = Normalize(*this); }
  bool Equals(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

  static Vector4 Normalize(Vector4 v) {
    float mag = v.magnitude();
    // (1, 1, 1, 1) has length 2 and becomes 0.5 in each component. A NaN length fails the test and
    // gives zero.
    if (mag > kEpsilon) return {v.x / mag, v.y / mag, v.z / mag, v.w / mag};
    return {};
  }
  static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Distance(Vector4 a, Vector4 b) {
    return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w).magnitude();
  }
  static Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  }
  static Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Vector4 MoveTowards(Vector4 current, Vector4 target, float maxDistanceDelta) {
    Vector4 d(target.x - current.x, target.y - current.y, target.z - current.z, target.w - current.w);
    float sq = d.sqrMagnitude();
    // Returning the target itself avoids rounding error on arrival, and the sq == 0 case avoids a
    // division by zero below. A negative step skips the second test and moves away from the
    // target.
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    float f = maxDistanceDelta / std::sqrt(sq);
    // From zero towards (1, 1, 1, 1) with a step of 1: sq is 4, f is 0.5, so the result is
    // halfway.
    return {current.x + d.x * f, current.y + d.y * f, current.z + d.z * f, current.w + d.w * f};
  }
  static Vector4 Scale(Vector4 a, Vector4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
  // Chosen per component, so the result can be a mix that equals neither input: x from a and y
  // from b, for example.
  static Vector4 Min(Vector4 a, Vector4 b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z), Mathf::Min(a.w, b.w)};
  }
  static Vector4 Max(Vector4 a, Vector4 b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z), Mathf::Max(a.w, b.w)};
  }
  // b need not be unit length, since f divides by its squared length: a = (2, 3, 0, 0) on b = (4,
  // 0, 0, 0) has f = 8 / 16, giving (2, 0, 0, 0).
  static Vector4 Project(Vector4 a, Vector4 b) {
    float sq = Dot(b, b);
    // Without this a zero b would divide 0 by 0 and return NaN.
    if (sq < Mathf::Epsilon) return {};
    float f = Dot(a, b) / sq;
    return {b.x * f, b.y * f, b.z * f, b.w * f};
  }
};

inline constexpr Vector4 Vector4::zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4 Vector4::one{1.0f, 1.0f, 1.0f, 1.0f};
// Test against these with Equals: operator== subtracts first, and infinity minus infinity is NaN,
// which never compares as close.
inline constexpr Vector4 Vector4::positiveInfinity{Mathf::Infinity, Mathf::Infinity, Mathf::Infinity,
                                                   Mathf::Infinity};
inline constexpr Vector4 Vector4::negativeInfinity{-Mathf::Infinity, -Mathf::Infinity, -Mathf::Infinity,
                                                   -Mathf::Infinity};

inline Vector4 operator+(Vector4 a, Vector4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Vector4 operator-(Vector4 a, Vector4 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Vector4 operator-(Vector4 a) {
  return {-a.x, -a.y, -a.z, -a.w};
}
inline Vector4 operator*(Vector4 a, float d) {
  return {a.x * d, a.y * d, a.z * d, a.w * d};
}
inline Vector4 operator*(float d, Vector4 a) {
  return {a.x * d, a.y * d, a.z * d, a.w * d};
}
// The divisor is not checked; with d = 0, nonzero components become infinite and zero ones NaN.
inline Vector4 operator/(Vector4 a, float d) {
  return {a.x / d, a.y / d, a.z / d, a.w / d};
}
inline Vector4& operator+=(Vector4& a, Vector4 b) {
  return a = a + b;
}
inline Vector4& operator-=(Vector4& a, Vector4 b) {
  return a = a - b;
}
inline Vector4& operator*=(Vector4& a, float d) {
  return a = a * d;
}
inline Vector4& operator/=(Vector4& a, float d) {
  return a = a / d;
}
inline bool operator==(Vector4 a, Vector4 b) {
  Vector4 d = a - b;
  // w takes part, so (0, 0, 0, 0) and (0, 0, 0, 1) differ. The squared distance is compared with
  // the squared tolerance, which saves a root.
  return Vector4::Dot(d, d) < Vector4::kEpsilon * Vector4::kEpsilon;
}
inline bool operator!=(Vector4 a, Vector4 b) {
  return !(a == b);
}

}  // namespace engine
