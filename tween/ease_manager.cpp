#include "tween/ease_manager.h"

#include <cmath>

namespace Tweening {
namespace {

constexpr float kPi = 3.1415927f;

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

float Pow5(float v) { return v * v * v * v * v; }

// The custom and elastic eases are kept out of Evaluate: their calls would give every ease a stack frame.
[[gnu::noinline]] float CustomOrLinear(float time, float duration, float s, float period,
                                       const EaseFunction& custom_ease) {
  if (custom_ease) return custom_ease(time, duration, s, period);
  return time / duration;
}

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

}  // namespace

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
  const float x = time / duration;
  // time / (duration × 0.5) is exactly 2x: halving the divisor is exact in binary floating point.
  const float u = x * 2.0f;
  switch (easeType) {
    case Ease::InSine:
      return 1.0f - std::cos(x * half_pi_);
    case Ease::OutSine:
      return std::sin(x * half_pi_);
    case Ease::InOutSine:
      return -0.5f * (std::cos(kPi * x) - 1.0f);
    case Ease::InQuad:
      return x * x;
    case Ease::OutQuad:
      return -x * (x - 2.0f);
    case Ease::InOutQuad:
      if (u < 1.0f) return 0.5f * u * u;
      return -0.5f * ((u - 1.0f) * (u - 3.0f) - 1.0f);
    case Ease::InCubic:
      return x * x * x;
    case Ease::OutCubic: {
      const float v = x - 1.0f;
      return v * v * v + 1.0f;
    }
    case Ease::InOutCubic: {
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
      if (u < 1.0f) return 0.5f * u * u * u * u;
      const float v = u - 2.0f;
      return -0.5f * (v * v * v * v - 2.0f);
    }
    case Ease::InQuint:
      return Pow5(x);
    case Ease::OutQuint:
      return Pow5(x - 1.0f) + 1.0f;
    case Ease::InOutQuint:
      if (u < 1.0f) return 0.5f * Pow5(u);
      return 0.5f * (Pow5(u - 2.0f) + 2.0f);
    case Ease::InExpo:
      if (time == 0.0f) return 0.0f;
      return std::exp2(10.0f * (x - 1.0f));
    case Ease::OutExpo:
      if (time == duration) return 1.0f;
      return 1.0f - std::exp2(-10.0f * x);
    case Ease::InOutExpo:
      if (time == 0.0f) return 0.0f;
      if (time == duration) return 1.0f;
      if (u < 1.0f) return 0.5f * std::exp2(10.0f * (u - 1.0f));
      return 0.5f * (2.0f - std::exp2(-10.0f * (u - 1.0f)));
    case Ease::InCirc:
      return -(std::sqrt(1.0f - x * x) - 1.0f);
    case Ease::OutCirc: {
      const float v = x - 1.0f;
      return std::sqrt(1.0f - v * v);
    }
    case Ease::InOutCirc: {
      if (u < 1.0f) return -0.5f * (std::sqrt(1.0f - u * u) - 1.0f);
      const float v = u - 2.0f;
      return 0.5f * (std::sqrt(1.0f - v * v) + 1.0f);
    }
    case Ease::InElastic:
      return Tweening::InElastic(time, duration, *overshoot_or_amplitude, *period_in);
    case Ease::OutElastic:
      return Tweening::OutElastic(time, duration, *overshoot_or_amplitude, *period_in);
    case Ease::InOutElastic:
      return Tweening::InOutElastic(time, duration, *overshoot_or_amplitude, *period_in);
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
      const float s2 = *overshoot_or_amplitude * 1.525f;
      if (u < 1.0f) return 0.5f * (u * u * ((s2 + 1.0f) * u - s2));
      const float v = u - 2.0f;
      return 0.5f * (v * v * ((s2 + 1.0f) * v + s2) + 2.0f);
    }
    case Ease::InBounce:
      return InBounce(time, duration);
    case Ease::OutBounce:
      return OutBounce(time, duration);
    case Ease::InOutBounce:
      return InOutBounce(time, duration);
    case Ease::Linear:
    case Ease::CustomEase:
    default:
      return x;
  }
}

}  // namespace Tweening
