#pragma once
// Mathf: the scalar helpers every script and component expects, with the platform's exact rules.
//
// Use these instead of std::clamp / std::round where a result is visible to the game: the
// platform's rules differ from the standard library's in ways scripts depend on.
//   - Clamp tests the lower bound first: v < min gives min, else v > max gives max. With
//     min > max this is not std::clamp (which is undefined there): Clamp(5, 10, 0) == 10.
//   - Round rounds halves to even: Round(0.5) == 0, Round(1.5) == 2, Round(2.5) == 2, Round(-0.5) == -0.
//   - Sign(0) == 1.
//   - Lerp clamps t to [0, 1]; LerpUnclamped does not.
//   - Repeat/PingPong/DeltaAngle work on the floored remainder (always in [0, length)).
//   - SmoothDamp is the critically damped spring with omega = 2 / smoothTime and the exponential
//     approximated by 1 / (1 + x + 0.48x^2 + 0.235x^3), x = omega * deltaTime; it never overshoots
//     the target. A deltaTime <= 0 returns current and leaves the velocity alone (the original
//     formula divides by deltaTime there and yields NaN).
// All functions are pure, inline and cost a few flops; none allocates or throws.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine::Mathf {

inline constexpr float PI = 3.14159274f;
inline constexpr float Deg2Rad = PI * 2.0f / 360.0f;
inline constexpr float Rad2Deg = 1.0f / Deg2Rad;
// The smallest positive float (a denormal), as the platform defines it.
inline constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
inline constexpr float Infinity = std::numeric_limits<float>::infinity();
inline constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

inline float Abs(float f) {
  return std::fabs(f);
}
inline int Abs(int v) {
  return v < 0 ? -v : v;
}
inline float Min(float a, float b) {
  return a < b ? a : b;
}
inline float Max(float a, float b) {
  return a > b ? a : b;
}
inline int Min(int a, int b) {
  return a < b ? a : b;
}
inline int Max(int a, int b) {
  return a > b ? a : b;
}
inline float Sqrt(float f) {
  return std::sqrt(f);
}
inline float Pow(float f, float p) {
  return std::pow(f, p);
}
inline float Exp(float f) {
  return std::exp(f);
}
inline float Log(float f) {
  return std::log(f);
}
inline float Log10(float f) {
  return std::log10(f);
}
inline float Sin(float f) {
  return std::sin(f);
}
inline float Cos(float f) {
  return std::cos(f);
}
inline float Tan(float f) {
  return std::tan(f);
}
inline float Asin(float f) {
  return std::asin(f);
}
inline float Acos(float f) {
  return std::acos(f);
}
inline float Atan(float f) {
  return std::atan(f);
}
inline float Atan2(float y, float x) {
  return std::atan2(y, x);
}
inline float Floor(float f) {
  return std::floor(f);
}
inline float Ceil(float f) {
  return std::ceil(f);
}
// Float to int as the hardware conversion does: NaN and out-of-range values give INT_MIN
// (a plain cast would be undefined behaviour there).
inline int ToIntSaturating(double f) {
  if (!(f >= -2147483648.0 && f < 2147483648.0)) return std::numeric_limits<int>::min();
  return static_cast<int>(f);
}
inline int FloorToInt(float f) {
  return ToIntSaturating(std::floor(static_cast<double>(f)));
}
inline int CeilToInt(float f) {
  return ToIntSaturating(std::ceil(static_cast<double>(f)));
}

// Halves go to the even neighbour, independent of the current floating-point rounding mode.
inline double Round(double f) {
  double r = std::round(f);  // halves away from zero
  if (std::fabs(f - std::trunc(f)) == 0.5) r = 2.0 * std::round(f * 0.5);
  return std::copysign(r, f);  // keeps -0 for -0.5 .. -0
}
inline float Round(float f) {
  return static_cast<float>(Round(static_cast<double>(f)));
}
inline int RoundToInt(float f) {
  return ToIntSaturating(Round(static_cast<double>(f)));
}

inline float Sign(float f) {
  return f >= 0.0f ? 1.0f : -1.0f;
}

inline float Clamp(float value, float min, float max) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}
inline int Clamp(int value, int min, int max) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}
inline float Clamp01(float value) {
  return Clamp(value, 0.0f, 1.0f);
}

inline float LerpUnclamped(float a, float b, float t) {
  return a + (b - a) * t;
}
inline float Lerp(float a, float b, float t) {
  return a + (b - a) * Clamp01(t);
}
// 0 when a == b (no division by zero).
inline float InverseLerp(float a, float b, float value) {
  return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
}

// t - floor(t / length) * length, kept inside [0, length].
inline float Repeat(float t, float length) {
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
inline float PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}
// The shortest signed difference target - current, in (-180, 180].
inline float DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}
inline float LerpAngle(float a, float b, float t) {
  float delta = Repeat(b - a, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return a + delta * Clamp01(t);
}
// A negative maxDelta moves away from the target.
inline float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}
inline float MoveTowardsAngle(float current, float target, float maxDelta) {
  float delta = DeltaAngle(current, target);
  if (-maxDelta < delta && delta < maxDelta) return target;
  return MoveTowards(current, current + delta, maxDelta);
}
inline float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}
// Equal within a relative 1e-6 or, near zero, eight times the smallest float.
inline bool Approximately(float a, float b) {
  return std::fabs(b - a) < Max(1e-6f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

inline bool IsPowerOfTwo(int value) {
  return value > 0 && (value & (value - 1)) == 0;
}
// The smallest power of two >= value; 0 for value <= 0; 0 too when it would not fit an int.
inline int NextPowerOfTwo(int value) {
  if (value <= 0) return 0;
  uint32_t v = static_cast<uint32_t>(value) - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  v += 1;
  return v > static_cast<uint32_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(v);
}
// The nearer of the two neighbouring powers of two; a tie goes up (6 -> 8); 0 for value <= 0.
inline int ClosestPowerOfTwo(int value) {
  if (value <= 0) return 0;
  int next = NextPowerOfTwo(value);
  if (next == 0) return 1 << 30;
  int prev = next >> 1;
  return (value - prev < next - value) ? prev : next;
}

inline float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  float maxChange = maxSpeed * smoothTime;
  change = Clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (currentVelocity + omega * change) * deltaTime;
  currentVelocity = (currentVelocity - omega * temp) * exp;
  float output = target + (change + temp) * exp;
  // Landing past the target snaps to it and stops.
  if ((originalTo - current > 0.0f) == (output > originalTo)) {
    output = originalTo;
    currentVelocity = 0.0f;
  }
  return output;
}
inline float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                        float deltaTime) {
  return SmoothDamp(current, target, currentVelocity, smoothTime, Infinity, deltaTime);
}
// Damps along the shortest way round; the result is not wrapped into [0, 360).
inline float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime,
                             float maxSpeed, float deltaTime) {
  target = current + DeltaAngle(current, target);
  return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
}
inline float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime,
                             float deltaTime) {
  return SmoothDampAngle(current, target, currentVelocity, smoothTime, Infinity, deltaTime);
}

}  // namespace engine::Mathf
