// EaseAnimCurve: a keyframe curve used as a tween's ease (TweenSettingExtensions::SetEase with a curve).
//
// The factor at `time` of `duration` is the curve's value at (time / duration) × the time of its last key,
// so a curve keyed over 0..1 maps the tween's whole duration onto it. Overshoot and period are ignored.
// A duration of 0 or less evaluates the curve at its last key (the end), never 0/0.
#pragma once

#include "engine/animation/animation_curve.h"

namespace Tweening {

class EaseAnimCurve {
 public:
  explicit EaseAnimCurve(engine::AnimationCurve anim_curve) : anim_curve_(std::move(anim_curve)) {}

  float Evaluate(float time, float duration, float unused_overshoot, float unused_period) const;

  engine::AnimationCurve anim_curve_;
};

}  // namespace Tweening
