/*
 * Evaluates a colour gradient from two independent key lists, one for colour and one for alpha.
 * SetKeys sorts and caps both, and the walk in EvaluateKeys relies on that order. Times outside
 * the keys take the nearest end key.
 */
#include "engine/animation/gradient.h"

#include <algorithm>

namespace engine {
namespace {

template <typename Key>
bool SortAndCap(std::vector<Key>& keys) {
  // Stable, so keys with equal times keep the caller's order, which decides the two sides of a
  // hard step.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
  if (keys.size() <= static_cast<size_t>(Gradient::kMaxKeys)) return true;
  // Cutting after the sort drops the keys with the latest times.
  keys.resize(static_cast<size_t>(Gradient::kMaxKeys));
  return false;
}

// Shared walk over sorted keys; value(key) reads what is blended, blend(a, b, f) mixes.
template <typename Key, typename Value, typename Get, typename Blend>
Value EvaluateKeys(const std::vector<Key>& keys, float t, GradientMode mode, Value fallback, Get get,
                   Blend blend) {
  if (keys.empty()) return fallback;
  if (!(t > keys.front().time)) return get(keys.front());  // also NaN
  for (size_t i = 1; i < keys.size(); ++i) {
    const Key& k1 = keys[i];
    if (t <= k1.time) {
      // Fixed takes the key that ends the span: with keys at 0 and 1, t = 0.25 gives the key at 1.
      if (mode == GradientMode::Fixed) return get(k1);
      const Key& k0 = keys[i - 1];
      float span = k1.time - k0.time;
      if (span <= 0.0f) return get(k1);
      // With keys at 0.2 and 0.6, t = 0.3 blends by 0.25.
      return blend(get(k0), get(k1), (t - k0.time) / span);
    }
  }
  return get(keys.back());
}

}  // namespace

Gradient::Gradient()
    : color_keys_{{Color::white, 0.0f}, {Color::white, 1.0f}}, alpha_keys_{{1.0f, 0.0f}, {1.0f, 1.0f}} {}

bool Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
  bool colorsFit = SortAndCap(colorKeys);
  bool alphasFit = SortAndCap(alphaKeys);
  color_keys_ = std::move(colorKeys);
  alpha_keys_ = std::move(alphaKeys);
  // False means keys were dropped; the shortened lists are in use all the same.
  return colorsFit && alphasFit;
}

Color Gradient::Evaluate(float time) const {
  Color c = EvaluateKeys(
      color_keys_, time, mode, Color::white, [](const GradientColorKey& k) { return k.color; },
      [](Color a, Color b, float f) { return Color::LerpUnclamped(a, b, f); });
  c.a = EvaluateKeys(
      alpha_keys_, time, mode, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; },
      [](float a, float b, float f) { return a + (b - a) * f; });
  return c;
}

}  // namespace engine
