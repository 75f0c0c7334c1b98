// Vector3Plugin: 3D vectors (positions, scales, euler triples).
//
// Constraint X, Y or Z animates that component only: each application reads the vector back and replaces
// just that component, so other code may move the other two meanwhile. ROT treats start and end as euler
// angles and writes the euler angles of the normalised interpolation between the two rotations.
#pragma once

#include "tween/tween_core.h"

namespace Tweening {

class Vector3Plugin final : public TweenPlugin<engine::Vector3, engine::Vector3, VectorOptions> {
 public:
  using V = engine::Vector3;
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
