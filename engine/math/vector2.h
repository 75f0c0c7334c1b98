/*
 * Gives 2D code such as Rect and Ray2D its vector arithmetic: the struct holds the components and
 * the static helpers, and the free operators after it work component by component. Lengths drive
 * most of the helpers, so squared lengths are compared first where possible and the root is taken
 * only when a division needs it. The operators are not yet declared inside the struct, so helpers
 * there spell out x and y, while the full SmoothDamp is defined last, where it can use them. No
 * state is kept between calls; SmoothDamp's velocity belongs to the caller, who passes the same
 * variable back every step.
 */
#pragma once
// Vector2: a plain pair of floats (points, directions, sizes, texture coordinates).
//
// Rules shared with Vector3/Vector4:
//   - == is "close enough": the squared length of the difference is below 1e-10 (1e-5 squared);
//     != is its negation. Use Equals for an exact comparison.
//   - normalized()/Normalize give the zero vector when the length is at most 1e-5.
//   - Lerp clamps t to [0, 1]; LerpUnclamped does not.
// Everything is inline, trivially copyable, and never allocates.

#include <cmath>

#include "engine/math/mathf.h"

namespace engine {

struct Vector2 {
  static constexpr float kEpsilon = 0.00001f;
  // Compared with the product of two lengths in Angle, not with a single length.
  static constexpr float kEpsilonNormalSqrt = 1e-15f;

  float x = 0.0f;
  float y = 0.0f;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  // Only declared here, because a constexpr member of type Vector2 needs the finished type; the
  // values follow the struct.
  static const Vector2 zero, one, up, down, left, right, positiveInfinity, negativeInfinity;

  // Index 0 is x, anything else y (no bounds failure).
  float& operator[](int i) { return i == 0 ? x : y; }
  float operator[](int i) const { return i == 0 ? x : y; }

  void Set(float nx, float ny) {
    x = nx;
    y = ny;
  }
  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(x * x + y * y); }
  Vector2 normalized() const {
    Vector2 v = *this;
    v.Normalize();
    return v;
  }
  void Normalize() {
    float mag = magnitude();
    // A NaN length fails this test too, so it ends as zero. For (3, 4) the length is 5 and the
    // result (0.6, 0.8).
    if (mag > kEpsilon) {
      x /= mag;
      y /= mag;
    } else {
      x = y = 0.0f;
    }
  }
  bool Equals(const Vector2& o) const { return x == o.x && y == o.y; }

  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (Vector2(a.x - b.x, a.y - b.y)).magnitude(); }
  // A t outside [0, 1] extrapolates. At t = 1 rounding can miss b when the ends differ greatly in
  // size: from 1e8 to 1 the difference rounds to -1e8 and the result is 0.
  static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    float tx = target.x - current.x, ty = target.y - current.y;
    float sq = tx * tx + ty * ty;
    // The sq == 0 test keeps a negative step from dividing by zero. The sign test matters because
    // squaring would hide it: a step of -10 at distance 5 must move away from the target, not land
    // on it.
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    float dist = std::sqrt(sq);
    // From (0, 0) towards (3, 4) with a step of 2: dist is 5, giving (1.2, 1.6).
    return {current.x + tx / dist * maxDistanceDelta, current.y + ty / dist * maxDistanceDelta};
  }
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  static Vector2 Min(Vector2 a, Vector2 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)}; }
  static Vector2 Max(Vector2 a, Vector2 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)}; }
  // Expects a unit normal, since the dot product is not divided by its squared length. (1, -1)
  // against (0, 1) has dot -1, so f is 2 and the result is (1, 1).
  static Vector2 Reflect(Vector2 inDirection, Vector2 inNormal) {
    float f = -2.0f * Dot(inNormal, inDirection);
    return {f * inNormal.x + inDirection.x, f * inNormal.y + inDirection.y};
  }
  // Rotated 90 degrees counter-clockwise.
  static Vector2 Perpendicular(Vector2 d) { return {-d.y, d.x}; }
  // Unsigned angle in degrees, 0 when either vector is (nearly) zero.
  static float Angle(Vector2 from, Vector2 to) {
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < kEpsilonNormalSqrt) return 0.0f;
    // Rounding can push the quotient slightly past 1 for parallel vectors, and acos would then
    // return NaN.
    float dot = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(dot) * Mathf::Rad2Deg;
  }
  // Positive when `to` lies counter-clockwise of `from`.
  static float SignedAngle(Vector2 from, Vector2 to) {
    // The sign comes from the 2D cross product: (1, 0) to (0, 1) gives +90, the reverse -90.
    // Exactly opposite axes have a cross of 0, which counts as positive, so they give +180.
    return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x);
  }
  static Vector2 ClampMagnitude(Vector2 v, float maxLength) {
    float sq = v.sqrMagnitude();
    // Passing this test means sq is above zero, so the division below is defined. An infinite
    // maxLength never passes and leaves v unchanged.
    if (sq > maxLength * maxLength) {
      float mag = std::sqrt(sq);
      return {v.x / mag * maxLength, v.y / mag * maxLength};
    }
    return v;
  }
  static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime);
  static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity, float smoothTime,
                            float deltaTime) {
    return SmoothDamp(current, target, currentVelocity, smoothTime, Mathf::Infinity, deltaTime);
  }
};

inline constexpr Vector2 Vector2::zero{0.0f, 0.0f};
inline constexpr Vector2 Vector2::one{1.0f, 1.0f};
inline constexpr Vector2 Vector2::up{0.0f, 1.0f};
inline constexpr Vector2 Vector2::down{0.0f, -1.0f};
inline constexpr Vector2 Vector2::left{-1.0f, 0.0f};
inline constexpr Vector2 Vector2::right{1.0f, 0.0f};
inline constexpr Vector2 Vector2::positiveInfinity{Mathf::Infinity, Mathf::Infinity};
inline constexpr Vector2 Vector2::negativeInfinity{-Mathf::Infinity, -Mathf::Infinity};

inline Vector2 operator+(Vector2 a, Vector2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline Vector2 operator-(Vector2 a, Vector2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline Vector2 operator*(Vector2 a, Vector2 b) {
  return {a.x * b.x, a.y * b.y};
}
inline Vector2 operator/(Vector2 a, Vector2 b) {
  return {a.x / b.x, a.y / b.y};
}
inline Vector2 operator-(Vector2 a) {
  return {-a.x, -a.y};
}
inline Vector2 operator*(Vector2 a, float d) {
  return {a.x * d, a.y * d};
}
inline Vector2 operator*(float d, Vector2 a) {
  return {a.x * d, a.y * d};
}
inline Vector2 operator/(Vector2 a, float d) {
  return {a.x / d, a.y / d};
}
inline Vector2& operator+=(Vector2& a, Vector2 b) {
  return a = a + b;
}
inline Vector2& operator-=(Vector2& a, Vector2 b) {
  return a = a - b;
}
inline Vector2& operator*=(Vector2& a, float d) {
  return a = a * d;
}
inline Vector2& operator/=(Vector2& a, float d) {
  return a = a / d;
}
// Not transitive: 0 and 0.8e-5 match, as do 0.8e-5 and 1.6e-5, but 0 and 1.6e-5 do not. Equal
// infinities compare unequal, because their difference is NaN; Equals handles them.
inline bool operator==(Vector2 a, Vector2 b) {
  float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy < Vector2::kEpsilon * Vector2::kEpsilon;
}
inline bool operator!=(Vector2 a, Vector2 b) {
  return !(a == b);
}

// Same spring as Mathf::SmoothDamp, with the speed limit on the vector's length and the
// overshoot test along the direction of travel.
inline Vector2 Vector2::SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity,
                                   float smoothTime, float maxSpeed, float deltaTime) {
  // Written as a negation so that NaN also returns here, with the velocity left untouched.
  if (!(deltaTime > 0.0f)) return current;
  // The floor keeps omega finite, at most about 20000, when smoothTime is zero or negative.
  smoothTime = Mathf::Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  // A cheap approximation of e^-x: for x = 1 it gives 1 / 2.715, about 0.368.
  float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  Vector2 change = current - target;
  Vector2 originalTo = target;
  float maxChange = maxSpeed * smoothTime;
  change = ClampMagnitude(change, maxChange);
  // Moves the working target to within maxChange of current; originalTo keeps the real one for the
  // overshoot test.
  target = current - change;
  Vector2 temp = (currentVelocity + omega * change) * deltaTime;
  // temp has to be computed before this line, as it uses the velocity from the previous step.
  currentVelocity = (currentVelocity - omega * temp) * exp;
  Vector2 output = target + (change + temp) * exp;
  // Positive once output lies beyond the real target: from 0 to 10 with output 10.5, 10 * 0.5 = 5,
  // so it snaps and stops.
  if (Dot(originalTo - current, output - originalTo) > 0.0f) {
    output = originalTo;
    currentVelocity = zero;
  }
  return output;
}

}  // namespace engine
