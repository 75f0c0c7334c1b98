#pragma once
// Colour bytes as the text effects write them: each channel clamped to 0..1, times 255, truncated
// (so 2/64 gives 7, where the engine's Color32 rounds to 8). NaN gives 0.
#include <cstdint>

#include "engine/math/color.h"

namespace text_color {

inline uint8_t TruncatedByte(float f) {
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 255;
  return static_cast<uint8_t>(f * 255.0f);
}

inline engine::Color32 Truncated(const engine::Color& c) {
  return engine::Color32(TruncatedByte(c.r), TruncatedByte(c.g), TruncatedByte(c.b), TruncatedByte(c.a));
}

// Each channel (a x b) >> 8, so 255 x 255 gives 254.
inline engine::Color32 Multiply(engine::Color32 a, engine::Color32 b) {
  return engine::Color32(static_cast<uint8_t>((a.r * b.r) >> 8), static_cast<uint8_t>((a.g * b.g) >> 8),
                         static_cast<uint8_t>((a.b * b.b) >> 8), static_cast<uint8_t>((a.a * b.a) >> 8));
}

}  // namespace text_color
