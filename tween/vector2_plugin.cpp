/*
 * Does the arithmetic of tweens over 2D vectors. SetChangeValue stores the way from start to end,
 * and EvaluateAndApply adds the eased share of it to the start and passes the result to the
 * setter. SetFrom and SetRelativeEndValue alter the start or end, so the change value has to be
 * computed after them.
 */
#include "tween/vector2_plugin.h"

#include "engine/math/mathf.h"

namespace Tweening {
namespace {

using engine::Vector2;

Vector2 Snap(Vector2 v) { return {engine::Mathf::Round(v.x), engine::Mathf::Round(v.y)}; }

int AxisIndex(AxisConstraint c) {
  if (c == AxisConstraint::X) return 0;
  if (c == AxisConstraint::Y) return 1;
  return -1;
}

}  // namespace

void Vector2Plugin::Reset(Core&) {}

// With end (10, 0) and the object at (4, 0), the end becomes (4, 0) and the start (10, 0), or (14,
// 0) when relative. The setter moves the object there at once.
void Vector2Plugin::SetFrom(Core& t, bool is_relative) {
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

Vector2Plugin::V Vector2Plugin::ConvertToStartValue(Core&, const V& value) { return value; }

void Vector2Plugin::SetRelativeEndValue(Core& t) { t.end_value_ = t.start_value_ + t.end_value_; }

void Vector2Plugin::SetChangeValue(Core& t) {
  if (const int axis = AxisIndex(t.plug_options_.axis_constraint_); axis >= 0) {
    V change;
    change[axis] = t.end_value_[axis] - t.start_value_[axis];
    t.change_value_ = change;
  } else {
    t.change_value_ = t.end_value_ - t.start_value_;
  }
}

void Vector2Plugin::EvaluateAndApply(const VectorOptions& options, Core& t, bool, const TweenGetter<V>& getter,
                                     const TweenSetter<V>& setter, float elapsed, const V& start_value,
                                     const V& change_value, float duration, bool) {
  const float factor =
      EaseManager::Evaluate(t.ease_type_, elapsed, duration, &t.ease_overshoot_or_amplitude_, &t.ease_period_,
                            &t.custom_ease_);
  if (const int axis = AxisIndex(options.axis_constraint_); axis >= 0) {
    // Read afresh on each application, so the unconstrained component keeps its present value.
    V v = getter();
    const float comp = start_value[axis] + change_value[axis] * factor;
    v[axis] = options.snapping_ ? engine::Mathf::Round(comp) : comp;
    setter(v);
    return;
  }
  const V v = start_value + change_value * factor;
  setter(options.snapping_ ? Snap(v) : v);
}

}  // namespace Tweening
