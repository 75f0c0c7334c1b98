/*
 * Animates a float property through the tween's getter and setter. The ends have to be settled
 * first, by SetFrom or SetRelativeEndValue, before SetChangeValue stores their difference, which
 * EvaluateAndApply then scales by the ease factor. All values live in the tween, so the plugin
 * itself keeps no state.
 */
#include "tween/float_plugin.h"

#include "engine/math/mathf.h"

namespace Tweening {

void FloatPlugin::Reset(Core&) {}

void FloatPlugin::SetFrom(Core& t, bool is_relative) {
  const float prev = t.end_value_;
  const float cur = t.Getter();
  // With the property at 2 and an end of 5, the tween now runs from 5 to 2, or from 7 to 2 when
  // relative.
  t.start_value_ = is_relative ? cur + prev : prev;
  t.end_value_ = cur;
  t.Setter(t.plug_options_.snapping ? engine::Mathf::Round(t.start_value_) : t.start_value_);
}

float FloatPlugin::ConvertToStartValue(Core&, const float& value) { return value; }

void FloatPlugin::SetRelativeEndValue(Core& t) { t.end_value_ = t.start_value_ + t.end_value_; }

void FloatPlugin::SetChangeValue(Core& t) { t.change_value_ = t.end_value_ - t.start_value_; }

void FloatPlugin::EvaluateAndApply(const FloatOptions& options, Core& t, bool, const TweenGetter<float>&,
                                   const TweenSetter<float>& setter, float elapsed, const float& start_value,
                                   const float& change_value, float duration, bool) {
  const float factor =
      EaseManager::Evaluate(t.ease_type_, elapsed, duration, &t.ease_overshoot_or_amplitude_, &t.ease_period_,
                            &t.custom_ease_);
  const float v = start_value + change_value * factor;
  setter(options.snapping ? engine::Mathf::Round(v) : v);
}

}  // namespace Tweening
