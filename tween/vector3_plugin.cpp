/*
 * Does the arithmetic of tweens over 3D vectors, in three modes: all components, a single axis, or
 * a rotation given as euler angles. SetChangeValue prepares what EvaluateAndApply later combines
 * with the start value, so both must pick the same mode from the constraint.
 */
#include "tween/vector3_plugin.h"

#include "engine/math/mathf.h"

namespace Tweening {
namespace {

using engine::Quaternion;
using engine::Vector3;

Vector3 Snap(Vector3 v) { return {engine::Mathf::Round(v.x), engine::Mathf::Round(v.y), engine::Mathf::Round(v.z)}; }

int AxisIndex(AxisConstraint c) {
  switch (c) {
    case AxisConstraint::X:
      return 0;
    case AxisConstraint::Y:
      return 1;
    case AxisConstraint::Z:
      return 2;
    default:
      // ROT lands here too, so code that treats rotations apart must test for it itself.
      return -1;
  }
}

}  // namespace

void Vector3Plugin::Reset(Core&) {}

void Vector3Plugin::SetFrom(Core& t, bool is_relative) {
  const V prev = t.end_value_;
  const V cur = t.Getter();
  t.end_value_ = cur;
  t.start_value_ = is_relative ? cur + prev : prev;
  V to = t.start_value_;
  if (const int axis = AxisIndex(t.plug_options_.axis_constraint_); axis >= 0) {
    to = cur;
    to[axis] = t.start_value_[axis];
  }
  t.Setter(t.plug_options_.snapping_ ? Snap(to) : to);
}

Vector3Plugin::V Vector3Plugin::ConvertToStartValue(Core&, const V& value) { return value; }

void Vector3Plugin::SetRelativeEndValue(Core& t) { t.end_value_ = t.start_value_ + t.end_value_; }

void Vector3Plugin::SetChangeValue(Core& t) {
  const AxisConstraint c = t.plug_options_.axis_constraint_;
  if (c == AxisConstraint::ROT) {
    // The end value itself is the target rotation.
    t.change_value_ = t.end_value_;
  } else if (const int axis = AxisIndex(c); axis >= 0) {
    // Only the constrained component matters; the axis branch of EvaluateAndApply reads no other.
    V change;
    change[axis] = t.end_value_[axis] - t.start_value_[axis];
    t.change_value_ = change;
  } else {
    t.change_value_ = t.end_value_ - t.start_value_;
  }
}

void Vector3Plugin::EvaluateAndApply(const VectorOptions& options, Core& t, bool, const TweenGetter<V>& getter,
                                     const TweenSetter<V>& setter, float elapsed, const V& start_value,
                                     const V& change_value, float duration, bool) {
  const float factor =
      EaseManager::Evaluate(t.ease_type_, elapsed, duration, &t.ease_overshoot_or_amplitude_, &t.ease_period_,
                            &t.custom_ease_);
  const AxisConstraint c = options.axis_constraint_;
  if (const int axis = AxisIndex(c); axis >= 0) {
    V v = getter();
    const float comp = start_value[axis] + change_value[axis] * factor;
    v[axis] = options.snapping_ ? engine::Mathf::Round(comp) : comp;
    setter(v);
    return;
  }
  V v;
  if (c == AxisConstraint::ROT) {
    // Under ROT change_value holds the target angles and not a difference, so it is interpolated
    // towards and never added to the start.
    v = Quaternion::Lerp(Quaternion::Euler(start_value), Quaternion::Euler(change_value), factor).eulerAngles();
  } else {
    v = start_value + change_value * factor;
  }
  // Snapping rounds the written value only, so no rounding error builds up between applications.
  // Under ROT it rounds the angles.
  setter(options.snapping_ ? Snap(v) : v);
}

}  // namespace Tweening
