// QuaternionPlugin: rotations, stored as euler angles in degrees.
//
// The rotate mode decides the way round: Fast takes the shortest turn per axis (350° to 10° turns +20°),
// FastBeyond360 turns the full difference (-340° there), WorldAxisAdd and LocalAxisAdd add the end angles
// as a turn about the world or the local axes.
#pragma once

#include "tween/tween_core.h"

namespace Tweening {

class QuaternionPlugin final : public TweenPlugin<engine::Quaternion, engine::Vector3, QuaternionOptions> {
 public:
  using Q = engine::Quaternion;
  using V = engine::Vector3;
  void Reset(Core& t) override;
  void SetFrom(Core& t, bool is_relative) override;
  V ConvertToStartValue(Core& t, const Q& value) override;
  void SetRelativeEndValue(Core& t) override;
  void SetChangeValue(Core& t) override;
  void EvaluateAndApply(const QuaternionOptions& options, Core& t, bool is_relative, const TweenGetter<Q>& getter,
                        const TweenSetter<Q>& setter, float elapsed, const V& start_value, const V& change_value,
                        float duration, bool is_inverse) override;
};

}  // namespace Tweening
