#include "tween/ease_manager.h"

#include <cmath>

#include "tween/ease_formulas.h"

namespace Tweening {
namespace {

// Amplitude and phase shift of the elastic eases. An amplitude below 1 cannot reach the end value, so
// it is taken as 1 with a quarter-period shift.
struct Elastic {
  float a;
  float q;
};

Elastic ElasticShape(float s, float period) {
  if (s < 1.0f) return {1.0f, period / 4.0f};
  return {s, period / EaseManager::two_pi_ * std::asin(1.0f / s)};
}

// The custom and elastic eases are kept out of Evaluate: their calls would give every ease a stack frame.
[[gnu::noinline]] float CustomOrLinear(float time, float duration, float s, float period,
                                       const EaseFunction& custom_ease) {
  if (custom_ease) return custom_ease(time, duration, s, period);
  return time / duration;
}

}  // namespace

namespace detail {

[[gnu::noinline]] float InElastic(float time, float duration, float s, float period) {
  const float x = time / duration;
  if (time == 0.0f) return 0.0f;
  if (x == 1.0f) return 1.0f;
  const float p = period == 0.0f ? duration * 0.3f : period;
  const Elastic e = ElasticShape(s, p);
  const float v = x - 1.0f;
  return -(e.a * std::exp2(10.0f * v) * std::sin((v * duration - e.q) * EaseManager::two_pi_ / p));
}

[[gnu::noinline]] float OutElastic(float time, float duration, float s, float period) {
  const float x = time / duration;
  if (time == 0.0f) return 0.0f;
  if (x == 1.0f) return 1.0f;
  const float p = period == 0.0f ? duration * 0.3f : period;
  const Elastic e = ElasticShape(s, p);
  return e.a * std::exp2(-10.0f * x) * std::sin((x * duration - e.q) * EaseManager::two_pi_ / p) + 1.0f;
}

[[gnu::noinline]] float InOutElastic(float time, float duration, float s, float period) {
  const float u = time / duration * 2.0f;
  if (time == 0.0f) return 0.0f;
  if (u == 2.0f) return 1.0f;
  const float p = period == 0.0f ? duration * (0.3f * 1.5f) : period;
  const Elastic e = ElasticShape(s, p);
  const float v = u - 1.0f;
  const float wave = std::sin((v * duration - e.q) * EaseManager::two_pi_ / p);
  if (u < 1.0f) return -0.5f * (e.a * std::exp2(10.0f * v) * wave);
  return e.a * std::exp2(-10.0f * v) * wave * 0.5f + 1.0f;
}

}  // namespace detail

float EaseManager::OutBounce(float time, float duration) {
  if (!(duration > 0.0f)) return 1.0f;
  float y = time / duration;
  if (y < 1.0f / 2.75f) return 7.5625f * y * y;
  if (y < 2.0f / 2.75f) {
    y -= 1.5f / 2.75f;
    return 7.5625f * y * y + 0.75f;
  }
  if (y < 2.5f / 2.75f) {
    y -= 2.25f / 2.75f;
    return 7.5625f * y * y + 0.9375f;
  }
  y -= 2.625f / 2.75f;
  return 7.5625f * y * y + 0.984375f;
}

float EaseManager::InBounce(float time, float duration) { return 1.0f - OutBounce(duration - time, duration); }

float EaseManager::InOutBounce(float time, float duration) {
  if (time < duration * 0.5f) return InBounce(time * 2.0f, duration) * 0.5f;
  return OutBounce(time * 2.0f - duration, duration) * 0.5f + 0.5f;
}

float EaseManager::Evaluate(Ease easeType, float time, float duration, const float* overshoot_or_amplitude,
                            const float* period_in, const EaseFunction* custom_ease) {
  // Every formula divides by the duration; a zero-length tween is at its end (a custom ease is not asked).
  if (!(duration > 0.0f)) return 1.0f;
  if (easeType == Ease::CustomEase) {
    return CustomOrLinear(time, duration, *overshoot_or_amplitude, *period_in, *custom_ease);
  }
  return EvaluateBuiltIn(easeType, time, duration, overshoot_or_amplitude, period_in);
}

float EaseManager::EvaluateBuiltIn(Ease easeType, float time, float duration, const float* overshoot_or_amplitude,
                                   const float* period_in) {
  return detail::EaseBuiltIn(easeType, time, duration, overshoot_or_amplitude, period_in);
}

}  // namespace Tweening
