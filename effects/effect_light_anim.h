#pragma once
// EffectLightAnim: a light colour for the scripts, on the effect clock (effect_anim_base.h). Each SetAnim
// appends event 501 with the tag "LightAnim" and the parameters (its instance id, colour), colour being
// `color_` at the progress with red, green and blue multiplied by `light_` at the progress and alpha from
// the gradient. Disabling it appends 501 "LightAnim" with (instance id, nil) and keeps it playing, so
// enabling it again goes on from where it was. It drives no light itself.
#include "effects/effect_anim_base.h"
#include "engine/animation/animation_curve.h"
#include "engine/animation/gradient.h"
#include "engine/math/color.h"

class EffectLightAnim : public EffectAnimBase {
 public:
  engine::Gradient color_;
  engine::AnimationCurve light_ = engine::AnimationCurve({engine::Keyframe(0.0f, 1.0f), engine::Keyframe(1.0f, 1.0f)});

  // The colour of one step at `progress`.
  engine::Color ColorAt(float progress) const;

  void SetAnim(float time, float process) override;
  void OnDisable() override;
};
