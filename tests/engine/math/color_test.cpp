/*
 * Checks float colours against their byte, HSV and linear forms, and the arithmetic and blending
 * on them. Conversions are tested both ways where they can be undone, with tolerances for float
 * results and exact equality for bytes. The two routes to bytes round differently: converting a
 * Color rounds to nearest, while Color32::Lerp drops the fraction.
 */
#include "engine/math/color.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/engine/math/math_expect.h"

namespace engine {
namespace {

TEST(Color, ToColor32ClampsScalesAndRounds) {
  struct Case {
    float in;
    uint8_t expected;
  };
  // Values are clamped to 0..1, scaled by 255 and rounded: 0.25 gives 63.75, so 64, and 0.998
  // gives 254.49, so 254. NaN must come out as 0.
  const Case cases[] = {{0.0f, 0},
                        {1.0f, 255},
                        {0.5f, 128},  // 127.5: halves to even
                        {0.25f, 64},
                        {0.75f, 191},
                        {0.998f, 254},
                        {0.999f, 255},
                        {1.2f, 255},
                        {-0.1f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    Color32 c32 = Color(c.in, c.in, c.in, c.in);
    EXPECT_EQ(c32.r, c.expected) << c.in;
    EXPECT_EQ(c32.a, c.expected) << c.in;
  }
  Color32 mixed = Color(1.0f, 0.0f, 0.5f, 0.2f);
  EXPECT_EQ(mixed, Color32(255, 0, 128, 51));
}

TEST(Color, Color32RoundTripsEveryByte) {
  for (int b = 0; b < 256; ++b) {
    // Green runs against red and blue, so a swap of green with either would show.
    Color32 in(static_cast<uint8_t>(b), static_cast<uint8_t>(255 - b), static_cast<uint8_t>(b), 255);
    Color c = in;
    ASSERT_EQ(Color32(c), in) << b;
  }
  Color c = Color32(128, 255, 0, 51);
  EXPECT_TRUE(Near(c, Color(128 / 255.0f, 1, 0, 0.2f), 1e-7f));
}

TEST(Color, HsvConversions) {
  struct Case {
    Color rgb;
    float h, s, v;
  };
  // Hue is a fraction of a full turn, and greys take hue 0. For (0.2, 0.4, 0.4) the saturation is
  // (0.4 - 0.2) / 0.4 = 0.5.
  const Case cases[] = {
      {Color::red, 0, 1, 1},
      {Color::green, 1.0f / 3, 1, 1},
      {Color::blue, 2.0f / 3, 1, 1},
      {Color::white, 0, 0, 1},
      {Color::black, 0, 0, 0},
      {Color(0.5f, 0.5f, 0.5f), 0, 0, 0.5f},
      {Color(1, 0.5f, 0), 1.0f / 12, 1, 1},
      {Color(1, 0, 1), 5.0f / 6, 1, 1},
      {Color(0.2f, 0.4f, 0.4f), 0.5f, 0.5f, 0.4f},
  };
  for (const Case& c : cases) {
    float h, s, v;
    Color::RGBToHSV(c.rgb, h, s, v);
    EXPECT_NEAR(h, c.h, 1e-6f) << c.rgb;
    EXPECT_NEAR(s, c.s, 1e-6f) << c.rgb;
    EXPECT_NEAR(v, c.v, 1e-6f) << c.rgb;
    EXPECT_TRUE(Near(Color::HSVToRGB(c.h, c.s, c.v), Color(c.rgb.r, c.rgb.g, c.rgb.b, 1), 1e-5f)) << c.rgb;
  }
  EXPECT_TRUE(Near(Color::HSVToRGB(1.0f / 6, 1, 1), Color(1, 1, 0)));
  EXPECT_TRUE(Near(Color::HSVToRGB(1.5f, 1, 1), Color::cyan));  // hue wraps
  // The last argument decides whether a value above 1 is kept or clamped to white.
  EXPECT_TRUE(Near(Color::HSVToRGB(0, 0, 2, true), Color(2, 2, 2)));
  EXPECT_TRUE(Near(Color::HSVToRGB(0, 0, 2, false), Color::white));
  // A hue just below 1 must land on red, not run past the last sixth of the wheel.
  EXPECT_TRUE(Near(Color::HSVToRGB(0.99999994f, 1, 1), Color::red, 1e-5f));
}

TEST(Color, GammaAndLinear) {
  EXPECT_TRUE(Near(Color(0.5f, 0, 1, 0.5f).linear(), Color(0.2140411f, 0, 1, 0.5f), 1e-6f));
  EXPECT_TRUE(Near(Color(0.2140411f, 0, 1, 0.5f).gamma(), Color(0.5f, 0, 1, 0.5f), 1e-5f));
  // 0.02 lies on the straight part of the sRGB curve, which divides by 12.92.
  EXPECT_TRUE(
      Near(Color(0.02f, 0.02f, 0.02f).linear(), Color(0.02f / 12.92f, 0.02f / 12.92f, 0.02f / 12.92f)));
}

TEST(Color, ArithmeticLerpAndGrayscale) {
  EXPECT_FLOAT_EQ(Color::white.grayscale(), 1.0f);
  EXPECT_FLOAT_EQ(Color::red.grayscale(), 0.299f);
  EXPECT_TRUE(Near(Color::Lerp(Color::black, Color::white, 0.25f), Color(0.25f, 0.25f, 0.25f, 1)));
  EXPECT_TRUE(Near(Color::Lerp(Color::black, Color::white, 3.0f), Color::white));
  EXPECT_TRUE(Near(Color::LerpUnclamped(Color::clear, Color::white, 2.0f), Color(2, 2, 2, 2)));
  EXPECT_TRUE(Near(Color(1, 0.5f, 0.2f, 1) * Color(0.5f, 0.5f, 1, 0.5f), Color(0.5f, 0.25f, 0.2f, 0.5f)));
  EXPECT_TRUE(Near(Color::white * 0.5f, Color(0.5f, 0.5f, 0.5f, 0.5f)));
  // Equality is approximate: a difference of about 1e-6 still counts as equal.
  EXPECT_TRUE(Color(1, 0, 0) == Color(1.000001f, 0, 0));
  EXPECT_EQ(Color(0.2f, 0.3f, 0.1f).a, 1.0f);
  EXPECT_TRUE(Color::yellow.Equals(Color(1, 0.92156863f, 0.015686275f, 1)));
  EXPECT_FLOAT_EQ(Color(0.2f, 0.9f, 0.4f).maxColorComponent(), 0.9f);
}

TEST(Color32, LerpTruncatesLikeAByteCast) {
  Color32 a(0, 0, 0, 0), b(255, 100, 10, 255);
  // 255 * 0.5 is 127.5 and becomes 127 here, where converting Color(0.5f) gives 128.
  EXPECT_EQ(Color32::Lerp(a, b, 0.5f), Color32(127, 50, 5, 127));
  EXPECT_EQ(Color32::Lerp(a, b, 2.0f), b);
}

}  // namespace
}  // namespace engine
