// The text generator: quads, lines and preferred sizes on a fixed-metrics font, and one suite on DejaVu Sans.
#include "engine/gui/text_generator.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/application.h"
#include "engine/gui/content_size_fitter.h"
#include "engine/gui/text.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

// Size 10: Latin advance 5, wide advance 10, ascent 8, descent 2, line height 10.
std::shared_ptr<Font> Fixed() { return Font::CreateFixed("Fixed"); }

// Shared base for the cases. The overflow modes stay at their defaults, under which lines wrap at
// the width and are cut at the height; an extent of 0 sets no limit in that direction.
TextGenerationSettings Settings(std::shared_ptr<Font> font, Vector2 extents = {100, 100}) {
  TextGenerationSettings s;
  s.font = std::move(font);
  s.fontSize = 10;
  s.generationExtents = extents;
  s.pivot = Vector2(0, 1);  // rect (0, -h, w, h): the first line's top is y 0
  return s;
}

// A unit is one UTF-16 code unit and owns four vertices in a row. Its quad is empty when all four
// share one x, y; z is not compared. The caller has to keep unit * 4 + 3 inside v.
bool Empty(const std::vector<UIVertex>& v, size_t unit) {
  const auto& p = v[unit * 4].position;
  for (size_t k = 1; k < 4; ++k) {
    if (v[unit * 4 + k].position.x != p.x || v[unit * 4 + k].position.y != p.y) return false;
  }
  return true;
}

struct QuadCase {
  const char* what;
  std::u16string text;
  Vector2 extents;
  size_t quads;                  // vertices / 4
  std::vector<size_t> empty;     // units with an empty quad
  // May be shorter than the text: only the entries given are compared, as in the quad tag row with
  // 2 of 25.
  std::vector<float> cursor_x;   // characters[i].cursorPos.x
  std::vector<int> line_starts;
};

// Word wrap traced: in width 20 "aaa " fills the line and the next b would end at 25, so line two
// starts at unit 4. Japanese characters advance 10, so width 15 holds one a line. In the bold row
// the cursor moves by 6, one more than the plain advance of 5.
const QuadCase kQuadCases[] = {
    {"latin with a space", u"ab c", {100, 100}, 4, {2}, {0, 5, 10, 15}, {0}},
    {"CJK wraps anywhere", u"日本語", {15, 100}, 3, {}, {0, 0, 0}, {0, 1, 2}},
    {"surrogate pair: the second unit is empty", u"a\U0001F600b", {100, 100}, 4, {2}, {0, 5, 10, 10}, {0}},
    {"markup gives empty quads", u"<b>a</b>", {100, 100}, 8, {0, 1, 2, 4, 5, 6, 7}, {0, 0, 0, 0, 6, 6, 6, 6}, {0}},
    {"unknown tags are text", u"<x>", {100, 100}, 3, {}, {0, 5, 10}, {0}},
    {"quad tag: one quad of its size", u"x<quad size=20 width=2/>y", {100, 100}, 25,
     {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
     {0, 5}, {0}},
    {"word wrap keeps the space on its line", u"aaa bbb", {20, 100}, 7, {3}, {0, 5, 10, 15, 0, 5, 10}, {0, 4}},
    {"a word longer than the line breaks between characters", u"aaaaa", {12, 100}, 5, {}, {0, 5, 0, 5, 0}, {0, 2, 4}},
    {"newline ends a line", u"a\nb", {100, 100}, 3, {1}, {0, 5, 0}, {0, 2}},
    {"truncation drops whole lines and their quads", u"a\nb\nc", {100, 25}, 4, {1, 3}, {0, 5, 0, 5, 0}, {0, 2}},
    {"overflow without width keeps one line", u"aaa bbb", {0, 0}, 7, {3}, {0, 5, 10, 15, 20, 25, 30}, {0}},
};

TEST(TextGenerator, QuadsLinesAndPlacesFollowTheRules) {
  FrameLoop loop;
  for (const auto& c : kQuadCases) {
    TextGenerator gen;
    ASSERT_TRUE(gen.Populate(c.text, Settings(Fixed(), c.extents))) << c.what;
    ASSERT_EQ(gen.verts().size(), c.quads * 4) << c.what;
    for (size_t u = 0; u < c.quads; ++u) {
      const bool expect_empty = std::find(c.empty.begin(), c.empty.end(), u) != c.empty.end();
      EXPECT_EQ(Empty(gen.verts(), u), expect_empty) << c.what << " unit " << u;
    }
    // Characters are kept for the whole text even when quads are dropped: three lines of 10 in
    // height 25 have room for two, which leaves 4 quads but still 5 characters.
    ASSERT_EQ(gen.characters().size(), c.text.size()) << c.what;
    // A surrogate pair advances once: its first unit is at 5, its second at 10, and the b after it
    // is also at 10.
    for (size_t i = 0; i < c.cursor_x.size(); ++i) {
      EXPECT_FLOAT_EQ(gen.characters()[i].cursorPos.x, c.cursor_x[i]) << c.what << " char " << i;
    }
    std::vector<int> starts;
    for (const auto& l : gen.lines()) starts.push_back(l.startCharIdx);
    EXPECT_EQ(starts, c.line_starts) << c.what;
  }
}

std::u16string Repeat(std::u16string_view s, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The units whose quads are drawn (a glyph of the fixed font has a box): the text a reader sees.
std::u16string Drawn(const TextGenerator& gen, std::u16string_view text) {
  std::u16string out;
  // Units past the last vertex were cut off by truncation and count as not drawn. A quad tag
  // appears as its opening bracket, since the first unit of the tag carries the quad.
  for (size_t u = 0; u < text.size() && u * 4 < gen.verts().size(); ++u) {
    if (!Empty(gen.verts(), u)) out.push_back(text[u]);
  }
  return out;
}

// Up to kMaxTagDepth tags may be open at once; an opening tag past that is shown as text, and so is the
// closing tag that then finds nothing left to close. A quad tag opens nothing.
TEST(TextGenerator, TagsNestedPastTheDepthLimitAreText) {
  FrameLoop loop;
  // The mixed row divides this by 4 for its four kinds of tag. It fills the limit exactly only
  // while this is a multiple of 4; otherwise the extra i tag would still open and not be drawn.
  const int kDepth = TextGenerator::kMaxTagDepth;
  // In the last row 10 * kDepth tags are opened and closed: kDepth of each work, and the other 9 *
  // kDepth of each are drawn as text around the x.
  const struct {
    const char* what;
    std::u16string text;
    std::u16string drawn;
  } cases[] = {
      {"exactly the limit", Repeat(u"<b>", kDepth) + u"x" + Repeat(u"</b>", kDepth), u"x"},
      {"one past it", Repeat(u"<color=red>", kDepth + 1) + u"x" + Repeat(u"</color>", kDepth + 1),
       u"<color=red>x</color>"},
      {"mixed kinds count together",
       Repeat(u"<b><i><size=12><color=#00ff00>", kDepth / 4) + u"<i>x</i>" +
           Repeat(u"</color></size></i></b>", kDepth / 4),
       u"<i>x</i>"},
      {"a quad at full depth", Repeat(u"<b>", kDepth) + u"<quad size=10/>" + Repeat(u"</b>", kDepth), u"<"},
      {"ten times the limit", Repeat(u"<b>", 10 * kDepth) + u"x" + Repeat(u"</b>", 10 * kDepth),
       Repeat(u"<b>", 9 * kDepth) + u"x" + Repeat(u"</b>", 9 * kDepth)},
  };
  for (const auto& c : cases) {
    TextGenerator gen;
    // No width or height limit, so the long runs of refused tags are neither wrapped nor cut and
    // each unit keeps its four vertices.
    TextGenerationSettings s = Settings(Fixed(), {0, 0});
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    ASSERT_TRUE(gen.Populate(c.text, s)) << c.what;
    ASSERT_EQ(gen.verts().size(), c.text.size() * 4) << c.what;
    EXPECT_EQ(Drawn(gen, c.text), c.drawn) << c.what;
  }
}

TEST(TextGenerator, GlyphQuadsRunTopLeftClockwiseOnTheBaseline) {
  TextGenerator gen;
  ASSERT_TRUE(gen.Populate(u"a", Settings(Fixed())));
  const auto& v = gen.verts();
  EXPECT_EQ(v[0].position, Vector3(0, 0, 0));    // top-left: line top 0 = baseline -8 + ascent 8
  EXPECT_EQ(v[1].position, Vector3(5, 0, 0));    // top-right
  EXPECT_EQ(v[2].position, Vector3(5, -10, 0));  // bottom-right: descent 2 below the baseline
  EXPECT_EQ(v[3].position, Vector3(0, -10, 0));  // bottom-left
  EXPECT_GT(v[1].uv0.x, v[0].uv0.x);
  EXPECT_GT(v[0].uv0.y, v[3].uv0.y);
}

TEST(TextGenerator, AlignmentColourSizeAndScale) {
  struct Case {
    const char* what;
    std::u16string text;
    std::function<void(TextGenerationSettings&)> tweak;
    Vector3 first_top_left;
    Color32 color;
  };
  // Two letters are 10 wide and 10 high in a 100 x 100 rect: centring leaves (100 - 10) / 2 = 45
  // before them, and lower right starts them at 90. The last two digits of the colour tag are a
  // hexadecimal alpha, 0x80 = 128.
  const Case cases[] = {
      {"middle center", u"ab", [](TextGenerationSettings& s) { s.textAnchor = TextAnchor::MiddleCenter; }, {45, -45, 0}, {255, 255, 255, 255}},
      {"lower right", u"ab", [](TextGenerationSettings& s) { s.textAnchor = TextAnchor::LowerRight; }, {90, -90, 0}, {255, 255, 255, 255}},
      {"colour tag", u"<color=#ff000080>a</color>", [](TextGenerationSettings&) {}, {0, 0, 0}, {255, 0, 0, 128}},
      {"size tag", u"<size=20>a</size>", [](TextGenerationSettings&) {}, {0, 0, 0}, {255, 255, 255, 255}},
      {"scale factor keeps units", u"a", [](TextGenerationSettings& s) { s.scaleFactor = 2; }, {0, 0, 0}, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    TextGenerator gen;
    auto s = Settings(Fixed());
    c.tweak(s);
    ASSERT_TRUE(gen.Populate(c.text, s)) << c.what;
    // Steps over the empty quads of a leading tag to the first drawn glyph; the bound stops it on
    // the last unit if none is drawn.
    size_t unit = 0;
    while (unit + 1 < gen.verts().size() / 4 && Empty(gen.verts(), unit)) ++unit;
    const UIVertex& tl = gen.verts()[unit * 4];
    EXPECT_EQ(tl.position, c.first_top_left) << c.what;
    EXPECT_EQ(tl.color.r, c.color.r) << c.what;
    EXPECT_EQ(tl.color.a, c.color.a) << c.what;
  }
  TextGenerator big;
  ASSERT_TRUE(big.Populate(u"<size=20>a</size>", Settings(Fixed())));
  EXPECT_FLOAT_EQ(big.lines()[0].height, 20);
  // The opening tag takes units 0 to 8, so the letter is unit 9; at size 20 its advance doubles
  // from 5 to 10.
  EXPECT_FLOAT_EQ(big.characters()[9].charWidth, 10);
}

TEST(TextGenerator, PreferredSizesCacheAndBadSettings) {
  TextGenerator gen;
  auto s = Settings(Fixed(), {20, 0});
  // Preferred width ignores the extent of 20: seven units of 5 are 35. Preferred height does wrap
  // at it, which gives two lines of 10.
  EXPECT_FLOAT_EQ(gen.GetPreferredWidth(u"aaa bbb", s), 35);
  EXPECT_FLOAT_EQ(gen.GetPreferredHeight(u"aaa bbb", s), 20);
  EXPECT_FLOAT_EQ(gen.GetPreferredHeight(u"日本語", Settings(Fixed(), {100, 0})), 10);
  TextGenerator cached;
  auto t = Settings(Fixed());
  cached.Populate(u"same", t);
  // Same text and same settings as the call before, so the result is reused and the counter does
  // not move.
  cached.Populate(u"same", t);
  EXPECT_EQ(cached.generationCount(), 1);
  cached.Populate(u"other", t);
  EXPECT_EQ(cached.generationCount(), 2);
  TextGenerator bad;
  auto no_font = Settings(nullptr);
  EXPECT_FALSE(bad.Populate(u"a", no_font));
  // A NaN extent is refused just as a missing font is, and after both refusals the generator holds
  // no vertices.
  auto nan = Settings(Fixed(), {std::nanf(""), 10});
  EXPECT_FALSE(bad.Populate(u"a", nan));
  EXPECT_TRUE(bad.verts().empty());
}

TEST(Font, AtlasGrowsWithANoticeThatCanBeSuppressed) {
  auto font = Fixed();
  int notices = 0;
  font->textureRebuilt.Add([&](Font*) { ++notices; });
  std::u16string many;
  // 300 glyphs of 40 x 40 need 480000 pixels, against 65536 in a 256 x 256 atlas, so the request
  // has to enlarge it.
  for (char16_t c = 0x4E00; c < 0x4E00 + 300; ++c) many.push_back(c);
  ASSERT_TRUE(font->RequestCharactersInTexture(many, 40));  // 40x40 glyphs: more than 256x256 holds
  EXPECT_GE(notices, 1);
  EXPECT_GT(font->texture()->width(), 256);
  CharacterInfo a, b;
  ASSERT_TRUE(font->GetCharacterInfo(0x4E00, &a, 40));
  ASSERT_TRUE(font->GetCharacterInfo(0x4E01, &b, 40));
  EXPECT_NE(a.uvTopLeft.x, b.uvTopLeft.x);
  // Looking a character up does not add it: it has to be requested at that size first.
  EXPECT_FALSE(font->GetCharacterInfo(U'z', &a, 40)) << "not requested yet";
  // The switch is static, not tied to this font, so it is turned back right after the request and
  // before the check; left on, it would carry over into later tests of the same process.
  Font::SetRebuiltNoticeSuppressed(true);
  const int before = notices;
  std::u16string more;
  for (char16_t c = 0x5000; c < 0x5000 + 1200; ++c) more.push_back(c);
  font->RequestCharactersInTexture(more, 40);
  Font::SetRebuiltNoticeSuppressed(false);
  EXPECT_EQ(notices, before);
  EXPECT_FALSE(font->HasCharacter(U'\n'));
}

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontDejaVuSans, MetricsComeFromTheFontFile) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  auto font = Font::FromFile(kDejaVu);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->HasCharacter(U'A'));
  EXPECT_FALSE(font->HasCharacter(0x10FFFD));
  ASSERT_TRUE(font->RequestCharactersInTexture(u"Hil ", 32));
  CharacterInfo h, i, sp;
  ASSERT_TRUE(font->GetCharacterInfo(U'H', &h, 32));
  ASSERT_TRUE(font->GetCharacterInfo(U'i', &i, 32));
  ASSERT_TRUE(font->GetCharacterInfo(U' ', &sp, 32));
  EXPECT_GT(h.advance, i.advance);
  EXPECT_GT(h.maxY, 20);
  EXPECT_LT(h.maxY, 32);
  EXPECT_EQ(sp.maxX - sp.minX, 0);
  EXPECT_GT(sp.advance, 0);
  EXPECT_NEAR(font->LineHeight(32), 37.25f, 1.0f);
  EXPECT_EQ(Font::FromMemory({1, 2, 3}), nullptr);

  TextGenerator gen;
  TextGenerationSettings s;
  s.font = font;
  s.fontSize = 32;
  s.pivot = Vector2(0, 1);
  s.horizontalOverflow = HorizontalWrapMode::Overflow;
  ASSERT_TRUE(gen.Populate(u"Hi Hi", s));
  EXPECT_EQ(gen.vertexCount(), 20);
  // Unit 3 is the second H, so its cursor is the sum of the advances of H, i and the space, with
  // nothing added for kerning.
  EXPECT_FLOAT_EQ(gen.characters()[3].cursorPos.x, h.advance + i.advance + sp.advance);
  EXPECT_FLOAT_EQ(gen.GetPreferredWidth(u"Hi Hi", s), 2 * (h.advance + i.advance) + sp.advance);
}

TEST(Text, BuildsItsMeshAndPreferredSizesFromTheGenerator) {
  gui_test::GuiFixture f;
  auto* text = f.Box("Label", 0, 0, 100, 30)->AddComponent<Text>();
  text->SetFont(Fixed());
  text->SetFontSize(10);
  // The four escaped bytes are one code point beyond U+FFFF, stored as a surrogate pair: a, b, the
  // space and two units make 5.
  text->SetTextUtf8("ab \xF0\x9F\x98\x80");
  EXPECT_EQ(text->text().size(), 5u);
  EXPECT_EQ(text->textUtf8(), "ab \xF0\x9F\x98\x80");
  f.loop.Step(0.0f);
  EXPECT_EQ(text->vertices().size(), 5u * 4);
  // Two triangles for each unit, those with empty quads included.
  EXPECT_EQ(text->indices().size(), 5u * 6);
  EXPECT_FLOAT_EQ(text->preferredWidth(), 20);
  EXPECT_FLOAT_EQ(text->preferredHeight(), 10);
  // The byte 0xFF cannot occur in UTF-8, so it turns into the replacement character instead of
  // being dropped.
  text->SetTextUtf8("\xFF");
  EXPECT_EQ(text->text(), u"\uFFFD");
  // A size over 300 is clamped to it, not refused.
  text->SetFontSize(999);
  EXPECT_EQ(text->fontSize(), 300);
}

// One text lays out at most kMaxLength units: a longer one (here under a content size fitter, which
// measures it twice more) keeps its string but shows, measures and meshes only its first kMaxLength
// units, stopping before a surrogate pair that would be split; setting it says so once.
TEST(Text, ATextPastTheLengthLimitShowsItsFirstUnitsAndSaysSo) {
  const size_t kMax = Text::kMaxLength;
  // In the third row the pair sits at units kMax - 1 and kMax, so it is left out whole and kMax -
  // 1 units show. In the fourth it ends at unit kMax - 1 and stays; its two units advance once, so
  // the width is one advance short of the unit count.
  const struct {
    const char* what;
    std::u16string text;
    size_t shown;
    float width;  // 5 per shown unit, the pair's second unit none
  } cases[] = {
      {"at the limit", std::u16string(kMax, u'a'), kMax, 5.0f * kMax},
      {"four times the limit", std::u16string(4 * kMax, u'a'), kMax, 5.0f * kMax},
      {"a pair across the limit", std::u16string(kMax - 1, u'a') + u"\U0001F600" + std::u16string(10, u'a'),
       kMax - 1, 5.0f * (kMax - 1)},
      {"a pair ending at the limit",
       std::u16string(kMax - 2, u'a') + u"\U0001F600" + std::u16string(10, u'a'), kMax, 5.0f * (kMax - 1)},
  };
  for (const auto& c : cases) {
    gui_test::GuiFixture f;
    std::vector<std::string> errors;
    Application::logMessageReceived().Add([&](const std::string& line, const std::string&, LogType type) {
      if (type == LogType::Error) errors.push_back(line);
    });
    GameObject* go = f.Box("Long", 0, 0, 100, 30);
    // Sits on the same object as the text, so the layout asks the text for its preferred sizes and
    // resizes the rect, which starts 100 wide, to them.
    auto* fitter = go->AddComponent<ContentSizeFitter>();
    fitter->SetHorizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    auto* text = go->AddComponent<Text>();
    text->SetFont(Fixed());
    text->SetFontSize(10);
    text->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
    text->SetText(c.text);
    f.loop.Step(0.0f);
    EXPECT_EQ(text->text(), c.text) << c.what;
    EXPECT_EQ(text->vertices().size(), c.shown * 4) << c.what;
    EXPECT_EQ(text->cachedTextGenerator().characterCount(), static_cast<int>(c.shown)) << c.what;
    EXPECT_FLOAT_EQ(text->preferredWidth(), c.width) << c.what;
    EXPECT_FLOAT_EQ(text->rectTransform()->rect().width, text->preferredWidth()) << c.what;
    if (c.text.size() <= kMax) {
      EXPECT_TRUE(errors.empty()) << c.what;
    } else {
      // Asserted because errors[0] is read next. One line is expected even though the text is
      // measured and built several times in the frame.
      ASSERT_EQ(errors.size(), 1u) << c.what;
      EXPECT_EQ(errors[0], "Text.text: 'Long' has " + std::to_string(c.text.size()) +
                               " UTF-16 units, over the limit of " + std::to_string(kMax) +
                               "; only the first " + std::to_string(c.shown) + " are shown")
          << c.what;
    }
  }
}

}  // namespace
}  // namespace engine
