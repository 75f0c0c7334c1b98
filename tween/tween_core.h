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

#include <new>
#include <type_traits>

#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "tween/plug_options.h"
#include "tween/tween.h"
#include "tween/tween_plugin.h"

namespace Tweening {

template <typename T1, typename T2, typename TPlugOptions>
class TweenCore final : public Tweener {
  // A float tween keeps its start, change and options on its TweenHot line, the other kinds on their second
  // line (see tween.h).
  static constexpr bool kHotValues =
      std::is_same_v<T1, float> && std::is_same_v<T2, float> && std::is_same_v<TPlugOptions, FloatOptions>;
  using Values = TweenValues<T2, TPlugOptions>;
  static_assert(sizeof(Values) <= sizeof(TweenHotValues::values_));

 public:
  using Plugin = TweenPlugin<T1, T2, TPlugOptions>;

  // `second_line`: a float tween that will get a direct writer (the shortcuts) takes a second hot line.
  explicit TweenCore(bool second_line = false);
  ~TweenCore() override;

  Plugin* tween_plugin_ = nullptr;  // shared, stateless, lives for the whole run; set by Init

 private:
  Values* const values_;  // on the second hot line; nullptr for float tweens

 public:
  T2& start_value_;
  T2& change_value_;  // what the plugin adds to the start value over the whole tween
  TPlugOptions& plug_options_;
  TweenSetter<T1>& Setter;
  T2 end_value_{};
  TweenGetter<T1> Getter;

  // Stores getter, setter, end value and duration; takes `plugin` or the kind's default plugin; sets the
  // ease Linear, loop type Restart, auto-kill and playing.
  void Init(TweenGetter<T1> getter, TweenSetter<T1> setter, const T2& end_value, float duration,
            Plugin* plugin = nullptr);
  // A shortcut's setter without the alive check, for the pass to call once it has seen the bound object alive
  // since the last destruction. Needs the second hot line.
  void SetDirectWrite(DirectWrite<T1> write, void* object);

  void Reset() override;
  void Startup() override;
  float UpdateDelay(float delta_time) override;
  bool ApplyTween(float pre_position, int32_t pre_completed_loops, int32_t completed_steps, bool is_inverse) override;
  Tweener* SetFrom(bool is_relative) override;

  // The kind tag of this instance (see TweenHot::mode_).
  static constexpr uint8_t kValueKind = std::is_same_v<T1, float>                ? 1
                                        : std::is_same_v<T1, engine::Vector2>    ? 2
                                        : std::is_same_v<T1, engine::Vector3>    ? 3
                                        : std::is_same_v<T1, engine::Quaternion> ? 4
                                                                                 : 0;

 private:
  static_assert(sizeof(TweenSetter<T1>) == sizeof(TweenHot::setter_));
  Values* MakeValues() {
    if constexpr (kHotValues) {
      return nullptr;
    } else {
      return ::new (static_cast<void*>(hot_values()->values_)) Values();
    }
  }
  T2& StartSlot() {
    if constexpr (kHotValues) {
      return hot()->float_start_;
    } else {
      return values_->start;
    }
  }
  T2& ChangeSlot() {
    if constexpr (kHotValues) {
      return hot()->float_change_;
    } else {
      return values_->change;
    }
  }
  TPlugOptions& OptionsSlot() {
    if constexpr (kHotValues) {
      return hot()->float_options_;
    } else {
      return values_->options;
    }
  }
  TweenSetter<T1>& SetterSlot() { return *::new (static_cast<void*>(hot()->setter_)) TweenSetter<T1>(); }
};

using FloatTweener = TweenCore<float, float, FloatOptions>;
using Vector2Tweener = TweenCore<engine::Vector2, engine::Vector2, VectorOptions>;
using Vector3Tweener = TweenCore<engine::Vector3, engine::Vector3, VectorOptions>;
using QuaternionTweener = TweenCore<engine::Quaternion, engine::Vector3, QuaternionOptions>;

// Float tweens with the shared float plugin are the bulk of a frame's work: the plugin's evaluation is written
// out here (the same arithmetic as FloatPlugin::EvaluateAndApply), inline, to spare two calls per tween.
namespace detail {
TweenPlugin<float, float, FloatOptions>* DefaultFloatPlugin();
}

template <>
[[gnu::always_inline]] inline bool TweenCore<float, float, FloatOptions>::ApplyTween(float, int32_t, int32_t, bool is_inverse) {
  if (!target_.IsAlive()) return true;
  const float elapsed = is_inverse ? duration_ - position_ : position_;
  static Plugin* const default_plugin = detail::DefaultFloatPlugin();
  if (tween_plugin_ != default_plugin) {
    tween_plugin_->EvaluateAndApply(plug_options_, *this, is_relative_, Getter, Setter, elapsed, start_value_,
                                    change_value_, duration_, is_inverse);
    return false;
  }
  const float factor =
      EaseManager::Evaluate(ease_type_, elapsed, duration_, &ease_overshoot_or_amplitude_, &ease_period_, &custom_ease_);
  const float v = start_value_ + change_value_ * factor;
  Setter(plug_options_.snapping ? engine::Mathf::Round(v) : v);
  return false;
}

extern template class TweenCore<float, float, FloatOptions>;
extern template class TweenCore<engine::Vector2, engine::Vector2, VectorOptions>;
extern template class TweenCore<engine::Vector3, engine::Vector3, VectorOptions>;
extern template class TweenCore<engine::Quaternion, engine::Vector3, QuaternionOptions>;

}  // namespace Tweening
