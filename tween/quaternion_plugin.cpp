/*
 * Animates a rotation by easing euler angles and turning them into a quaternion only when writing.
 * The rotate mode is read at three points that must agree: SetFrom when it reverses the tween,
 * SetChangeValue when it stores the turn, and EvaluateAndApply when it combines start and turn.
 */
#include "tween/quaternion_plugin.h"

#include <cmath>

namespace Tweening {
namespace {

using engine::Quaternion;
using engine::Vector3;

Quaternion E(Vector3 v) { return Quaternion::Euler(v); }

}  // namespace

void QuaternionPlugin::Reset(Core&) {}

void QuaternionPlugin::SetFrom(Core& t, bool) {
  // The tween's own relative flag decides here, not the argument.
  const V prev = t.end_value_;
  const Q rot = t.Getter();
  t.end_value_ = rot.eulerAngles();
  const RotateMode mode = t.plug_options_.rotate_mode_;
  if (mode == RotateMode::Fast && !t.is_relative_) {
    t.start_value_ = prev;
  } else if (mode == RotateMode::FastBeyond360) {
    t.start_value_ = t.end_value_ + prev;
  } else {
    if (mode == RotateMode::WorldAxisAdd) {
      // The first two factors cancel, which leaves E(prev) * rot: multiplying from the left turns
      // about the world axes.
      t.start_value_ = (rot * Quaternion::Inverse(rot) * E(prev) * rot).eulerAngles();
    } else {
      t.start_value_ = (rot * E(prev)).eulerAngles();
    }
    // In the add modes the end value is itself the turn, so the negated angles lead back to the
    // rotation read above.
    t.end_value_ = -prev;
  }
  t.Setter(E(t.start_value_));
}

QuaternionPlugin::V QuaternionPlugin::ConvertToStartValue(Core&, const Q& value) { return value.eulerAngles(); }

void QuaternionPlugin::SetRelativeEndValue(Core& t) { t.end_value_ = t.start_value_ + t.end_value_; }

void QuaternionPlugin::SetChangeValue(Core& t) {
  const RotateMode mode = t.plug_options_.rotate_mode_;
  if (mode == RotateMode::FastBeyond360 || t.is_relative_) {
    t.change_value_ = t.end_value_ - t.start_value_;
    return;
  }
  if (mode == RotateMode::Fast) {
    // The shortest way round, axis by axis; the stored end value keeps its components.
    V end = t.end_value_;
    for (int i = 0; i < 3; ++i) {
      if (end[i] > 360.0f) end[i] = std::fmod(end[i], 360.0f);
    }
    // Start 10 and end 350 differ by 340, which becomes -20. An end of 730 is first cut to 10. A
    // difference of exactly 180 stays as it is.
    V d = end - t.start_value_;
    for (int i = 0; i < 3; ++i) {
      const float a = std::fabs(d[i]);
      if (a > 180.0f) d[i] = d[i] > 0.0f ? -(360.0f - a) : 360.0f - a;
    }
    t.change_value_ = d;
    return;
  }
  t.change_value_ = t.end_value_;
}

void QuaternionPlugin::EvaluateAndApply(const QuaternionOptions& options, Core& t, bool, const TweenGetter<Q>&,
                                        const TweenSetter<Q>& setter, float elapsed, const V& start_value,
                                        const V& change_value, float duration, bool) {
  const float factor =
      EaseManager::Evaluate(t.ease_type_, elapsed, duration, &t.ease_overshoot_or_amplitude_, &t.ease_period_,
                            &t.custom_ease_);
  switch (options.rotate_mode_) {
    case RotateMode::WorldAxisAdd: {
      const Q rot = E(start_value);
      setter(rot * Quaternion::Inverse(rot) * E(change_value * factor) * rot);
      return;
    }
    case RotateMode::LocalAxisAdd:
      setter(E(start_value) * E(change_value * factor));
      return;
    default:
      // Since angles are eased, not quaternions, a change of 720 makes two visible turns.
      setter(E(start_value + change_value * factor));
      return;
  }
}

}  // namespace Tweening
