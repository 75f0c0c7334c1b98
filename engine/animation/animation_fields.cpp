/*
 * Converts decoded curve and gradient data into AnimationCurve and Gradient objects, and reads
 * serialized fields of those types by checking the value's kind before using the same conversions.
 */
#include "engine/animation/animation_fields.h"

#include <utility>
#include <vector>

namespace engine {

AnimationCurve CurveFromData(const CurveData& c) {
  std::vector<Keyframe> keys;
  keys.reserve(c.keys.size());
  for (const auto& k : c.keys) {
    Keyframe f(k.time, k.value, k.in_tangent, k.out_tangent);
    f.inWeight = k.in_weight;
    f.outWeight = k.out_weight;
    // The mask keeps the two flag bits, so the cast yields a declared mode: 6 & 3 is 2, Out.
    f.weightedMode = static_cast<WeightedMode>(k.weighted_mode & 3);
    keys.push_back(f);
  }
  AnimationCurve curve(std::move(keys));
  curve.preWrapMode = static_cast<WrapMode>(c.pre_wrap_mode);
  curve.postWrapMode = static_cast<WrapMode>(c.post_wrap_mode);
  return curve;
}

Gradient GradientFromData(const GradientData& g) {
  std::vector<GradientColorKey> ck;
  std::vector<GradientAlphaKey> ak;
  // Alpha is fixed at 1 here because it has its own key list.
  for (const auto& k : g.color_keys) ck.emplace_back(Color(k.r, k.g, k.b, 1), k.time);
  for (const auto& k : g.alpha_keys) ak.emplace_back(k.alpha, k.time);
  Gradient out;
  out.SetKeys(std::move(ck), std::move(ak));
  out.mode = g.mode == 1 ? GradientMode::Fixed : GradientMode::Blend;
  return out;
}

namespace field_io {

bool FieldKind<AnimationCurve>::Read(const SerializedValue& v, const FieldContext&, AnimationCurve* out,
                                     std::string* why) {
  // A value of another kind returns before *out is written, so the field keeps what it had.
  if (v.kind() != SerializedValue::Kind::Curve) return WrongKind(v, "curve", why);
  *out = CurveFromData(v.AsCurve());
  return true;
}

bool FieldKind<Gradient>::Read(const SerializedValue& v, const FieldContext&, Gradient* out, std::string* why) {
  if (v.kind() != SerializedValue::Kind::Gradient) return WrongKind(v, "gradient", why);
  *out = GradientFromData(v.AsGradient());
  return true;
}

}  // namespace field_io
}  // namespace engine
