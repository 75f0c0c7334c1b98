#pragma once
// Quaternion: a rotation, stored as (x, y, z, w) with w the scalar part.
//
// Conventions (left-handed, +X right, +Y up, +Z forward):
//   - A positive angle about an axis turns clockwise when looking along the axis:
//     AngleAxis(90, up) * forward == right, AngleAxis(90, right) * forward == down,
//     AngleAxis(90, forward) * right == up.
//   - a * b rotates by b first, then by a.
//   - Euler(x, y, z) is in degrees and applied Z first, then X, then Y (about the fixed axes),
//     i.e. Euler(x, y, z) == AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward).
//   - eulerAngles() reads the angles back with each component in [0, 360). The pitch comes from
//     asin, so x is in [0, 90] or [270, 360); at +/-90 pitch (gimbal lock) z is 0 and the
//     whole turn about the vertical goes into y.
//   - == means Dot(a, b) > 1 - 1e-6 on the raw components, so q and -q (the same rotation)
//     compare unequal; Angle(a, b) == 0 is the test for "same rotation".
//   - Lerp/Slerp clamp t to [0, 1], take the shorter way round and return a unit quaternion.
//   - LookRotation with a zero forward returns identity; when up is parallel to forward it
//     falls back to the shortest turn from +Z to forward.
// The small operations are inline; Euler conversions, LookRotation and Slerp live in the .cpp.
// No call allocates or throws.

#include <cmath>

#include "engine/math/mathf.h"
#include "engine/math/vector3.h"

namespace engine {

struct Quaternion {
  static constexpr float kEpsilon = 0.000001f;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static const Quaternion identity;

  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  void Set(float nx, float ny, float nz, float nw) {
    x = nx;
    y = ny;
    z = nz;
    w = nw;
  }
  bool Equals(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

  // Degrees, each in [0, 360).
  Vector3 eulerAngles() const;
  void SetEulerAngles(Vector3 euler) { *this = Euler(euler); }
  Quaternion normalized() const { return Normalize(*this); }
  void Normalize() { *this = Normalize(*this); }
  // Angle in degrees in [0, 360] and unit axis; identity gives angle 0 and axis (1, 0, 0).
  void ToAngleAxis(float& angle, Vector3& axis) const;
  void SetFromToRotation(Vector3 from, Vector3 to) { *this = FromToRotation(from, to); }
  void SetLookRotation(Vector3 view, Vector3 up = Vector3::up) { *this = LookRotation(view, up); }

  static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // A (nearly) zero quaternion normalises to identity.
  static Quaternion Normalize(Quaternion q) {
    float mag = std::sqrt(Dot(q, q));
    if (mag < Mathf::Epsilon) return identity;
    return {q.x / mag, q.y / mag, q.z / mag, q.w / mag};
  }
  // The inverse rotation (conjugate over squared norm; plain conjugate for unit quaternions).
  static Quaternion Inverse(Quaternion q) {
    float n = Dot(q, q);
    if (n < Mathf::Epsilon) return identity;
    float inv = 1.0f / n;
    return {-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv};
  }
  // Angle between two rotations in degrees, [0, 180].
  static float Angle(Quaternion a, Quaternion b) {
    float dot = Mathf::Min(std::fabs(Dot(a, b)), 1.0f);
    return dot > 1.0f - kEpsilon ? 0.0f : std::acos(dot) * 2.0f * Mathf::Rad2Deg;
  }
  // A zero axis gives identity; the axis need not be unit length.
  static Quaternion AngleAxis(float angle, Vector3 axis) {
    float mag = axis.magnitude();
    if (mag < Vector3::kEpsilon) return identity;
    float half = angle * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half) / mag;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
  }
  static Quaternion Euler(float x, float y, float z);
  static Quaternion Euler(Vector3 euler) { return Euler(euler.x, euler.y, euler.z); }
  static Quaternion FromToRotation(Vector3 from, Vector3 to);
  // The rotation that maps +X, +Y, +Z onto the given orthonormal axes (the columns of its matrix).
  static Quaternion FromAxes(Vector3 xAxis, Vector3 yAxis, Vector3 zAxis);
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up);
  static Quaternion Slerp(Quaternion a, Quaternion b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  static Quaternion Lerp(Quaternion a, Quaternion b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t) {
    if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    return Normalize(
        {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
  }
  // Turns at most maxDegreesDelta towards `to`; a negative delta turns away.
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
  }
};

inline constexpr Quaternion Quaternion::identity{0.0f, 0.0f, 0.0f, 1.0f};

// Hamilton product: the result rotates by b, then by a.
inline Quaternion operator*(Quaternion a, Quaternion b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Quaternion& operator*=(Quaternion& a, Quaternion b) {
  return a = a * b;
}

// Rotates the point; q is assumed to be unit length.
inline Vector3 operator*(Quaternion q, Vector3 p) {
  float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
  float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  return {(1.0f - (yy + zz)) * p.x + (xy - wz) * p.y + (xz + wy) * p.z,
          (xy + wz) * p.x + (1.0f - (xx + zz)) * p.y + (yz - wx) * p.z,
          (xz - wy) * p.x + (yz + wx) * p.y + (1.0f - (xx + yy)) * p.z};
}

inline bool operator==(Quaternion a, Quaternion b) {
  return Quaternion::Dot(a, b) > 1.0f - Quaternion::kEpsilon;
}
inline bool operator!=(Quaternion a, Quaternion b) {
  return !(a == b);
}

}  // namespace engine
