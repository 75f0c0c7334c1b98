// The animation layer's designer field kinds: AnimationCurve and Gradient values of templates, scenes and
// clips ({"$curve": ...} and {"$gradient": ...} in source form, Curve and Gradient values in bundles).
//
//   #include "engine/animation/animation_fields.h"   // before registering a field of either type
//   ComponentFields::Register<Trail>("Trail").Field("widthCurve", &Trail::widthCurve_);
#pragma once

#include <string>

#include "engine/animation/animation_curve.h"
#include "engine/animation/gradient.h"
#include "engine/content/component_fields.h"
#include "engine/content/serialized_value.h"

namespace engine {

AnimationCurve CurveFromData(const CurveData& c);
Gradient GradientFromData(const GradientData& g);

namespace field_io {

template <>
struct FieldKind<AnimationCurve> {
  static bool Read(const SerializedValue& v, const FieldContext& ctx, AnimationCurve* out, std::string* why);
};

template <>
struct FieldKind<Gradient> {
  static bool Read(const SerializedValue& v, const FieldContext& ctx, Gradient* out, std::string* why);
};

}  // namespace field_io
}  // namespace engine
