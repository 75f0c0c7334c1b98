// Glyph pixels in a font's dynamic atlas: rasterised coverage on DejaVu Sans, the fixed font's boxes,
// UVs that map to the rects, and growth that keeps what was drawn.
#include "engine/gui/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The atlas rect the glyph's UVs point at, in pixels.
PixelRect RectOf(const Font& font, const CharacterInfo& ci) {
  const float s = static_cast<float>(font.texture()->width());
  PixelRect r;
  r.x = static_cast<int>(std::lround(ci.uvBottomLeft.x * s));
  r.y = static_cast<int>(std::lround(ci.uvBottomLeft.y * s));
  r.w = static_cast<int>(std::lround(ci.uvTopRight.x * s)) - r.x;
  r.h = static_cast<int>(std::lround(ci.uvTopRight.y * s)) - r.y;
  return r;
}

uint8_t Alpha(const Font& font, int x, int y) {
  const auto& px = font.texture()->rawData();
  return px[(size_t(y) * size_t(font.texture()->width()) + size_t(x)) * 4 + 3];
}

// The alpha values of a rect, bottom row first.
std::vector<uint8_t> Coverage(const Font& font, const PixelRect& r) {
  std::vector<uint8_t> out;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) out.push_back(Alpha(font, x, y));
  }
  return out;
}

int Sum(const std::vector<uint8_t>& v) {
  int s = 0;
  for (uint8_t a : v) s += a;
  return s;
}

class FontDejaVuAtlas : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    font = Font::FromFile(kDejaVu);
    ASSERT_TRUE(font);
  }
  CharacterInfo Info(char32_t c, int size = 32) {
    CharacterInfo ci;
    EXPECT_TRUE(font->GetCharacterInfo(c, &ci, size));
    return ci;
  }
  std::shared_ptr<Font> font;
};

TEST_F(FontDejaVuAtlas, AGlyphRectHoldsItsCoverageUprightAndASpaceHoldsNone) {
  ASSERT_TRUE(font->RequestCharactersInTexture(u"A l", 32));
  const CharacterInfo a = Info(U'A');
  const PixelRect r = RectOf(*font, a);
  EXPECT_EQ(r.w, static_cast<int>(std::ceil(a.maxX - a.minX))) << "the UVs span the glyph box";
  EXPECT_EQ(r.h, static_cast<int>(std::ceil(a.maxY - a.minY)));
  const auto cov = Coverage(*font, r);
  EXPECT_GT(Sum(cov), 0);
  EXPECT_EQ(*std::max_element(cov.begin(), cov.end()), 255);
  // Upright: the bottom row has the two feet and nothing between them, the top row only the apex.
  auto at = [&](int x, int y) { return cov[size_t(y) * size_t(r.w) + size_t(x)]; };
  EXPECT_GT(at(0, 0) + at(1, 0), 0);
  EXPECT_GT(at(r.w - 1, 0) + at(r.w - 2, 0), 0);
  EXPECT_EQ(at(r.w / 2, 0), 0);
  EXPECT_EQ(at(0, r.h - 1), 0);
  EXPECT_EQ(at(r.w - 1, r.h - 1), 0);
  EXPECT_GT(at(r.w / 2, r.h - 1) + at(r.w / 2 - 1, r.h - 1), 0);
  // A vertical stroke covers every row of its rect.
  const PixelRect l = RectOf(*font, Info(U'l'));
  const auto lc = Coverage(*font, l);
  for (int y = 0; y < l.h; ++y) {
    int row = 0;
    for (int x = 0; x < l.w; ++x) row += lc[size_t(y) * size_t(l.w) + size_t(x)];
    EXPECT_GT(row, 0) << "row " << y;
  }
  const PixelRect sp = RectOf(*font, Info(U' '));
  EXPECT_EQ(sp.w * sp.h, 0);
  // The one-pixel gaps beside and above the rect stay clear.
  for (int y = r.y; y <= r.y + r.h; ++y) EXPECT_EQ(Alpha(*font, r.x + r.w, y), 0);
  for (int x = r.x; x <= r.x + r.w; ++x) EXPECT_EQ(Alpha(*font, x, r.y + r.h), 0);
  // Every pixel outside the glyphs' rects is clear: the coverage of the whole atlas is theirs.
  EXPECT_EQ(Sum(Coverage(*font, {0, 0, font->texture()->width(), font->texture()->height()})),
            Sum(cov) + Sum(lc));
}

TEST_F(FontDejaVuAtlas, GrowingTheAtlasKeepsTheGlyphsPixels) {
  ASSERT_TRUE(font->RequestCharactersInTexture(u"Ag", 48));
  const auto a_before = Coverage(*font, RectOf(*font, Info(U'A', 48)));
  const auto g_before = Coverage(*font, RectOf(*font, Info(U'g', 48)));
  int notices = 0;
  font->textureRebuilt.Add([&](Font*) { ++notices; });
  std::u16string many;
  for (char16_t c = 0x21; c < 0x7F; ++c) many.push_back(c);
  for (char16_t c = 0xC0; c < 0x180; ++c) many.push_back(c);
  ASSERT_TRUE(font->RequestCharactersInTexture(many, 48));
  ASSERT_GE(notices, 1);
  ASSERT_GT(font->texture()->width(), 256);
  EXPECT_EQ(Coverage(*font, RectOf(*font, Info(U'A', 48))), a_before);
  EXPECT_EQ(Coverage(*font, RectOf(*font, Info(U'g', 48))), g_before);
  // A glyph placed after the growth is drawn too.
  EXPECT_GT(Sum(Coverage(*font, RectOf(*font, Info(0x17E, 48)))), 0);
}

TEST(FontFixedAtlas, FillsEachGlyphBoxAndMovesItWhenTheAtlasGrows) {
  FixedFontMetrics m;
  m.ascent_em = 0.75f;
  m.descent_em = 0.25f;
  auto font = Font::CreateFixed("Fixed", m);
  ASSERT_TRUE(font->RequestCharactersInTexture(u"a 日", 16));
  CharacterInfo a, sp, wide;
  ASSERT_TRUE(font->GetCharacterInfo(U'a', &a, 16));
  ASSERT_TRUE(font->GetCharacterInfo(U' ', &sp, 16));
  ASSERT_TRUE(font->GetCharacterInfo(U'日', &wide, 16));
  const PixelRect ra = RectOf(*font, a), rw = RectOf(*font, wide);
  EXPECT_EQ(ra.w, 8);
  EXPECT_EQ(ra.h, 16);
  EXPECT_EQ(rw.w, 16);
  const auto ca = Coverage(*font, ra);
  EXPECT_TRUE(std::all_of(ca.begin(), ca.end(), [](uint8_t v) { return v == 255; }));
  EXPECT_EQ(RectOf(*font, sp).w, 0);
  EXPECT_EQ(Sum(Coverage(*font, {0, 0, 256, 256})), 255 * (8 * 16 + 16 * 16));
  Font::SetRebuiltNoticeSuppressed(true);
  std::u16string many;
  for (char16_t c = 0x4E00; c < 0x4E00 + 400; ++c) many.push_back(c);
  ASSERT_TRUE(font->RequestCharactersInTexture(many, 20));
  Font::SetRebuiltNoticeSuppressed(false);
  ASSERT_GT(font->texture()->width(), 256);
  ASSERT_TRUE(font->GetCharacterInfo(U'a', &a, 16));
  const auto moved = Coverage(*font, RectOf(*font, a));
  EXPECT_EQ(moved, ca);
  EXPECT_EQ(font->texture()->GetPixel(RectOf(*font, a).x, RectOf(*font, a).y).a, 1.0f);
}

TEST(FontFixedAtlas, AGlyphTooLargeForTheLargestAtlasLeavesItAsItWas) {
  auto font = Font::CreateFixed("Fixed");
  ASSERT_TRUE(font->RequestCharactersInTexture(u"a", 16));
  CharacterInfo before;
  ASSERT_TRUE(font->GetCharacterInfo(U'a', &before, 16));
  const auto cov = Coverage(*font, RectOf(*font, before));
  const int width = font->texture()->width();
  // 5000 px tall: no atlas holds them; one error line for the request.
  FrameLoop loop;
  std::vector<std::string> errors;
  Application::logMessageReceived().Add([&](const std::string& text, const std::string&, LogType type) {
    if (type == LogType::Error) errors.push_back(text);
  });
  EXPECT_FALSE(font->RequestCharactersInTexture(u"bde", 5000));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("3 characters not placed"), std::string::npos) << errors[0];
  EXPECT_EQ(font->texture()->width(), width);
  CharacterInfo after;
  ASSERT_TRUE(font->GetCharacterInfo(U'a', &after, 16));
  EXPECT_EQ(after.uvTopRight, before.uvTopRight);
  EXPECT_EQ(Coverage(*font, RectOf(*font, after)), cov);
  // One that needs several doublings at once is placed.
  EXPECT_TRUE(font->RequestCharactersInTexture(u"c", 1000));
  EXPECT_GE(font->texture()->width(), 1024);
  EXPECT_EQ(Coverage(*font, RectOf(*font, [&] {
              CharacterInfo ci;
              font->GetCharacterInfo(U'a', &ci, 16);
              return ci;
            }())),
            cov);
}

// Every size keeps its own glyphs: a space's advance is half the size (the fixed font's 0.5 em), and a
// size past the largest is refused instead of answering with a smaller size's glyph.
TEST(FontFixedAtlas, EachSizeKeepsItsOwnGlyphsUpToTheLargest) {
  FrameLoop loop;
  std::vector<std::string> errors;
  Application::logMessageReceived().Add([&](const std::string& text, const std::string&, LogType type) {
    if (type == LogType::Error) errors.push_back(text);
  });
  auto font = Font::CreateFixed("Fixed");
  ASSERT_TRUE(font->RequestCharactersInTexture(u" ", 16));
  const struct {
    int size;
    bool placed;
    float advance;
  } cases[] = {
      {17, true, 8.5f},
      {Font::kMaxSize, true, 32767.5f},
      {65536 + 16, false, 0},
      {65536 * 2 + 16, false, 0},
      {0x7FFFFFFF, false, 0},
  };
  for (const auto& c : cases) {
    errors.clear();
    EXPECT_EQ(font->RequestCharactersInTexture(u" ", c.size), c.placed) << c.size;
    CharacterInfo ci;
    EXPECT_EQ(font->GetCharacterInfo(U' ', &ci, c.size), c.placed) << c.size;
    if (c.placed) {
      EXPECT_EQ(ci.size, c.size);
      EXPECT_FLOAT_EQ(ci.advance, c.advance) << c.size;
      EXPECT_TRUE(errors.empty()) << c.size;
    } else {
      ASSERT_EQ(errors.size(), 1u) << c.size;
      EXPECT_NE(errors[0].find("size " + std::to_string(c.size)), std::string::npos) << errors[0];
    }
  }
  CharacterInfo small;
  ASSERT_TRUE(font->GetCharacterInfo(U' ', &small, 16));
  EXPECT_FLOAT_EQ(small.advance, 8.0f);
}

// A bitmap-only font: FreeType opens it, but it has no units per em, so every metric would be NaN.
TEST(FontFile, RefusesABitmapOnlyFontNamingIt) {
  const std::string bdf = gui_test::TinyBitmapFont();
  FrameLoop loop;
  std::vector<std::string> errors;
  Application::logMessageReceived().Add([&](const std::string& text, const std::string&, LogType type) {
    if (type == LogType::Error) errors.push_back(text);
  });
  auto font = Font::FromMemory(std::vector<uint8_t>(bdf.begin(), bdf.end()), "Tiny");
  EXPECT_FALSE(font) << "a bitmap-only font was opened";
  if (font) {
    EXPECT_TRUE(std::isfinite(font->Ascent(8))) << "ascent " << font->Ascent(8);
    EXPECT_TRUE(std::isfinite(font->LineHeight(8))) << "line height " << font->LineHeight(8);
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Tiny' is a bitmap-only font"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace engine
