/*
 * Implements the typed part of a tween: it holds the getter, setter and values, and leaves the
 * arithmetic on them to a plugin. Init must supply the accessors and plugin before Startup,
 * SetFrom or ApplyTween can run. Startup then fixes the start and change values, and ApplyTween
 * hands them to the plugin for each new position.
 */
#include "tween/tween_core.h"

#include "engine/math/mathf.h"
#include "tween/float_plugin.h"
#include "tween/quaternion_plugin.h"
#include "tween/tween_plugin_manager.h"
#include "tween/vector2_plugin.h"
#include "tween/vector3_plugin.h"

namespace Tweening {
namespace {

// Names the concrete plugin class of each tween type, which ApplyTween needs for its direct call.
// There is no general definition, so a type without a specialization does not compile there.
template <class Core>
struct DefaultPluginOf;
template <>
struct DefaultPluginOf<FloatTweener> {
  using type = FloatPlugin;
};
template <>
struct DefaultPluginOf<Vector2Tweener> {
  using type = Vector2Plugin;
};
template <>
struct DefaultPluginOf<Vector3Tweener> {
  using type = Vector3Plugin;
};
template <>
struct DefaultPluginOf<QuaternionTweener> {
  using type = QuaternionPlugin;
};

}  // namespace

template <typename T1, typename T2, typename O>
TweenCore<T1, T2, O>::TweenCore(bool second_line)
    : Tweener(kHotValues && !second_line ? 1 : 2),
      values_(MakeValues()),
      start_value_(StartSlot()),
      change_value_(ChangeSlot()),
      plug_options_(OptionsSlot()),
      Setter(SetterSlot()) {
  type1_ = &typeid(T1);
  type2_ = &typeid(T2);
  type_plug_options_ = &typeid(O);
  // Replaces only the kind bits; the loop and update type bits in the same byte were set while the
  // base class was built.
  hot()->mode_ = static_cast<uint8_t>((hot()->mode_ & ~TweenHot::kKindMask) | kValueKind);
  tween_type_ = TweenType::Tweener;
  // The base constructor could only run Tween::Reset, so the typed fields are reset here.
  TweenCore::Reset();
}

template <typename T1, typename T2, typename O>
TweenCore<T1, T2, O>::~TweenCore() {
  using SetterType = TweenSetter<T1>;
  // The setter lives in raw bytes on the hot line, so it is destroyed by hand. This runs before
  // ~Tween frees that line.
  Setter.~SetterType();
}

template <typename T1, typename T2, typename O>
void TweenCore<T1, T2, O>::Reset() {
  Tween::Reset();
  // The constructor calls Reset before Init has chosen a plugin, hence the test.
  if (tween_plugin_) tween_plugin_->Reset(*this);
  plug_options_.Reset();
  has_manually_set_value = false;
  Getter = nullptr;
  Setter = nullptr;
}

template <typename T1, typename T2, typename O>
void TweenCore<T1, T2, O>::Init(TweenGetter<T1> getter, TweenSetter<T1> setter, const T2& end_value, float duration,
                                Plugin* plugin) {
  Getter = std::move(getter);
  Setter = std::move(setter);
  end_value_ = end_value;
  duration_ = duration;
  tween_plugin_ = plugin ? plugin : TweenPluginManager::GetDefaultPlugin<T1, T2, O>();
  // Compares pointers, so passing the default plugin explicitly also counts as shared.
  const bool shared = tween_plugin_ == TweenPluginManager::GetDefaultPlugin<T1, T2, O>();
  hot()->mode_ = static_cast<uint8_t>((hot()->mode_ & ~TweenHot::kSharedPlugin) | (shared ? TweenHot::kSharedPlugin : 0));
  ease_type_ = Ease::Linear;
  loop_type_ = LoopType::Restart;
  is_auto_kill_ = true;
  is_playing_ = true;
}

// Needs a tween built with a second hot line, since hot_values() points just past the first.
template <typename T1, typename T2, typename O>
void TweenCore<T1, T2, O>::SetDirectWrite(DirectWrite<T1> write, void* object) {
  TweenHotValues* v = hot_values();
  // Stored under a neutral function type; it must be cast back to DirectWrite<T1> before being
  // called.
  v->write_ = reinterpret_cast<void (*)()>(write);
  v->object_ = object;
  hot()->mode_ |= TweenHot::kDirect;
}

template <typename T1, typename T2, typename O>
void TweenCore<T1, T2, O>::Startup() {
  is_startup_ = true;
  // A gone target is not read; the application that follows kills the tween.
  if (!has_manually_set_value && target_.IsAlive()) start_value_ = tween_plugin_->ConvertToStartValue(*this, Getter());
  // The order matters: a relative end value is an offset from the start value, and the change
  // depends on both.
  if (is_relative_) tween_plugin_->SetRelativeEndValue(*this);
  tween_plugin_->SetChangeValue(*this);
}

// With a delay of 0.5, 0.4 already elapsed and a step of 0.25, it returns 0.15. Landing exactly on
// the delay returns 0 and leaves it incomplete until the next positive step.
template <typename T1, typename T2, typename O>
float TweenCore<T1, T2, O>::UpdateDelay(float delta_time) {
  const float t = cur_delay_time_ + delta_time;
  if (t > delay_time_) {
    cur_delay_time_ = delay_time_;
    is_complete_delay_ = true;
    return t - delay_time_;
  }
  cur_delay_time_ = t;
  return 0.0f;
}

template <typename T1, typename T2, typename O>
bool TweenCore<T1, T2, O>::ApplyTween(float, int32_t, int32_t, bool is_inverse) {
  if (!target_.IsAlive()) return true;
  // In a reversed loop of duration 2, position 0.5 is evaluated at 1.5.
  const float elapsed = is_inverse ? duration_ - position_ : position_;
  // The shared default plugin is called directly (its class is final): most tweens use it, every frame.
  using Default = typename DefaultPluginOf<TweenCore>::type;
  static Plugin* const default_plugin = TweenPluginManager::GetDefaultPlugin<T1, T2, O>();
  // This match is what makes the cast to the concrete plugin class valid.
  if (tween_plugin_ == default_plugin) {
    static_cast<Default*>(tween_plugin_)
        ->Default::EvaluateAndApply(plug_options_, *this, is_relative_, Getter, Setter, elapsed, start_value_,
                                    change_value_, duration_, is_inverse);
  } else {
    tween_plugin_->EvaluateAndApply(plug_options_, *this, is_relative_, Getter, Setter, elapsed, start_value_,
                                    change_value_, duration_, is_inverse);
  }
  return false;
}

template <typename T1, typename T2, typename O>
Tweener* TweenCore<T1, T2, O>::SetFrom(bool is_relative) {
  is_from_ = true;
  if (target_.IsAlive()) tween_plugin_->SetFrom(*this, is_relative);
  // Keeps Startup from reading the getter and replacing the start value after the property has
  // jumped.
  has_manually_set_value = true;
  return this;
}

// The member definitions are in this source file, so these four instantiations are what other
// sources link against; a new value type needs a line here and a DefaultPluginOf entry.
template class TweenCore<float, float, FloatOptions>;
template class TweenCore<engine::Vector2, engine::Vector2, VectorOptions>;
template class TweenCore<engine::Vector3, engine::Vector3, VectorOptions>;
template class TweenCore<engine::Quaternion, engine::Vector3, QuaternionOptions>;

}  // namespace Tweening
