// Eases: the map from a tween's elapsed time to its progress factor.
//
// A tween asks `EaseManager::Evaluate` for the factor of its ease at its elapsed time; the value plugin
// then writes start + change × factor. The factor is 0 at the start and 1 at the end; the back and
// elastic eases leave 0..1 in between. Evaluation is pure arithmetic: no allocation, no state.
//
//   float f = Tweening::EaseManager::Evaluate(Tweening::Ease::OutQuad, 0.25f, 1.0f, 1.70158f, 0.0f, {});
//
// Bad input: a duration of 0 or less yields 1 (the end value) for every built-in ease instead of the
// 0/0 the formulas would give, so a zero-length tween lands on its end value and never writes a NaN.
// An ease value outside 1..31 behaves as `Linear`; `CustomEase` without a function also behaves as
// `Linear`. A custom ease is not called for a duration of 0 or less either: the factor is 1, as for the others.
#pragma once

#include <cstdint>
#include <functional>

namespace Tweening {

enum class Ease : int32_t {
  Linear = 0,
  InSine = 1,
  OutSine = 2,
  InOutSine = 3,
  InQuad = 4,
  OutQuad = 5,
  InOutQuad = 6,
  InCubic = 7,
  OutCubic = 8,
  InOutCubic = 9,
  InQuart = 10,
  OutQuart = 11,
  InOutQuart = 12,
  InQuint = 13,
  OutQuint = 14,
  InOutQuint = 15,
  InExpo = 16,
  OutExpo = 17,
  InOutExpo = 18,
  InCirc = 19,
  OutCirc = 20,
  InOutCirc = 21,
  InElastic = 22,
  OutElastic = 23,
  InOutElastic = 24,
  InBack = 25,
  OutBack = 26,
  InOutBack = 27,
  InBounce = 28,
  OutBounce = 29,
  InOutBounce = 30,
  CustomEase = 31,
};

// The custom ease: (time, duration, overshoot_or_amplitude, period) -> factor.
using EaseFunction = std::function<float(float, float, float, float)>;

class EaseManager {
 public:
  static constexpr float half_pi_ = 1.5707964f;
  static constexpr float two_pi_ = 6.2831855f;

  // The progress factor of `easeType` after `time` of `duration` seconds. `overshoot_or_amplitude` is
  // the back overshoot and the elastic amplitude; `period` the elastic period (0 picks duration × 0.3,
  // or × 0.45 for InOutElastic). `custom_ease` is called for `CustomEase` only.
  static float Evaluate(Ease easeType, float time, float duration, float overshoot_or_amplitude, float period,
                        const EaseFunction& custom_ease) {
    return Evaluate(easeType, time, duration, &overshoot_or_amplitude, &period, &custom_ease);
  }

  // The same, reading the ease parameters through pointers only when the ease uses them (the tween plugins
  // use this form, so a running tween's rarely needed fields stay out of the cache).
  static float Evaluate(Ease easeType, float time, float duration, const float* overshoot_or_amplitude,
                        const float* period, const EaseFunction* custom_ease);

  // Evaluate for a built-in ease (not CustomEase) and a duration above 0, which the caller has checked; the
  // parameters are read only by the back and elastic eases (nullptr is fine for the others).
  static float EvaluateBuiltIn(Ease easeType, float time, float duration, const float* overshoot_or_amplitude,
                               const float* period);

  // The bounce eases on their own (also used by the button press feedback).
  static float InBounce(float time, float duration);
  static float OutBounce(float time, float duration);
  static float InOutBounce(float time, float duration);
};

}  // namespace Tweening
