#pragma once
// AnimationCurve: a keyframed float function of time, as designers author for fades, eases,
// scales and progress mappings.
//
// Usage:
//   AnimationCurve c = AnimationCurve::Linear(0, 0, 1, 1);
//   float v = c.Evaluate(0.25f);            // 0.25
//   c.AddKey(Keyframe(0.5f, 2.0f));          // tangents 0
//
// Evaluation rules (the behaviour game programmers know):
//   - Keys are kept sorted by time. No keys: Evaluate is 0. One key: its value everywhere.
//   - Between keys k0 and k1 (dt = k1.time - k0.time, s = (t - k0.time) / dt) the value is the
//     cubic Hermite h00(s) v0 + h10(s) dt m0 + h01(s) v1 + h11(s) dt m1 with m0 = k0.outTangent and
//     m1 = k1.inTangent (tangents are slopes in value per unit of time).
//   - If k0.outTangent or k1.inTangent is infinite the segment is a step: it holds k0.value until
//     k1.time (where k1.value applies).
//   - Weighted keys: when k0 has an out weight or k1 an in weight (weightedMode), the segment is
//     the cubic Bezier with control points (t0 + w0 dt, v0 + w0 dt m0) and (t1 - w1 dt, v1 - w1 dt m1),
//     weights clamped to [0, 1]; an unweighted side counts as 1/3, which is the Hermite curve again.
//   - Outside [first time, last time]: Clamp (the default, also Once/ClampForever) holds the end
//     key's value; Loop repeats the keyed range; PingPong plays it back and forth. preWrapMode
//     applies before the first key, postWrapMode after the last.
//   - AddKey refuses a key at a time that already has one (returns -1). AddKey(time, value)
//     gives the new key smooth tangents (SmoothTangents with weight 0); AddKey(Keyframe) keeps
//     the key's tangents.
//   - SmoothTangents(i, w): an inner key gets in = out = (1 + w)/2 * left slope + (1 - w)/2 *
//     right slope (slopes of the straight lines to its neighbours); the first and last key get
//     the slope of the line to their only neighbour.
// Cost: Evaluate is a binary search plus a few flops (weighted segments solve a cubic by a
// few Newton steps). The curve owns a std::vector of keys; copying copies them.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace engine {

enum class WeightedMode : int { None = 0, In = 1, Out = 2, Both = 3 };

// Values as the platform serialises them: Default and Once behave as Clamp.
enum class WrapMode : int { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;
  float inWeight = 1.0f / 3.0f;
  float outWeight = 1.0f / 3.0f;
  WeightedMode weightedMode = WeightedMode::None;

  Keyframe() = default;
  Keyframe(float time_, float value_) : time(time_), value(value_) {}
  Keyframe(float time_, float value_, float inTangent_, float outTangent_)
      : time(time_), value(value_), inTangent(inTangent_), outTangent(outTangent_) {}
  Keyframe(float time_, float value_, float inTangent_, float outTangent_, float inWeight_, float outWeight_)
      : time(time_),
        value(value_),
        inTangent(inTangent_),
        outTangent(outTangent_),
        inWeight(inWeight_),
        outWeight(outWeight_),
        weightedMode(WeightedMode::Both) {}
};

bool operator==(const Keyframe& a, const Keyframe& b);
inline bool operator!=(const Keyframe& a, const Keyframe& b) {
  return !(a == b);
}

class AnimationCurve {
 public:
  AnimationCurve() = default;
  AnimationCurve(std::initializer_list<Keyframe> keys);
  explicit AnimationCurve(std::vector<Keyframe> keys);

  static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve Constant(float timeStart, float timeEnd, float value);

  float Evaluate(float time) const;

  int AddKey(float time, float value);
  int AddKey(const Keyframe& key);
  // Replaces key `index` (time included) and returns its new index; -1 when the index is out of
  // range or another key already sits at the new time (nothing changes then).
  int MoveKey(int index, const Keyframe& key);
  // Out-of-range indices are ignored; returns whether a key was removed.
  bool RemoveKey(int index);
  void ClearKeys() { keys_.clear(); }
  // Sorts by time (stable: keys with equal times keep their order); keys with a NaN time are
  // dropped (AddKey refuses them too).
  void SetKeys(std::vector<Keyframe> keys);
  const std::vector<Keyframe>& keys() const { return keys_; }
  int length() const { return static_cast<int>(keys_.size()); }
  // Out-of-range index: a default key.
  Keyframe operator[](int index) const;
  void SmoothTangents(int index, float weight);

  WrapMode preWrapMode = WrapMode::Clamp;
  WrapMode postWrapMode = WrapMode::Clamp;

 private:
  float EvaluateInRange(float time) const;
  void RecalculateSlope(int index, float bias);

  std::vector<Keyframe> keys_;
};

}  // namespace engine
