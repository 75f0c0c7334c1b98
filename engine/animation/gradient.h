#pragma once
// Gradient: a colour as a function of t in [0, 1], from up to eight colour keys (rgb) and up
// to eight alpha keys, as designers author for colour animations and vertex colouring.
//
// Rules (the behaviour game programmers know):
//   - Colour and alpha are evaluated separately from their own keys; the colour keys' alpha is
//     ignored.
//   - Keys are kept sorted by time (stable for equal times).
//   - Blend: before the first key the first key's value, after the last key the last one's,
//     in between a linear blend of the two keys around t (at a key: that key's value).
//   - Fixed: the value of the first key whose time is >= t (so each key's colour fills the span
//     from the previous key up to and including its own time); past the last key the last one's.
//   - A new Gradient has white at 0 and 1 and alpha 1 at 0 and 1. With no colour keys the colour
//     is white; with no alpha keys alpha is 1.
//   - SetKeys with more than eight keys of a kind keeps the first eight in time order and
//     returns false.
// Cost: Evaluate walks at most eight keys of each kind; nothing allocates after SetKeys.

#include <vector>

#include "engine/math/color.h"

namespace engine {

struct GradientColorKey {
  Color color;
  float time = 0.0f;

  GradientColorKey() = default;
  GradientColorKey(Color color_, float time_) : color(color_), time(time_) {}
};

struct GradientAlphaKey {
  float alpha = 1.0f;
  float time = 0.0f;

  GradientAlphaKey() = default;
  GradientAlphaKey(float alpha_, float time_) : alpha(alpha_), time(time_) {}
};

enum class GradientMode : int { Blend = 0, Fixed = 1 };

class Gradient {
 public:
  static constexpr int kMaxKeys = 8;

  Gradient();

  Color Evaluate(float time) const;
  // Returns false when a list had more than kMaxKeys keys (the extra ones were dropped).
  bool SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  const std::vector<GradientColorKey>& colorKeys() const { return color_keys_; }
  const std::vector<GradientAlphaKey>& alphaKeys() const { return alpha_keys_; }
  bool SetColorKeys(std::vector<GradientColorKey> keys) { return SetKeys(std::move(keys), alpha_keys_); }
  bool SetAlphaKeys(std::vector<GradientAlphaKey> keys) { return SetKeys(color_keys_, std::move(keys)); }

  GradientMode mode = GradientMode::Blend;

 private:
  std::vector<GradientColorKey> color_keys_;
  std::vector<GradientAlphaKey> alpha_keys_;
};

}  // namespace engine
