#pragma once
// Vector3: a plain triple of floats for positions, directions, scales and Euler angles.
//
// Space: left-handed, +X right, +Y up, +Z forward. Cross follows the usual component formula,
// so Cross(up, forward) == right and Cross(right, up) == forward.
// Rules (shared with Vector2/Vector4):
//   - == is "close enough": squared length of the difference below 1e-10 (1e-5 squared).
//     Equals compares exactly.
//   - normalized()/Normalize give zero when the length is at most 1e-5.
//   - Angle is unsigned, in degrees, 0 when either vector is (nearly) zero; SignedAngle takes
//     its sign from Dot(axis, Cross(from, to)) with Sign(0) == +1.
//   - Project onto a (nearly) zero normal gives zero.
// Everything is inline, trivially copyable, and never allocates.

#include <cmath>

#include "engine/math/mathf.h"
#include "engine/math/vector2.h"

namespace engine {

struct Vector3 {
  static constexpr float kEpsilon = 0.00001f;
  static constexpr float kEpsilonNormalSqrt = 1e-15f;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vector3(float x_, float y_) : x(x_), y(y_), z(0.0f) {}
  constexpr explicit Vector3(Vector2 v, float z_ = 0.0f) : x(v.x), y(v.y), z(z_) {}
  // Drops z.
  constexpr explicit operator Vector2() const { return {x, y}; }

  static const Vector3 zero, one, up, down, left, right, forward, back, positiveInfinity, negativeInfinity;

  // 0 is x, 1 is y, anything else z (no bounds failure).
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  void Set(float nx, float ny, float nz) {
    x = nx;
    y = ny;
    z = nz;
  }
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  Vector3 normalized() const { return Normalize(*this); }
  void Normalize() { *this = Normalize(*this); }
  bool Equals(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }

  static Vector3 Normalize(Vector3 v) {
    float mag = v.magnitude();
    if (mag > kEpsilon) return {v.x / mag, v.y / mag, v.z / mag};
    return {};
  }
  static float Magnitude(Vector3 v) { return v.magnitude(); }
  static float SqrMagnitude(Vector3 v) { return v.sqrMagnitude(); }
  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  // Spherical interpolation about the origin: the direction turns from a's to b's in their common
  // plane while the length moves linearly; t is clamped to [0, 1]. A (nearly) zero end turns nothing
  // (a plain Lerp); opposite directions turn through a perpendicular of a.
  static Vector3 Slerp(Vector3 a, Vector3 b, float t);
  // Moves at most maxDistanceDelta along the straight line; never passes the target.
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    float tx = target.x - current.x, ty = target.y - current.y, tz = target.z - current.z;
    float sq = tx * tx + ty * ty + tz * tz;
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    float dist = std::sqrt(sq);
    float f = maxDistanceDelta / dist;
    return {current.x + tx * f, current.y + ty * f, current.z + tz * f};
  }
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  void Scale(Vector3 s) {
    x *= s.x;
    y *= s.y;
    z *= s.z;
  }
  static Vector3 Min(Vector3 a, Vector3 b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
  }
  static Vector3 Max(Vector3 a, Vector3 b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
  }
  static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal) {
    float f = -2.0f * Dot(inNormal, inDirection);
    return {f * inNormal.x + inDirection.x, f * inNormal.y + inDirection.y, f * inNormal.z + inDirection.z};
  }
  static Vector3 Project(Vector3 v, Vector3 onNormal) {
    float sq = Dot(onNormal, onNormal);
    if (sq < Mathf::Epsilon) return {};
    float f = Dot(v, onNormal) / sq;
    return {onNormal.x * f, onNormal.y * f, onNormal.z * f};
  }
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) {
    Vector3 p = Project(v, planeNormal);
    return {v.x - p.x, v.y - p.y, v.z - p.z};
  }
  static float Angle(Vector3 from, Vector3 to) {
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < kEpsilonNormalSqrt) return 0.0f;
    float dot = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(dot) * Mathf::Rad2Deg;
  }
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
  }
  static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
    float sq = v.sqrMagnitude();
    if (sq > maxLength * maxLength) {
      float f = maxLength / std::sqrt(sq);
      return {v.x * f, v.y * f, v.z * f};
    }
    return v;
  }
  static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime);
  static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                            float deltaTime) {
    return SmoothDamp(current, target, currentVelocity, smoothTime, Mathf::Infinity, deltaTime);
  }
};

inline constexpr Vector3 Vector3::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 Vector3::up{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::down{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 Vector3::left{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::right{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::forward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::back{0.0f, 0.0f, -1.0f};
inline constexpr Vector3 Vector3::positiveInfinity{Mathf::Infinity, Mathf::Infinity, Mathf::Infinity};
inline constexpr Vector3 Vector3::negativeInfinity{-Mathf::Infinity, -Mathf::Infinity, -Mathf::Infinity};

inline Vector3 operator+(Vector3 a, Vector3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(Vector3 a, Vector3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator-(Vector3 a) {
  return {-a.x, -a.y, -a.z};
}
inline Vector3 operator*(Vector3 a, float d) {
  return {a.x * d, a.y * d, a.z * d};
}
inline Vector3 operator*(float d, Vector3 a) {
  return {a.x * d, a.y * d, a.z * d};
}
inline Vector3 operator/(Vector3 a, float d) {
  return {a.x / d, a.y / d, a.z / d};
}
inline Vector3& operator+=(Vector3& a, Vector3 b) {
  return a = a + b;
}
inline Vector3& operator-=(Vector3& a, Vector3 b) {
  return a = a - b;
}
inline Vector3& operator*=(Vector3& a, float d) {
  return a = a * d;
}
inline Vector3& operator/=(Vector3& a, float d) {
  return a = a / d;
}
inline bool operator==(Vector3 a, Vector3 b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz < Vector3::kEpsilon * Vector3::kEpsilon;
}
inline bool operator!=(Vector3 a, Vector3 b) {
  return !(a == b);
}

inline Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
  t = Mathf::Clamp01(t);
  float la = a.magnitude(), lb = b.magnitude();
  if (la <= kEpsilon || lb <= kEpsilon) return LerpUnclamped(a, b, t);
  Vector3 na = a / la, nb = b / lb;
  float dot = Mathf::Clamp(Dot(na, nb), -1.0f, 1.0f);
  float length = la + (lb - la) * t;
  if (dot > 0.9995f) return Normalize(LerpUnclamped(na, nb, t)) * length;
  Vector3 side = nb - na * dot;  // the part of b's direction perpendicular to a's
  if (side.magnitude() <= kEpsilon) {
    side = Cross(na, std::fabs(na.y) < 0.99f ? up : right);
  }
  side = Normalize(side);
  float theta = std::acos(dot) * t;
  return (na * std::cos(theta) + side * std::sin(theta)) * length;
}

inline Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity,
                                   float smoothTime, float maxSpeed, float deltaTime) {
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = Mathf::Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  Vector3 change = current - target;
  Vector3 originalTo = target;
  change = ClampMagnitude(change, maxSpeed * smoothTime);
  target = current - change;
  Vector3 temp = (currentVelocity + omega * change) * deltaTime;
  currentVelocity = (currentVelocity - omega * temp) * exp;
  Vector3 output = target + (change + temp) * exp;
  // Landing past the target snaps to it and stops.
  if (Dot(originalTo - current, output - originalTo) > 0.0f) {
    output = originalTo;
    currentVelocity = zero;
  }
  return output;
}

}  // namespace engine
