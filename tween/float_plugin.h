// FloatPlugin: float values (alpha, fill amount, any float property). Snapping rounds halves to even.
#pragma once

#include "tween/tween_core.h"

namespace Tweening {

class FloatPlugin final : public TweenPlugin<float, float, FloatOptions> {
 public:
  void Reset(Core& t) override;
  void SetFrom(Core& t, bool is_relative) override;
  float ConvertToStartValue(Core& t, const float& value) override;
  void SetRelativeEndValue(Core& t) override;
  void SetChangeValue(Core& t) override;
  void EvaluateAndApply(const FloatOptions& options, Core& t, bool is_relative, const TweenGetter<float>& getter,
                        const TweenSetter<float>& setter, float elapsed, const float& start_value,
                        const float& change_value, float duration, bool is_inverse) override;
};

}  // namespace Tweening
