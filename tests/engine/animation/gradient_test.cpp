/*
 * Checks colour gradients, whose colour keys and alpha keys are separate lists sampled at the same
 * time. A helper builds one three-colour gradient for both the blending and the fixed mode, so
 * their results can be set side by side. Other cases cover sorting, the limit on keys and empty
 * lists.
 */
#include "engine/animation/gradient.h"

#include <gtest/gtest.h>

#include "tests/engine/math/math_expect.h"

namespace engine {
namespace {

Gradient Rgb(GradientMode mode) {
  Gradient g;
  g.SetKeys({{Color::red, 0}, {Color::green, 0.5f}, {Color::blue, 1}}, {{1, 0}, {0, 1}});
  g.mode = mode;
  return g;
}

TEST(Gradient, DefaultIsOpaqueWhite) {
  Gradient g;
  EXPECT_TRUE(Near(g.Evaluate(0.5f), Color::white));
  EXPECT_EQ(g.colorKeys().size(), 2u);
  EXPECT_EQ(g.alphaKeys().size(), 2u);
}

TEST(Gradient, BlendInterpolatesColourAndAlphaSeparately) {
  Gradient g = Rgb(GradientMode::Blend);
  struct Case {
    float t;
    Color expected;
  };
  // At 0.25 the colour is halfway from red to green, while alpha, with keys only at 0 and 1, has
  // dropped by a quarter. Times outside the keys take the nearest end.
  const Case cases[] = {
      {-1, Color(1, 0, 0, 1)},
      {0, Color(1, 0, 0, 1)},
      {0.25f, Color(0.5f, 0.5f, 0, 0.75f)},
      {0.5f, Color(0, 1, 0, 0.5f)},
      {0.75f, Color(0, 0.5f, 0.5f, 0.25f)},
      {1, Color(0, 0, 1, 0)},
      {2, Color(0, 0, 1, 0)},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(g.Evaluate(c.t), c.expected)) << "t = " << c.t;
}

TEST(Gradient, FixedTakesTheNextKey) {
  Gradient g = Rgb(GradientMode::Fixed);
  struct Case {
    float t;
    Color expected;
  };
  // At 0.25 the next colour key is green at 0.5 and the next alpha key is 0 at 1. A time exactly
  // on a key still takes that key, so blue begins only after 0.5.
  const Case cases[] = {{-1, Color(1, 0, 0, 1)},   {0, Color(1, 0, 0, 1)},     {0.25f, Color(0, 1, 0, 0)},
                        {0.5f, Color(0, 1, 0, 0)}, {0.51f, Color(0, 0, 1, 0)}, {1, Color(0, 0, 1, 0)},
                        {2, Color(0, 0, 1, 0)}};
  for (const Case& c : cases) EXPECT_TRUE(Near(g.Evaluate(c.t), c.expected)) << "t = " << c.t;
}

TEST(Gradient, KeysAreSortedAndCappedAtEight) {
  Gradient g;
  EXPECT_TRUE(g.SetKeys({{Color::blue, 1}, {Color::red, 0}}, {{0.5f, 0.3f}}));
  EXPECT_EQ(g.colorKeys()[0].time, 0.0f);
  EXPECT_TRUE(Near(g.Evaluate(0), Color(1, 0, 0, 0.5f)));  // one alpha key: that alpha everywhere
  EXPECT_TRUE(Near(g.Evaluate(1), Color(0, 0, 1, 0.5f)));

  std::vector<GradientColorKey> many;
  for (int i = 9; i >= 0; --i) many.push_back({Color(i / 10.0f, 0, 0), i / 10.0f});
  // False reports that keys were dropped, yet the call still stores the eight that fit.
  EXPECT_FALSE(g.SetKeys(many, {}));
  ASSERT_EQ(g.colorKeys().size(), 8u);
  EXPECT_FLOAT_EQ(g.colorKeys().back().time, 0.7f);  // the first eight in time order
  EXPECT_EQ(g.Evaluate(0.5f).a, 1.0f);               // no alpha keys: opaque
}

TEST(Gradient, ColourKeyAlphaIsIgnoredAndEmptyColourIsWhite) {
  Gradient g;
  // The colour key's own alpha of 0 must not show; alpha comes from the alpha list alone.
  g.SetKeys({{Color(1, 0, 0, 0), 0}}, {{0.25f, 0}});
  EXPECT_TRUE(Near(g.Evaluate(0.7f), Color(1, 0, 0, 0.25f)));
  g.SetKeys({}, {{0.5f, 0}});
  EXPECT_TRUE(Near(g.Evaluate(0.7f), Color(1, 1, 1, 0.5f)));
}

}  // namespace
}  // namespace engine
