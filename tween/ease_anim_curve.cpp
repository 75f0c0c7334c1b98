/*
 * Stretches a keyframe curve over a tween: time 1 of 2 on a curve ending at 3 reads it at 1.5.
 */
#include "tween/ease_anim_curve.h"

namespace Tweening {

float EaseAnimCurve::Evaluate(float time, float duration, float, float) const {
  const auto& keys = anim_curve_.keys();
  const float last = keys.empty() ? 0.0f : keys.back().time;
  const float ratio = duration > 0.0f ? time / duration : 1.0f;
  return anim_curve_.Evaluate(ratio * last);
}

}  // namespace Tweening
