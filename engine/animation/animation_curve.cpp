/*
 * Evaluates and edits keyframed curves. Evaluate brings a time outside the keyed range back in
 * with the wrap mode of that side, then EvaluateInRange finds the segment by binary search and
 * computes it as a Hermite polynomial or, when a side is weighted, as a Bezier whose parameter
 * must be solved for first. The searches depend on keys_ being sorted by time, so new keys come in
 * through SetKeys, which sorts, or AddKey, which inserts in order. AddKey(time, value) and
 * SmoothTangents share RecalculateSlope.
 */
#include "engine/animation/animation_curve.h"

#include <algorithm>
#include <cmath>

#include "engine/math/mathf.h"

namespace engine {
namespace {

// The modes are bit flags: Both (3) & Out (2) is 2, so Both counts as weighted on either side.
bool HasWeight(WeightedMode mode, WeightedMode side) {
  return (static_cast<int>(mode) & static_cast<int>(side)) != 0;
}

float Bezier(float p0, float p1, float p2, float p3, float u) {
  float v = 1.0f - u;
  return v * v * v * p0 + 3.0f * v * v * u * p1 + 3.0f * v * u * u * p2 + u * u * u * p3;
}

// Solves x(u) = s for u in [0, 1], where x is the Bezier through 0, a, b, 1 with a, b in [0, 1]
// (so x is monotonic). Newton steps from the linear guess, bisection when Newton strays.
float SolveBezierParameter(float a, float b, float s) {
  // lo and hi bracket the root: x rises from 0 to 1 with u, so the sign of x(u) - s tells which
  // end to move.
  float lo = 0.0f, hi = 1.0f, u = s;
  for (int i = 0; i < 16; ++i) {
    float x = Bezier(0.0f, a, b, 1.0f, u) - s;
    if (std::fabs(x) < 1e-7f) break;
    if (x > 0.0f)
      hi = u;
    else
      lo = u;
    float v = 1.0f - u;
    float dx = 3.0f * v * v * a + 6.0f * v * u * (b - a) + 3.0f * u * u * (1.0f - b);
    // A nearly flat slope would overshoot or divide by zero; -1 falls outside the bracket and
    // forces the midpoint. With a = 0, b = 1, s = 0.25, the first step has x = -0.09375 and dx =
    // 1.125, giving u = 0.333, which is accepted.
    float next = dx > 1e-6f ? u - x / dx : -1.0f;
    u = (next > lo && next < hi) ? next : 0.5f * (lo + hi);
  }
  return u;
}

float WrapTime(float time, float first, float last, WrapMode mode) {
  float length = last - first;
  // Written as a negation so that a NaN length is caught along with a zero one.
  if (!(length > 0.0f)) return first;
  switch (mode) {
    case WrapMode::Loop:
      return first + Mathf::Repeat(time - first, length);
    case WrapMode::PingPong:
      return first + Mathf::PingPong(time - first, length);
    default:
      return Mathf::Clamp(time, first, last);
  }
}

bool KeyTimeLess(const Keyframe& a, const Keyframe& b) {
  return a.time < b.time;
}

}  // namespace

bool operator==(const Keyframe& a, const Keyframe& b) {
  return a.time == b.time && a.value == b.value && a.inTangent == b.inTangent &&
         a.outTangent == b.outTangent && a.inWeight == b.inWeight && a.outWeight == b.outWeight &&
         a.weightedMode == b.weightedMode;
}

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys)
    : AnimationCurve(std::vector<Keyframe>(keys)) {}

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
  SetKeys(std::move(keys));
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
  // Equal times would divide by zero below, so the curve becomes a single key holding valueStart.
  if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, valueStart)});
  float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
  return AnimationCurve(
      {Keyframe(timeStart, valueStart, 0.0f, slope), Keyframe(timeEnd, valueEnd, slope, 0.0f)});
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
  if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, valueStart)});
  return AnimationCurve(
      {Keyframe(timeStart, valueStart, 0.0f, 0.0f), Keyframe(timeEnd, valueEnd, 0.0f, 0.0f)});
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
  return Linear(timeStart, value, timeEnd, value);
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  // A NaN time compares false with every key, so the search would end on the last key; this picks
  // the first instead.
  if (keys_.size() == 1 || std::isnan(time)) return keys_.front().value;
  float first = keys_.front().time, last = keys_.back().time;
  if (time < first) {
    time = WrapTime(time, first, last, preWrapMode);
  } else if (time > last) {
    time = WrapTime(time, first, last, postWrapMode);
  }
  return EvaluateInRange(time);
}

float AnimationCurve::EvaluateInRange(float time) const {
  // First key strictly after `time`; the segment starts at the key before it.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                             [](float t, const Keyframe& k) { return t < k.time; });
  if (it == keys_.begin()) return keys_.front().value;
  // A time equal to the last key's has no later key and ends here.
  if (it == keys_.end()) return keys_.back().value;
  const Keyframe& k0 = *(it - 1);
  const Keyframe& k1 = *it;
  // Above zero because k0.time <= time < k1.time, even where SetKeys let equal times in.
  float dt = k1.time - k0.time;
  // Has to precede the arithmetic, which would turn an infinite tangent into infinity or NaN.
  if (!std::isfinite(k0.outTangent) || !std::isfinite(k1.inTangent)) return k0.value;
  float s = (time - k0.time) / dt;

  bool weighted =
      HasWeight(k0.weightedMode, WeightedMode::Out) || HasWeight(k1.weightedMode, WeightedMode::In);
  if (weighted) {
    float w0 = HasWeight(k0.weightedMode, WeightedMode::Out) ? Mathf::Clamp01(k0.outWeight) : 1.0f / 3.0f;
    float w1 = HasWeight(k1.weightedMode, WeightedMode::In) ? Mathf::Clamp01(k1.inWeight) : 1.0f / 3.0f;
    // Time is itself a Bezier in u, so u is solved from s first; the clamped weights keep both
    // control points within [0, 1], as the solver requires.
    float u = SolveBezierParameter(w0, 1.0f - w1, s);
    float p1 = k0.value + w0 * dt * k0.outTangent;
    float p2 = k1.value - w1 * dt * k1.inTangent;
    return Bezier(k0.value, p1, p2, k1.value, u);
  }

  // Slopes are per unit of time and s runs from 0 to 1, hence the factor dt. For Linear(0, 0, 1,
  // 1) at 0.25, the sum is 0.140625 - 0.046875 + 0.15625 = 0.25.
  float m0 = k0.outTangent * dt, m1 = k1.inTangent * dt;
  float s2 = s * s, s3 = s2 * s;
  float a = 2.0f * s3 - 3.0f * s2 + 1.0f;
  float b = s3 - 2.0f * s2 + s;
  float c = s3 - s2;
  float d = -2.0f * s3 + 3.0f * s2;
  return a * k0.value + b * m0 + c * m1 + d * k1.value;
}

int AnimationCurve::AddKey(const Keyframe& key) {
  if (std::isnan(key.time)) return -1;
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key, KeyTimeLess);
  if (it != keys_.end() && it->time == key.time) return -1;
  it = keys_.insert(it, key);
  return static_cast<int>(it - keys_.begin());
}

int AnimationCurve::AddKey(float time, float value) {
  int index = AddKey(Keyframe(time, value));
  if (index >= 0) RecalculateSlope(index, 0.0f);
  return index;
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
  if (index < 0 || index >= length()) return -1;
  // Compared before the erase, so a clash leaves the curve intact; the key itself is skipped and
  // may keep its time.
  for (int i = 0; i < length(); ++i)
    if (i != index && keys_[static_cast<size_t>(i)].time == key.time) return -1;
  keys_.erase(keys_.begin() + index);
  return AddKey(key);
}

bool AnimationCurve::RemoveKey(int index) {
  if (index < 0 || index >= length()) return false;
  keys_.erase(keys_.begin() + index);
  return true;
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
  // A NaN time has no place in the order; such keys are dropped.
  std::erase_if(keys, [](const Keyframe& k) { return std::isnan(k.time); });
  std::stable_sort(keys.begin(), keys.end(), KeyTimeLess);
  keys_ = std::move(keys);
}

Keyframe AnimationCurve::operator[](int index) const {
  if (index < 0 || index >= length()) return Keyframe();
  return keys_[static_cast<size_t>(index)];
}

void AnimationCurve::SmoothTangents(int index, float weight) {
  if (index < 0 || index >= length()) return;
  RecalculateSlope(index, weight);
}

void AnimationCurve::RecalculateSlope(int index, float bias) {
  if (keys_.size() < 2) return;
  auto slope = [](const Keyframe& a, const Keyframe& b) {
    float dx = b.time - a.time;
    return dx != 0.0f ? (b.value - a.value) / dx : 0.0f;
  };
  size_t i = static_cast<size_t>(index);
  Keyframe& key = keys_[i];
  float m;
  if (i == 0) {
    m = slope(keys_[0], keys_[1]);
  } else if (i == keys_.size() - 1) {
    m = slope(keys_[i - 1], keys_[i]);
  } else {
    float left = slope(keys_[i - 1], keys_[i]);
    float right = slope(keys_[i], keys_[i + 1]);
    // Bias 0 averages the two slopes and bias 1 takes the left alone: with left 2, right 4 and
    // bias 0.5, m is 1.5 + 1 = 2.5.
    m = (1.0f + bias) * 0.5f * left + (1.0f - bias) * 0.5f * right;
  }
  key.inTangent = m;
  key.outTangent = m;
}

}  // namespace engine
