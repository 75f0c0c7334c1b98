// Vector2Plugin: 2D vectors (anchored positions, sizes). As Vector3Plugin for two components; only the
// constraints X and Y exist, every other one (Z, W, ROT) behaves as None.
#pragma once

#include "tween/tween_core.h"

namespace Tweening {

class Vector2Plugin final : public TweenPlugin<engine::Vector2, engine::Vector2, VectorOptions> {
 public:
  using V = engine::Vector2;
  void Reset(Core& t) override;
  void SetFrom(Core& t, bool is_relative) override;
  V ConvertToStartValue(Core& t, const V& value) override;
  void SetRelativeEndValue(Core& t) override;
  void SetChangeValue(Core& t) override;
  void EvaluateAndApply(const VectorOptions& options, Core& t, bool is_relative, const TweenGetter<V>& getter,
                        const TweenSetter<V>& setter, float elapsed, const V& start_value, const V& change_value,
                        float duration, bool is_inverse) override;
};

}  // namespace Tweening
