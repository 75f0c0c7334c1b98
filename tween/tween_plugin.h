// TweenPlugin: how a value kind is taken from, computed for and written to a tween's target.
//
// A plugin holds no state: one shared instance per value kind serves every tween of that kind
// (`TweenPluginManager::GetDefaultPlugin`). The tween calls it at set-up (SetFrom), start-up
// (ConvertToStartValue, SetRelativeEndValue, SetChangeValue) and on every application
// (EvaluateAndApply, which eases the elapsed time and writes start + change × factor through the
// setter). Evaluation allocates nothing. Plugins do not check the getter or setter; a tween made by the
// manager always has both.
#pragma once

#include "tween/tween_function.h"

namespace Tweening {

template <typename T>
using TweenGetter = TweenFunction<T()>;
template <typename T>
using TweenSetter = TweenFunction<void(T)>;

template <typename T1, typename T2, typename TPlugOptions>
class TweenCore;

// Marker base of every plugin.
class ITweenPlugin {
 public:
  virtual ~ITweenPlugin() = default;
};

template <typename T1, typename T2, typename TPlugOptions>
class TweenPlugin : public ITweenPlugin {
 public:
  using Core = TweenCore<T1, T2, TPlugOptions>;

  virtual void Reset(Core& t) = 0;
  // Turns `t` into a From tween and writes the from value at once.
  virtual void SetFrom(Core& t, bool is_relative) = 0;
  virtual T2 ConvertToStartValue(Core& t, const T1& value) = 0;
  virtual void SetRelativeEndValue(Core& t) = 0;
  virtual void SetChangeValue(Core& t) = 0;
  // `elapsed` already holds the yoyo inversion; the relative and inverse flags are informative only.
  virtual void EvaluateAndApply(const TPlugOptions& options, Core& t, bool is_relative, const TweenGetter<T1>& getter,
                                const TweenSetter<T1>& setter, float elapsed, const T2& start_value,
                                const T2& change_value, float duration, bool is_inverse) = 0;
};

}  // namespace Tweening
