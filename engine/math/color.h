#pragma once
// Color (four floats, usually 0..1, not clamped) and Color32 (four bytes).
//
// Rules:
//   - Color(r, g, b) is opaque (a = 1). Arithmetic works per channel, alpha included.
//   - == is "close enough" like Vector4: squared difference below 1e-10.
//   - Lerp clamps t; LerpUnclamped does not.
//   - grayscale = 0.299 r + 0.587 g + 0.114 b.
//   - Color -> Color32 clamps each channel to [0, 1], scales by 255 and rounds halves to even
//     (0.5 * 255 = 127.5 -> 128, 0.25 * 255 = 63.75 -> 64); Color32 -> Color divides by 255.
//   - linear / gamma use the exact sRGB transfer curve per colour channel; alpha is unchanged.
//   - RGBToHSV gives h, s, v in [0, 1] (h = 0 for greys); HSVToRGB takes h modulo 1 and, with
//     hdr false, clamps the result to [0, 1].
// Plain values; nothing allocates or throws.

#include <cstdint>

#include "engine/math/mathf.h"
#include "engine/math/vector4.h"

namespace engine {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_), a(1.0f) {}
  constexpr explicit Color(Vector4 v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
  constexpr explicit operator Vector4() const { return {r, g, b, a}; }

  static const Color red, green, blue, white, black, yellow, cyan, magenta, gray, grey, clear;

  // 0..3 are r..a; anything else is a (no bounds failure).
  float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
  float operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

  float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
  float maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }
  // Gamma-space colour to linear space.
  Color linear() const;
  // Linear-space colour to gamma space.
  Color gamma() const;
  bool Equals(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

  static Color LerpUnclamped(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  static Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
  static void RGBToHSV(Color rgb, float& h, float& s, float& v);
  static Color HSVToRGB(float h, float s, float v, bool hdr = true);
};

inline constexpr Color Color::red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::yellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
inline constexpr Color Color::cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::magenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::clear{0.0f, 0.0f, 0.0f, 0.0f};

inline Color operator+(Color x, Color y) {
  return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
inline Color operator-(Color x, Color y) {
  return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
}
inline Color operator*(Color x, Color y) {
  return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}
inline Color operator*(Color x, float d) {
  return {x.r * d, x.g * d, x.b * d, x.a * d};
}
inline Color operator*(float d, Color x) {
  return {x.r * d, x.g * d, x.b * d, x.a * d};
}
inline Color operator/(Color x, float d) {
  return {x.r / d, x.g / d, x.b / d, x.a / d};
}
inline Color& operator+=(Color& x, Color y) {
  return x = x + y;
}
inline Color& operator-=(Color& x, Color y) {
  return x = x - y;
}
inline Color& operator*=(Color& x, Color y) {
  return x = x * y;
}
inline Color& operator*=(Color& x, float d) {
  return x = x * d;
}
inline bool operator==(Color x, Color y) {
  return static_cast<Vector4>(x) == static_cast<Vector4>(y);
}
inline bool operator!=(Color x, Color y) {
  return !(x == y);
}

struct Color32 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  constexpr Color32() = default;
  constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
  // Clamped, scaled by 255, halves rounded to even.
  Color32(Color c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}
  operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

  uint8_t& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
  uint8_t operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

  static Color32 LerpUnclamped(Color32 x, Color32 y, float t) {
    return {LerpByte(x.r, y.r, t), LerpByte(x.g, y.g, t), LerpByte(x.b, y.b, t), LerpByte(x.a, y.a, t)};
  }
  static Color32 Lerp(Color32 x, Color32 y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }

  // NaN gives 0.
  static uint8_t ToByte(float f) {
    float c = Mathf::Clamp01(f);
    if (!(c >= 0.0f)) c = 0.0f;
    return static_cast<uint8_t>(Mathf::Round(static_cast<double>(c * 255.0f)));
  }

 private:
  // Truncates toward zero like a byte cast of the blended value; values outside 0..255
  // (extrapolation) are clamped rather than wrapped.
  static uint8_t LerpByte(uint8_t x, uint8_t y, float t) {
    float v = x + (y - x) * t;
    return static_cast<uint8_t>(Mathf::Clamp(v, 0.0f, 255.0f));
  }
};

inline bool operator==(Color32 x, Color32 y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
inline bool operator!=(Color32 x, Color32 y) {
  return !(x == y);
}

}  // namespace engine
