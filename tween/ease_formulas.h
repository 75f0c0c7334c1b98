// Private: the built-in ease formulas, inline, for EaseManager and for the tween update pass, which evaluates
// them without a call (a call there makes the pass keep its state on the stack for every tween).
#pragma once

#include <cmath>

#include "tween/ease_manager.h"

namespace Tweening::detail {

constexpr float kPi = 3.1415927f;

inline float Pow5(float v) { return v * v * v * v * v; }

// Out of line: rarely used, and their calls would give every ease a stack frame.
float InElastic(float time, float duration, float s, float period);
float OutElastic(float time, float duration, float s, float period);
float InOutElastic(float time, float duration, float s, float period);

// EaseManager::EvaluateBuiltIn (see ease_manager.h): a built-in ease, a duration above 0. `kInRange`: the caller
// guarantees an ease of 0..31, so that the dispatch needs no range check.
template <bool kInRange = false>
[[gnu::always_inline]] inline float EaseBuiltIn(Ease easeType, float time, float duration,
                                                const float* overshoot_or_amplitude, const float* period_in) {
  const float x = time / duration;
  // The in-out eases use u = time / (duration × 0.5), which is exactly 2x: halving the divisor is exact in
  // binary floating point. Each of them computes it, so that the other eases skip it.
  switch (easeType) {
    case Ease::InSine:
      return 1.0f - std::cos(x * EaseManager::half_pi_);
    case Ease::OutSine:
      return std::sin(x * EaseManager::half_pi_);
    case Ease::InOutSine:
      return -0.5f * (std::cos(kPi * x) - 1.0f);
    case Ease::InQuad:
      return x * x;
    case Ease::OutQuad:
      return -x * (x - 2.0f);
    case Ease::InOutQuad: {
      const float u = x * 2.0f;
      if (u < 1.0f) return 0.5f * u * u;
      return -0.5f * ((u - 1.0f) * (u - 3.0f) - 1.0f);
    }
    case Ease::InCubic:
      return x * x * x;
    case Ease::OutCubic: {
      const float v = x - 1.0f;
      return v * v * v + 1.0f;
    }
    case Ease::InOutCubic: {
      const float u = x * 2.0f;
      if (u < 1.0f) return 0.5f * u * u * u;
      const float v = u - 2.0f;
      return 0.5f * (v * v * v + 2.0f);
    }
    case Ease::InQuart:
      return x * x * x * x;
    case Ease::OutQuart: {
      const float v = x - 1.0f;
      return -(v * v * v * v - 1.0f);
    }
    case Ease::InOutQuart: {
      const float u = x * 2.0f;
      if (u < 1.0f) return 0.5f * u * u * u * u;
      const float v = u - 2.0f;
      return -0.5f * (v * v * v * v - 2.0f);
    }
    case Ease::InQuint:
      return Pow5(x);
    case Ease::OutQuint:
      return Pow5(x - 1.0f) + 1.0f;
    case Ease::InOutQuint: {
      const float u = x * 2.0f;
      if (u < 1.0f) return 0.5f * Pow5(u);
      return 0.5f * (Pow5(u - 2.0f) + 2.0f);
    }
    case Ease::InExpo:
      if (time == 0.0f) return 0.0f;
      return std::exp2(10.0f * (x - 1.0f));
    case Ease::OutExpo:
      if (time == duration) return 1.0f;
      return 1.0f - std::exp2(-10.0f * x);
    case Ease::InOutExpo: {
      const float u = x * 2.0f;
      if (time == 0.0f) return 0.0f;
      if (time == duration) return 1.0f;
      if (u < 1.0f) return 0.5f * std::exp2(10.0f * (u - 1.0f));
      return 0.5f * (2.0f - std::exp2(-10.0f * (u - 1.0f)));
    }
    case Ease::InCirc:
      return -(std::sqrt(1.0f - x * x) - 1.0f);
    case Ease::OutCirc: {
      const float v = x - 1.0f;
      return std::sqrt(1.0f - v * v);
    }
    case Ease::InOutCirc: {
      const float u = x * 2.0f;
      if (u < 1.0f) return -0.5f * (std::sqrt(1.0f - u * u) - 1.0f);
      const float v = u - 2.0f;
      return 0.5f * (std::sqrt(1.0f - v * v) + 1.0f);
    }
    case Ease::InElastic:
      return detail::InElastic(time, duration, *overshoot_or_amplitude, *period_in);
    case Ease::OutElastic:
      return detail::OutElastic(time, duration, *overshoot_or_amplitude, *period_in);
    case Ease::InOutElastic:
      return detail::InOutElastic(time, duration, *overshoot_or_amplitude, *period_in);
    case Ease::InBack: {
      const float s = *overshoot_or_amplitude;
      return x * x * ((s + 1.0f) * x - s);
    }
    case Ease::OutBack: {
      const float s = *overshoot_or_amplitude;
      const float v = x - 1.0f;
      return v * v * ((s + 1.0f) * v + s) + 1.0f;
    }
    case Ease::InOutBack: {
      const float u = x * 2.0f;
      const float s2 = *overshoot_or_amplitude * 1.525f;
      if (u < 1.0f) return 0.5f * (u * u * ((s2 + 1.0f) * u - s2));
      const float v = u - 2.0f;
      return 0.5f * (v * v * ((s2 + 1.0f) * v + s2) + 2.0f);
    }
    case Ease::InBounce:
      return EaseManager::InBounce(time, duration);
    case Ease::OutBounce:
      return EaseManager::OutBounce(time, duration);
    case Ease::InOutBounce:
      return EaseManager::InOutBounce(time, duration);
    case Ease::Linear:
    case Ease::CustomEase:
      return x;
    default:
      if constexpr (kInRange) __builtin_unreachable();
      return x;
  }
}

}  // namespace Tweening::detail
