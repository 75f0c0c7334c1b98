/*
 * Tests the effects that rework a text's mesh after it is generated: spacing, underline,
 * typewriter, ellipsis and font brightness. Each is added beside the Text that the fixture sets up
 * and normally runs when Build regenerates the mesh, while the typewriter is also called by hand
 * on made-up glyphs or driven by the frame loop. The checks count on four vertices per character,
 * line breaks included; a mesh cut by the typewriter has six per glyph instead.
 */
#include "text/ui_text_layout_effects.h"

#include <gtest/gtest.h>

#include "engine/gui/font.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::UIVertex;
using engine::Vector3;

void Build(engine::Graphic* g) { g->Rebuild(); }

// A text at screen (0, 0) with a fixed font: characters 8 wide, lines 16 high.
class LayoutEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    go_ = gui_.Box("Label", 0, 0, 200, 100);
    text_ = go_->AddComponent<engine::Text>();
    text_->SetFont(engine::Font::CreateFixed("Fixed"));
    text_->SetFontSize(16);
  }
  engine::gui_test::GuiFixture gui_;
  engine::GameObject* go_ = nullptr;
  engine::Text* text_ = nullptr;
};

// Glyph quads of widths `w`, side by side from x 0, as a builder holds them.
engine::VertexHelper Glyphs(std::initializer_list<float> widths) {
  engine::VertexHelper vh;
  // The running left edge: widths 10, 10, 10 give glyphs ending at 10, 20 and 30, the values
  // curlen is measured against.
  float x = 0;
  for (float w : widths) {
    UIVertex q[4];
    q[0].position = Vector3(x, 10, 0);
    q[1].position = Vector3(x + w, 10, 0);
    q[2].position = Vector3(x + w, 0, 0);
    q[3].position = Vector3(x, 0, 0);
    vh.AddUIVertexQuad(q);
    x += w;
  }
  return vh;
}

}  // namespace

TEST_F(LayoutEffectsTest, SpacingMovesCharactersFromThePivotOfTheirAlignment) {
  const struct {
    engine::TextAnchor anchor;
    // A character moves by (its index - pivot) x 2, where the pivot of five characters is 0 for
    // left, 2 for centre and 4 for right. Centred 'd' moves by (3 - 2) x 2 = 2. The rows differ in
    // vertical anchor too, which must not matter.
    std::vector<float> offsets;
  } cases[] = {{engine::TextAnchor::UpperCenter, {-4, -2, 0, 2, 4}},
               {engine::TextAnchor::MiddleLeft, {0, 2, 4, 6, 8}},
               {engine::TextAnchor::LowerRight, {-8, -6, -4, -2, 0}}};
  for (const auto& c : cases) {
    text_->SetAlignment(c.anchor);
    text_->SetText(u"abcde");
    auto* spacing = go_->GetComponent<UITextSpacing>();
    // The component stays on the object from the first row on, so it has to be off while the
    // unspaced positions are built.
    if (spacing) spacing->SetEnabled(false);
    Build(text_);
    // Copied, because the next Build replaces the text's vertices.
    const std::vector<UIVertex> plain = text_->vertices();
    if (!spacing) spacing = go_->AddComponent<UITextSpacing>();
    spacing->spacing = 2;
    spacing->SetEnabled(true);
    Build(text_);
    for (size_t ch = 0; ch < 5; ++ch)
      EXPECT_FLOAT_EQ(text_->vertices()[ch * 4].position.x - plain[ch * 4].position.x, c.offsets[ch])
          << static_cast<int>(c.anchor) << " " << ch;
  }
}

TEST_F(LayoutEffectsTest, UnderlineAddsOneQuadPerLine) {
  auto* under = go_->AddComponent<UITextUnderLine>();
  under->color = engine::Color(1, 0, 0, 1);
  text_->SetText(u"ab\ncd");
  Build(text_);
  // 5 units of 4 vertices, then two underlines.
  ASSERT_EQ(text_->vertices().size(), 4u * 5 + 8);
  // Vertices 20 to 23 are the first underline and 24 to 27 the second. Each runs from its line's
  // bottom up by 0.05 x 16 = 0.8, and vertices 23 and 26 lie on the bottom edges at 84 and 68.
  const UIVertex& first = text_->vertices()[20];
  EXPECT_FLOAT_EQ(first.position.y, 84 + 0.05f * 16);  // line 1 ends at 100 - 16
  EXPECT_FLOAT_EQ(text_->vertices()[23].position.y, 84);
  EXPECT_EQ(first.color, engine::Color32(255, 0, 0, 255));
  EXPECT_FLOAT_EQ(text_->vertices()[26].position.y, 68);
}

TEST_F(LayoutEffectsTest, TypewriterShowsTheGlyphsThatFitThenCompletesOnce) {
  auto* v = go_->AddComponent<UIVerbatim>();
  int done = 0;
  v->SetAction([&done] { ++done; });
  v->Play();
  ASSERT_TRUE(v->isPlaying);
  // Sets the typed width by hand in place of the frame loop. At 25 the glyphs ending at 10 and 20
  // fit and the one ending at 30 does not.
  v->curlen = 25;
  engine::VertexHelper part = Glyphs({10, 10, 10});
  v->ModifyMesh(part);
  EXPECT_EQ(part.currentVertCount(), 12);  // two glyphs, 6 stream vertices each
  // Exactly the full width already counts as finished. Both meshes have 12 vertices, so it is
  // isPlaying that shows the typing has ended.
  v->curlen = 30;
  engine::VertexHelper all = Glyphs({10, 10, 10});
  v->ModifyMesh(all);
  EXPECT_EQ(all.currentVertCount(), 12);  // left whole: 3 quads
  EXPECT_FALSE(v->isPlaying);
  // A further pass after the end must not run the action again.
  v->ModifyMesh(all);
  EXPECT_EQ(done, 1);
}

TEST_F(LayoutEffectsTest, TypewriterPauseKeepsThePartialTextAndStopShowsAll) {
  text_->SetText(u"abcdefgh");
  auto* v = go_->AddComponent<UIVerbatim>();
  v->speed = 8;  // one glyph a second
  v->Play();
  // Types 2.5 x 8 = 20 pixels, enough for two glyphs (16) but not three (24). The zero-length step
  // after it adds no width and only gives the mesh another chance to be rebuilt.
  gui_.loop.Step(2.5f);
  gui_.loop.Step(0.0f);
  const size_t shown = text_->vertices().size();
  EXPECT_EQ(shown, 6u * 2);
  v->Pause();
  EXPECT_FALSE(v->isPlaying);
  // Had typing gone on, this second would bring the width to 28 and show a third glyph.
  gui_.loop.Step(1.0f);
  EXPECT_EQ(text_->vertices().size(), shown);
  v->Continue();
  v->Stop();
  gui_.loop.Step(0.0f);
  // Four vertices per character show that the text is back in its uncut form, not typed to its end
  // in six-vertex glyphs.
  EXPECT_EQ(text_->vertices().size(), 4u * 8);
}

TEST_F(LayoutEffectsTest, EllipsisDropsEnoughOfTheTailForTheSuffix) {
  // 5 characters fit a line of 40 and one line the rect: "abcde" fits, "..." (3 x 8 = 24) takes room of
  // three characters (8 + 8 + 8 >= 24), so "ab" stays: "ab...".
  go_->GetComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(40, 16));
  text_->SetText(u"abcdefghij");
  go_->AddComponent<TextEllipsis>();
  Build(text_);
  // Two letters and three dots with a quad each, so the dropped characters leave no empty quads
  // behind.
  ASSERT_EQ(text_->vertices().size(), 4u * 5);
  EXPECT_FLOAT_EQ(text_->vertices()[4 * 2].position.x, 16);  // the first '.'
  // A text that fits is left as built.
  text_->SetText(u"abc");
  Build(text_);
  EXPECT_EQ(text_->vertices().size(), 4u * 3);
}

TEST_F(LayoutEffectsTest, FontControllerWritesTheBrightnessIntoUv1) {
  auto* fc = go_->AddComponent<UIFontController>();
  fc->m_additional_font_roughness = 0.5f;
  // Black gives the brightness term its full 0.3; with white it would vanish and the result would
  // be 1.5.
  text_->SetColor(engine::Color(0, 0, 0, 1));
  text_->SetText(u"a");
  Build(text_);
  EXPECT_FLOAT_EQ(text_->vertices()[0].uv1.x, 1.8f);  // (1 - 0) x 0.3 + 1 + 0.5
}
