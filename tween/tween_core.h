// TweenCore<T1, T2, TPlugOptions>: the tween of one value (a Tweener with start, end and change values).
//
// T1 is the property's type, T2 the stored value type, TPlugOptions the plugin's options. Four kinds exist:
//
//   FloatTweener       float / float / FloatOptions
//   Vector2Tweener     Vector2 / Vector2 / VectorOptions
//   Vector3Tweener     Vector3 / Vector3 / VectorOptions
//   QuaternionTweener  Quaternion / Vector3 (euler degrees) / QuaternionOptions
//
// Tweens are made by `TweenManager::To` (registered, playing); `Init` is its last step. Start-up takes the
// start value through `Getter` (unless `has_manually_set_value`), makes a relative end absolute, and computes
// the change; every application writes through `Setter`.
//
// A target that is missing or destroyed is never read or written: start-up and SetFrom skip the getter and
// setter then, and ApplyTween asks for the kill.
#pragma once

#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "tween/plug_options.h"
#include "tween/tween.h"
#include "tween/tween_plugin.h"

namespace Tweening {

template <typename T1, typename T2, typename TPlugOptions>
class TweenCore final : public Tweener {
 public:
  using Plugin = TweenPlugin<T1, T2, TPlugOptions>;

  TweenCore();

  Plugin* tween_plugin_ = nullptr;  // shared, stateless, lives for the whole run
  T2 start_value_{};
  T2 change_value_{};  // what the plugin adds to the start value over the whole tween
  T2 end_value_{};
  TPlugOptions plug_options_{};
  TweenSetter<T1> Setter;
  TweenGetter<T1> Getter;

  // Stores getter, setter, end value and duration; takes `plugin` or the kind's default plugin; sets the
  // ease Linear, loop type Restart, auto-kill and playing.
  void Init(TweenGetter<T1> getter, TweenSetter<T1> setter, const T2& end_value, float duration,
            Plugin* plugin = nullptr);

  void Reset() override;
  void Startup() override;
  float UpdateDelay(float delta_time) override;
  bool ApplyTween(float pre_position, int32_t pre_completed_loops, int32_t completed_steps, bool is_inverse) override;
  Tweener* SetFrom(bool is_relative) override;
};

using FloatTweener = TweenCore<float, float, FloatOptions>;
using Vector2Tweener = TweenCore<engine::Vector2, engine::Vector2, VectorOptions>;
using Vector3Tweener = TweenCore<engine::Vector3, engine::Vector3, VectorOptions>;
using QuaternionTweener = TweenCore<engine::Quaternion, engine::Vector3, QuaternionOptions>;

extern template class TweenCore<float, float, FloatOptions>;
extern template class TweenCore<engine::Vector2, engine::Vector2, VectorOptions>;
extern template class TweenCore<engine::Vector3, engine::Vector3, VectorOptions>;
extern template class TweenCore<engine::Quaternion, engine::Vector3, QuaternionOptions>;

}  // namespace Tweening
