#include "text/rich_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/font.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "engine/render/texture_2d.h"
#include "host/game_event_mgr.h"
#include "tests/engine/gui/gui_test_support.h"
#include "text/emoji_tag.h"
#include "text/emoji_util.h"
#include "text/hyperlink_tag.h"
#include "text/text_steps.h"
#include "text/ui_text_layout_effects.h"

namespace {

using TextRich::RichText;
using M = GameEventMgr;

void Build(engine::Graphic* g) { g->Rebuild(); }

// Quads of the mesh that draw something (the mesh holds only those), by first vertex x.
std::vector<float> QuadXs(const engine::Graphic& g) {
  std::vector<float> xs;
  for (size_t q = 0; q + 3 < g.vertices().size(); q += 4) xs.push_back(g.vertices()[q].position.x);
  return xs;
}

// A rich text at screen (0, 0) with a fixed font: characters 8 wide, lines 16 high.
class RichTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    M::GetInstance()->GetAllEvents();
    go_ = gui_.Box("Rich", 0, 0, 200, 100);
    rt_ = go_->AddComponent<RichText>();
    rt_->SetFont(engine::Font::CreateFixed("Fixed"));
    rt_->SetFontSize(16);
  }
  engine::gui_test::GuiFixture gui_;
  engine::GameObject* go_ = nullptr;
  RichText* rt_ = nullptr;
};

}  // namespace

TEST_F(RichTextTest, TheSameTextParsesOnceAndEmptyOnEmptyDoesNothing) {
  rt_->SetText(u"a<b>c</b>");
  const TextRich::ParseResult* first = rt_->parseResult();
  rt_->SetText(u"a<b>c</b>");
  EXPECT_EQ(rt_->parseResult(), first);
  rt_->SetText(u"");
  ASSERT_NE(rt_->parseResult(), nullptr);
  EXPECT_FALSE(rt_->parseResult()->isSuccess);
  EXPECT_EQ(rt_->oldParseResultList.size(), 1u);  // cleared next frame
  const TextRich::ParseResult* empty = rt_->parseResult();
  rt_->SetText(u"");
  EXPECT_EQ(rt_->parseResult(), empty);
  gui_.loop.Step(0.0f);
  EXPECT_TRUE(rt_->oldParseResultList.empty());
}

TEST_F(RichTextTest, AnEmojiBetweenWordsLeavesAQuadPerVisibleCharacter) {
  rt_->SetText(u"ab <emoji id=smile size=16> cd");
  Build(rt_);
  // a, b at 0, 8; space 16; the placeholder 24-40; space 40; c, d at 48, 56.
  EXPECT_EQ(QuadXs(*rt_), (std::vector<float>{0, 8, 48, 56}));
  ASSERT_EQ(rt_->quadVertexDict.count(1), 1u);  // under the quad handler's place
  EXPECT_EQ(rt_->quadVertexDict[1][0].position.x, 24);
  EXPECT_EQ(rt_->quadVertexDict[1][1].position.x, 40);
}

TEST_F(RichTextTest, RichTextOffShowsTheTextAsSetAndRunsNoHandler) {
  rt_->SetSupportRichText(false);
  rt_->SetText(u"<b>x</b>");
  EXPECT_EQ(rt_->parsedText(), u"<b>x</b>");
  Build(rt_);
  EXPECT_EQ(rt_->vertices().size(), 4u * 8);  // every unit, as plain text
  EXPECT_TRUE(rt_->quadVertexDict.empty());
}

TEST_F(RichTextTest, TheScriptsTextPropertyParses) {
  engine::Text* as_text = rt_;
  as_text->SetTextUtf8("a<b>c</b>");
  ASSERT_NE(rt_->parseResult(), nullptr);
  EXPECT_EQ(*rt_->parseResult()->rawText, u"ac");
}

TEST_F(RichTextTest, EmojiMeshAndItsObjectTheFrameAfter) {
  EmojiData data;
  data.line_count = 4;
  data.emoji_list.push_back({"smile", 0.25f, 8, 6, 3});
  EmojiUtil::SetEmojiData(&data);
  engine::GameObject* tmpl = engine::GameObject::Create("EmojiTemplate");
  tmpl->AddComponent<engine::RectTransform>();
  tmpl->AddComponent<EmojiMeshRenderer>();
  tmpl->SetActive(false);
  EmojiUtil::SetEmojiPrefab(tmpl);
  rt_->SetText(u"x<emoji id=smile size=16 y=4>");
  gui_.loop.Step(0.0f);  // the build
  gui_.loop.Step(0.0f);  // the manager's step makes the object
  engine::Transform* child = go_->transform()->Find("EmojiGo");
  ASSERT_NE(child, nullptr);
  auto* renderer = child->gameObject()->GetComponent<EmojiMeshRenderer>();
  ASSERT_EQ(renderer->uv.size(), 4u);
  // idx 6 on 4 a row: column 2, row 1.
  EXPECT_EQ(renderer->uv[0], engine::Vector2(0.5f, 0.5f));
  EXPECT_EQ(renderer->uv[1], engine::Vector2(0.75f, 0.5f));
  EXPECT_EQ(renderer->uv[2], engine::Vector2(0.75f, 0.25f));
  EXPECT_EQ(renderer->uv[3], engine::Vector2(0.5f, 0.25f));
  EXPECT_EQ(renderer->vertColor[0], engine::Color32(7, 31, 11, 0));
  // 4 above the placeholder at x 8.
  EXPECT_EQ(renderer->verts[3], rt_->quadVertexDict.at(1)[3].position + engine::Vector3(0, 4, 0));
  EXPECT_FLOAT_EQ(renderer->material()->GetFloat("_LineCount"), 4);
  EXPECT_FLOAT_EQ(renderer->material()->GetFloat("_UVSize"), 0.25f);
  // A new text: the old object goes the next frame, not at once.
  rt_->SetText(u"plain");
  EXPECT_NE(go_->transform()->Find("EmojiGo"), nullptr);
  gui_.loop.Step(0.0f);
  gui_.loop.Step(0.0f);
  EXPECT_EQ(go_->transform()->Find("EmojiGo"), nullptr);
  engine::Object::Destroy(tmpl);
}

// In a picture an emoji shows its first frame's cell of the sheet at its placeholder, whatever the
// colours its mesh carries for the emoji shader (alpha 0 among them); the canvas groups above fade it.
TEST_F(RichTextTest, APictureShowsTheEmojisCellOfTheSheetAtItsPlace) {
  using engine::Color;
  auto* cam = engine::GameObject::Create("cam")->AddComponent<engine::Camera>();
  cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
  cam->SetBackgroundColor(Color(0, 0, 1, 1));
  // A sheet of 2 x 2 cells of 2 x 2 pixels each, counted row by row from the bottom: red, green, then
  // white, yellow.
  const Color cells[4] = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(1, 1, 1, 1), Color(1, 1, 0, 1)};
  auto sheet = std::make_shared<engine::Texture2D>(4, 4);
  sheet->SetFilterMode(engine::FilterMode::Point);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) sheet->SetPixel(x, y, cells[(y / 2) * 2 + x / 2]);
  EmojiData data;
  data.line_count = 2;
  data.emoji_list.push_back({"leaf", 0.5f, 2, 1, 3});  // cell 1: column 1 of row 0, green
  EmojiUtil::SetEmojiData(&data);
  engine::GameObject* tmpl = engine::GameObject::Create("EmojiTemplate");
  tmpl->AddComponent<engine::RectTransform>();
  tmpl->AddComponent<EmojiMeshRenderer>()->m_Texture = sheet;  // active, as a template from a bundle is
  EmojiUtil::SetEmojiPrefab(tmpl);
  rt_->SetText(u"x<emoji id=leaf size=16>");
  for (int i = 0; i < 3; ++i) gui_.loop.Step(0.0f);  // the build, the emoji object, its drawing
  // After "x" (0 to 8) the placeholder spans x 8 to 24; its rows are the text generator's.
  const auto& quad = rt_->quadVertexDict.at(1);
  const int y0 = int(quad[3].position.y), y1 = int(quad[0].position.y);
  ASSERT_EQ(quad[0].position.x, 8);
  ASSERT_EQ(quad[1].position.x, 24);
  ASSERT_EQ(y1 - y0, 16);
  auto at = [](int x, int y) { return engine::Color32(engine::Graphics::screenBuffer()->GetPixel(x, y)); };
  for (int y = y0; y < y1; ++y)
    for (int x = 8; x < 24; ++x)
      EXPECT_EQ(at(x, y), engine::Color32(0, 255, 0, 255)) << "pixel " << x << "," << y;
  EXPECT_EQ(at(30, y0 + 8), engine::Color32(0, 0, 255, 255));  // beside it, the camera's clear
  // A group at alpha 0 above the text hides the emoji with it.
  go_->AddComponent<engine::CanvasGroup>()->SetAlpha(0);
  gui_.loop.Step(0.0f);
  EXPECT_EQ(at(16, y0 + 8), engine::Color32(0, 0, 255, 255));
  engine::Object::Destroy(tmpl);
}

TEST_F(RichTextTest, AMissingEmojiEndsTheWalk) {
  EmojiData data;
  data.line_count = 4;
  data.emoji_list.push_back({"ok", 0.25f, 1, 0, 0});
  EmojiUtil::SetEmojiData(&data);
  rt_->SetText(u"<emoji id=ok><emoji id=nosuch><emoji id=ok>");
  Build(rt_);
  auto* list = dynamic_cast<TextRich::EmojiTagList*>(rt_->parseResult()->tagHandleList.back().get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->emojiVerts.size(), 4u);  // the first only
}

TEST_F(RichTextTest, ALinkOverTwoLinesHasTwoBoxesAndClicksBetweenPassThrough) {
  go_->GetComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(40, 100));
  rt_->SetLineSpacing(2);  // lines 32 apart: a gap between the boxes
  engine::GameObject* below = gui_.Hit("Below", 0, 0, 200, 100);
  below->transform()->SetSiblingIndex(0);
  gui_.Record(below);
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UIHyperlinkClick);
  rt_->SetText(u"<a href=shop>aaaa bbbb</a>");
  gui_.loop.Step(0.0f);
  gui_.loop.Step(0.0f);
  auto* link = dynamic_cast<TextRich::HyperlinkTag*>(rt_->parseResult()->tagHandleList[0].get());
  ASSERT_NE(link, nullptr);
  ASSERT_EQ(link->rectList.size(), 2u);
  // Line 1: glyphs 84 to 100; line 2 (32 lower): 52 to 68.
  EXPECT_EQ(link->rectList[0], engine::Rect(0, 84, 32, 16));
  EXPECT_EQ(link->rectList[1], engine::Rect(0, 52, 32, 16));
  gui_.Touch(0, 10, 76, engine::TouchPhase::Began);  // between the lines
  gui_.Touch(0, 10, 76, engine::TouchPhase::Ended);
  EXPECT_EQ(gui_.log, (std::vector<std::string>{"Below:down", "Below:up", "Below:click"}));
  gui_.Touch(0, 10, 60, engine::TouchPhase::Began);  // on line 2
  gui_.Touch(0, 10, 60, engine::TouchPhase::Ended);
  auto events = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event_type_, M::ET_UIHyperlinkClick);
  EXPECT_EQ(std::get<std::string>(events[0].params_.at(0)), "shop");
}

TEST_F(RichTextTest, OnDejaVuSansTheMeshHoldsAQuadPerVisibleCharacterAndTheLinkItsRectangle) {
  auto font = engine::Font::FromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_TRUE(font);
  rt_->SetFont(font);
  rt_->SetText(u"Héllo <b>wörld</b> <emoji id=smile size=20> <a href=go>gö</a>");
  gui_.loop.Step(0.0f);
  // "Héllo", "wörld", "gö": 12 visible characters, each one quad; the placeholder is kept aside.
  EXPECT_EQ(rt_->vertices().size(), 4u * 12);
  EXPECT_EQ(rt_->quadVertexDict.size(), 1u);
  auto* link = dynamic_cast<TextRich::HyperlinkTag*>(rt_->parseResult()->tagHandleList[3].get());
  ASSERT_NE(link, nullptr);
  ASSERT_EQ(link->rectList.size(), 1u);
  // The rectangle spans the link's two glyphs: from the 'g' quad's left to the 'ö' quad's right.
  const auto& v = rt_->vertices();
  EXPECT_FLOAT_EQ(link->rectList[0].xMin(), std::min(v[40].position.x, v[43].position.x));
  EXPECT_FLOAT_EQ(link->rectList[0].xMax(), std::max(v[45].position.x, v[46].position.x));
}

TEST_F(RichTextTest, OnlyTheShownPartOfATextIsParsed) {
  std::u16string shown;
  while (shown.size() < engine::Text::kMaxLength) shown += u"<b>x</b>";
  ASSERT_EQ(shown.size(), engine::Text::kMaxLength);
  rt_->SetText(shown + u"<emoji id=a><b>y</b>");
  const TextRich::ParseResult* r = rt_->parseResult();
  ASSERT_TRUE(r->isSuccess);
  EXPECT_EQ(*r->rawText, std::u16string(engine::Text::kMaxLength / 8, u'x'));
  EXPECT_EQ(r->tagHandleList.size(), engine::Text::kMaxLength / 8);  // no emoji, no manager
  EXPECT_EQ(rt_->text().size(), engine::Text::kMaxLength + 20);     // the text keeps all of it

  // A nest deeper than the shown part leaves a tag open there: the parse fails, the text shows as set.
  std::u16string deep;
  for (int i = 0; i < 20000; ++i) deep += u"<b>ab";
  for (int i = 0; i < 20000; ++i) deep += u"</b>";
  rt_->SetText(deep);
  EXPECT_FALSE(rt_->parseResult()->isSuccess);
  EXPECT_EQ(rt_->parsedText(), deep);
}

TEST_F(RichTextTest, TheMeshOfManyEmojiAndLinksTakesStepsLinearInTheirCount) {
  EmojiData data;
  data.emoji_list.push_back({"a", 0.25f, 1, 0, 3});
  EmojiUtil::SetEmojiData(&data);
  go_->GetComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(4000, 4000));
  for (const char16_t* tag : {u"<emoji id=a size=4>", u"<a href=k>x</a>"}) {
    SCOPED_TRACE(engine::Utf16ToUtf8(tag));
    std::u16string text;
    const size_t unit = std::u16string_view(tag).size(), n = engine::Text::kMaxLength / unit;
    for (size_t i = 0; i < n; ++i) text += tag;
    rt_->SetText(text);
    ASSERT_TRUE(rt_->parseResult()->isSuccess);
    const uint64_t before = text_steps::count;
    Build(rt_);
    EXPECT_LE(text_steps::count - before, 8 * n);
    if (auto* list = dynamic_cast<TextRich::EmojiTagList*>(rt_->parseResult()->tagHandleList.back().get()))
      EXPECT_EQ(list->emojiVerts.size(), 4 * n);  // every emoji walked and drawn
  }
}

// The emoji "leaf" (the whole sheet) in `data`, and its template, set for the texts.
static engine::GameObject* OneEmoji(EmojiData& data, std::shared_ptr<engine::Texture> sheet) {
  data.line_count = 1;
  data.emoji_list.push_back({"leaf", 1, 1, 0, 0});
  EmojiUtil::SetEmojiData(&data);
  engine::GameObject* tmpl = engine::GameObject::Create("EmojiTemplate");
  tmpl->AddComponent<engine::RectTransform>();
  tmpl->AddComponent<EmojiMeshRenderer>()->m_Texture = std::move(sheet);
  EmojiUtil::SetEmojiPrefab(tmpl);
  return tmpl;
}

// The typewriter over a text with an emoji: "abc", the emoji (x 24 to 40), "de", glyphs 8 wide, typed at
// 80 pixels a second. At 0.2 s two glyphs show and the emoji is not drawn (the camera's blue where it
// goes); at 0.3 s "c" shows, the first glyph still hidden is "d" beyond it, and the emoji is drawn.
TEST_F(RichTextTest, ATypewriterShowsAnEmojiOnlyOnceItReachesIt) {
  using engine::Color;
  auto* cam = engine::GameObject::Create("cam")->AddComponent<engine::Camera>();
  cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
  cam->SetBackgroundColor(Color(0, 0, 1, 1));
  auto sheet = std::make_shared<engine::Texture2D>(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) sheet->SetPixel(x, y, Color(0, 1, 0, 1));
  EmojiData data;
  engine::GameObject* tmpl = OneEmoji(data, sheet);
  auto* typer = go_->AddComponent<UIVerbatim>();
  typer->speed = 80;
  rt_->SetText(u"abc<emoji id=leaf size=16>de");
  gui_.loop.Step(0.0f);
  typer->Play();
  const auto& quad = rt_->quadVertexDict.at(1);
  ASSERT_EQ(quad[0].position.x, 24);
  const int y = int(quad[3].position.y) + 8;
  auto at = [](int x, int y) { return engine::Color32(engine::Graphics::screenBuffer()->GetPixel(x, y)); };
  const engine::Color32 blue(0, 0, 255, 255), green(0, 255, 0, 255);
  for (int i = 0; i < 2; ++i) gui_.loop.Step(0.1f);
  gui_.loop.Step(0.0f);
  ASSERT_NE(go_->transform()->Find("EmojiGo"), nullptr);
  EXPECT_EQ(at(32, y), blue) << "at 0.2 s";
  gui_.loop.Step(0.1f);
  gui_.loop.Step(0.0f);
  EXPECT_EQ(at(32, y), green) << "at 0.3 s";
  // Played again from the start: hidden again until reached.
  typer->Play();
  gui_.loop.Step(0.1f);
  gui_.loop.Step(0.0f);
  EXPECT_EQ(at(32, y), blue) << "played again";
  typer->Stop();
  gui_.loop.Step(0.0f);
  gui_.loop.Step(0.0f);
  EXPECT_EQ(at(32, y), green) << "stopped: the whole text";
  engine::Object::Destroy(tmpl);
}

// Without an emoji template (as between a restart's clear and its preload) a text with an emoji says
// nothing, frame after frame, and draws its emoji once the template comes.
TEST_F(RichTextTest, AnEmojiWaitsSilentlyForItsTemplate) {
  EmojiData data;
  engine::GameObject* tmpl = OneEmoji(data, nullptr);
  EmojiUtil::SetEmojiPrefab(nullptr);
  std::vector<std::string> errors;
  const int token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Error) errors.push_back(text);
      });
  rt_->SetText(u"x<emoji id=leaf size=16>");
  for (int i = 0; i < 5; ++i) gui_.loop.Step(0.1f);
  EXPECT_EQ(go_->transform()->Find("EmojiGo"), nullptr);
  EmojiUtil::SetEmojiPrefab(tmpl);
  gui_.loop.Step(0.1f);
  EXPECT_NE(go_->transform()->Find("EmojiGo"), nullptr);
  engine::Application::logMessageReceived().Remove(token);
  EXPECT_EQ(errors, std::vector<std::string>{});
  engine::Object::Destroy(tmpl);
}
