/*
 * Converts colours between gamma and linear space and between RGB and HSV. The two curves run per
 * channel and pass alpha through, while the HSV pair drops alpha on the way in and returns it as
 * 1.
 */
#include "engine/math/color.h"

#include <cmath>

namespace engine {
namespace {

float GammaToLinear(float v) {
  // Negative input stays on this straight segment, so pow never gets a negative base, which would
  // give NaN.
  if (v <= 0.04045f) return v / 12.92f;
  return std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float LinearToGamma(float v) {
  if (v <= 0.0f) return 0.0f;
  if (v <= 0.0031308f) return v * 12.92f;
  return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// offset is 0, 2 or 4 for a dominant red, green or blue channel.
void HSVFromDominant(float offset, float dominant, float one, float two, float& h, float& s, float& v) {
  v = dominant;
  if (v == 0.0f) {
    h = s = 0.0f;
    return;
  }
  float small = Mathf::Min(one, two);
  float diff = v - small;
  if (diff != 0.0f) {
    s = diff / v;
    // Red 1, green 0, blue 0.5 gives 0 - 0.5 = -0.5, then -0.083 after the division by 6, wrapped
    // to about 0.917.
    h = offset + (one - two) / diff;
  } else {
    s = 0.0f;
    h = offset + (one - two);
  }
  h /= 6.0f;
  if (h < 0.0f) h += 1.0f;
}

}  // namespace

Color Color::linear() const {
  return {GammaToLinear(r), GammaToLinear(g), GammaToLinear(b), a};
}

Color Color::gamma() const {
  return {LinearToGamma(r), LinearToGamma(g), LinearToGamma(b), a};
}

void Color::RGBToHSV(Color c, float& h, float& s, float& v) {
  // Strict tests let ties fall through: cyan goes to green (hue 0.5), and greys reach red, whose
  // offset 0 gives hue 0.
  if (c.b > c.g && c.b > c.r)
    HSVFromDominant(4.0f, c.b, c.r, c.g, h, s, v);
  else if (c.g > c.r)
    HSVFromDominant(2.0f, c.g, c.b, c.r, h, s, v);
  else
    HSVFromDominant(0.0f, c.r, c.g, c.b, h, s, v);
}

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
  Color out = white;
  if (s == 0.0f) {
    out.r = out.g = out.b = v;
  } else if (v == 0.0f) {
    out.r = out.g = out.b = 0.0f;
  } else {
    // floor wraps negative hues too: -0.25 becomes 0.75, so sector 4 with f 0.5. NaN or infinity
    // becomes 0, as casting it to int is undefined.
    float hue = std::isfinite(h) ? (h - std::floor(h)) * 6.0f : 0.0f;
    int sector = static_cast<int>(std::floor(hue));
    float f = hue - static_cast<float>(sector);
    if (sector >= 6) {  // h just below a whole number rounds up to 6
      sector = 0;
      f = 0.0f;
    }
    float p = v * (1.0f - s);
    float q = v * (1.0f - s * f);
    float t = v * (1.0f - s * (1.0f - f));
    switch (sector) {
      case 0:
        out.r = v;
        out.g = t;
        out.b = p;
        break;
      case 1:
        out.r = q;
        out.g = v;
        out.b = p;
        break;
      case 2:
        out.r = p;
        out.g = v;
        out.b = t;
        break;
      case 3:
        out.r = p;
        out.g = q;
        out.b = v;
        break;
      case 4:
        out.r = t;
        out.g = p;
        out.b = v;
        break;
      default:
        out.r = v;
        out.g = p;
        out.b = q;
        break;
    }
  }
  if (!hdr) {
    out.r = Mathf::Clamp01(out.r);
    out.g = Mathf::Clamp01(out.g);
    out.b = Mathf::Clamp01(out.b);
  }
  return out;
}

}  // namespace engine
