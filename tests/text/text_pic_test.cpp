#include "text/text_pic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "apps/registration/registration.h"
#include "engine/gui/font.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/texture_2d.h"
#include "host/game_event_mgr.h"
#include "tests/engine/gui/gui_test_support.h"
#include "text/text_steps.h"
#include "text/ui_text_layout_effects.h"

namespace {

// Rebuilds now (the subclasses hide the no-argument form).
void Build(engine::Graphic* g) { g->Rebuild(); }

using M = GameEventMgr;

// A text on an overlay canvas at screen (0, 0) with a fixed-metrics font: every character 8 wide,
// lines 16 high (ascent 12.8, descent 3.2) at size 16.
class TextPicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    M::GetInstance()->GetAllEvents();
    go_ = gui_.Box("Chat", 0, 0, 200, 100);
    pic_ = go_->AddComponent<TextPic>();
    pic_->SetFont(engine::Font::CreateFixed("Fixed"));
    pic_->SetFontSize(16);
  }
  engine::gui_test::GuiFixture gui_;
  engine::GameObject* go_ = nullptr;
  TextPic* pic_ = nullptr;
};

}  // namespace

TEST_F(TextPicTest, RecordsPicturesAndLinksInBothCounts) {
  const struct {
    std::u16string in, out;
    std::vector<std::string> ids;
    std::vector<int> pic_starts;   // multi, single of each picture
    std::vector<int> link_ranges;  // multi start, end, single start, end of each link
  } cases[] = {
      {u"a<quad id=3 size=40/>b", u"a<quad id=3 size=40/>b", {"3"}, {4, 4}, {}},
      {u"x <a href=k1><color=#ff0000>go</color></a>", u"x <a href=k1><color=#ff0000>go</color></a>", {}, {},
       {8, 168, 4, 12}},
      // A marker written in the text is a picture too, but not a returned id.
      {u"[1][7]#20#[1]", u"<quad id=7 size=20/>", {}, {0, 0}, {}},
      // A key with a space is no link: the markup stays plain.
      {u"<a href=k 1><color=#f00>go</color></a>", u"<a href=k 1><color=#f00>go</color></a>", {}, {}, {}},
      // A marker of a kind of none of ours stays as written, with the text before it.
      {u"hi [3][a]#b#[c] there", u"hi [3][a]#b#[c] there", {}, {}, {}},
      // The counted text strips colour, bold and white space; a picture counts one.
      {u"<b>a b</b><quad id=p size=9/><a href=q><color=#fff>cd</color></a>",
       u"<b>a b</b><quad id=p size=9/><a href=q><color=#fff>cd</color></a>", {"p"}, {40, 8},
       {4 * 29, 4 * 65, 12, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(engine::Utf16ToUtf8(c.in));
    EXPECT_EQ(pic_->SetTextPicValue(c.in), c.ids);
    EXPECT_EQ(pic_->text(), c.out);
    std::vector<int> pics, links;
    for (const auto& p : pic_->img_vertex_list) pics.insert(pics.end(), {p.MultiLineStartIndex, p.SingleLineStartIndex});
    for (const auto& h : pic_->href_infos)
      links.insert(links.end(), {h.MultiLineStartIndex, h.MultiLineEndIndex, h.SingleLineStartIndex, h.SingleLineEndIndex});
    EXPECT_EQ(pics, c.pic_starts);
    EXPECT_EQ(links, c.link_ranges);
  }
}

TEST_F(TextPicTest, FirstBuildRecordsThePictureCornerAndReportsOnce) {
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UITextPicPopulateMesh);
  EXPECT_EQ(pic_->SetTextPicValue(u"a<quad id=3 size=40/>b"), std::vector<std::string>{"3"});
  Build(pic_);
  pic_->SetVerticesDirty();
  Build(pic_);
  auto events = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event_type_, M::ET_UITextPicPopulateMesh);
  EXPECT_EQ(std::get<int32_t>(events[0].event_tag_), go_->GetInstanceID());
  // The quad follows 'a' (8 wide); the line is as high as the quad (40) from the top at 100.
  EXPECT_EQ(pic_->ImgPosList(), (std::vector<float>{8, 60}));
  // Its placeholder draws nothing: all four corners on one point.
  const auto& v = pic_->vertices();
  for (int k = 4; k < 8; ++k) EXPECT_EQ(v[k].position, engine::Vector3(8, 60, 0)) << k;
  // A new text reports again.
  pic_->SetTextPicValue(u"<quad id=4 size=10/>");
  Build(pic_);
  EXPECT_EQ(M::GetInstance()->GetAllEvents().size(), 1u);
}

TEST_F(TextPicTest, APictureCutOffRecordsNoPosition) {
  // 25 characters fill a line; the picture lands on the second, which the rectangle cuts off.
  go_->GetComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(200, 20));
  EXPECT_EQ(pic_->SetTextPicValue(std::u16string(30, u'a') + u"<quad id=9 size=16/>").size(), 1u);
  Build(pic_);
  EXPECT_TRUE(pic_->ImgPosList().empty());
}

TEST_F(TextPicTest, AClickInALinksBoxReportsItsKey) {
  M::GetInstance()->RegisterUIEvent(go_, M::ET_UITextPicOnClickHref);
  go_->GetComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(40, 100));
  // Five characters a line: "aaaa " and "bbbb" on two lines.
  pic_->SetTextPicValue(u"<a href=shop><color=#ff0000>aaaa bbbb</color></a>");
  gui_.loop.Step(0.0f);
  const auto& boxes = pic_->href_infos.at(0).Boxes;
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().width, 0);  // the walk starts with a zero-size box
  // Line 2 runs from y 84 - 12.8 = 71.2 down to 68; its box spans x 0 to 32.
  gui_.Touch(0, 20, 75, engine::TouchPhase::Began);
  gui_.Touch(0, 20, 75, engine::TouchPhase::Ended);
  // Right of the link's text on line 2: no box.
  gui_.Touch(0, 38, 75, engine::TouchPhase::Began);
  gui_.Touch(0, 38, 75, engine::TouchPhase::Ended);
  auto events = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event_type_, M::ET_UITextPicOnClickHref);
  EXPECT_EQ(std::get<std::string>(events[0].params_.at(0)), "shop");
}

TEST_F(TextPicTest, TheGeneratorShowsALinksTextOnly) {
  pic_->SetTextPicValue(u"<a href=k><color=#ff0000>go</color></a>");
  Build(pic_);
  // One quad per unit of the output text, of which only "go" has a glyph: 'g' at x 0, 'o' at 8.
  const auto& v = pic_->vertices();
  ASSERT_EQ(v.size(), 4u * 39);
  int drawn = 0;
  for (size_t q = 0; q < v.size(); q += 4)
    if (v[q].position.x != v[q + 1].position.x) ++drawn;
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(v[4 * 25].position.x, 0);
  EXPECT_EQ(v[4 * 26].position.x, 8);
}

TEST_F(TextPicTest, HostileMarkupTakesStepsLinearInItsLength) {
  // Texts that hold no complete form, each unit restarting one: a backtracking matcher of the markup
  // expressions takes cubic (markers) or quadratic time on them.
  for (const char16_t* unit : {u"[1][a]#b", u"[1][a]]#b", u"[1][[", u"<quad id=", u"<quad id=x size=", u"<a href=",
                               u"<a href=k><color=#", u"<a href=k><color=#c>", u"<color=x"}) {
    SCOPED_TRACE(engine::Utf16ToUtf8(unit));
    std::u16string value;
    while (value.size() < 16000) value += unit;
    const uint64_t before = text_steps::count;
    EXPECT_TRUE(pic_->SetTextPicValue(value).empty());
    EXPECT_LE(text_steps::count - before, 40 * value.size());
    EXPECT_EQ(pic_->text(), value);
  }
}

TEST_F(TextPicTest, OnlyTheShownPartOfAValueIsParsed) {
  std::u16string value = u"<quad id=p size=9/>";
  while (value.size() < 200000) value += u"[1][a]#b";
  value += u"<quad id=q size=9/>";
  const uint64_t before = text_steps::count;
  EXPECT_EQ(pic_->SetTextPicValue(value), std::vector<std::string>{"p"});
  EXPECT_LE(text_steps::count - before, 40 * engine::Text::kMaxLength);
  // The rest is kept as written.
  EXPECT_EQ(pic_->text(), value);
  ASSERT_EQ(pic_->img_vertex_list.size(), 1u);
  EXPECT_EQ(pic_->img_vertex_list[0].pic_id, "p");
}

// A typewriter over a text with two pictures the way a script places them: an Image below the text
// with its bottom-left corner at each recorded position. "ab", picture p (x 16 to 32), "cd" on the
// first line (y 84 to 100), "ef" and picture q (x 16 to 32) on the second (y 68 to 84); glyphs 8 wide,
// typed at 80 pixels a second. A picture is drawn, and hit, only once the typing is past its place;
// its colour stays the script's all along; an image below the text at no picture's place is left alone.
TEST_F(TextPicTest, ATypewriterShowsEachPictureOnlyOnceItReachesIt) {
  using engine::Color;
  auto* cam = engine::GameObject::Create("cam")->AddComponent<engine::Camera>();
  cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
  cam->SetBackgroundColor(Color(0, 0, 1, 1));
  auto* typer = go_->AddComponent<UIVerbatim>();
  typer->speed = 80;
  EXPECT_EQ(pic_->SetTextPicValue(u"ab<quad id=p size=16/>cd\nef<quad id=q size=16/>"),
            (std::vector<std::string>{"p", "q"}));
  gui_.loop.Step(0.0f);
  ASSERT_EQ(pic_->ImgPosList(), (std::vector<float>{16, 84, 16, 68}));
  engine::Image* pics[2] = {};
  for (int i = 0; i < 2; ++i) {
    engine::GameObject* p = gui_.Box(i ? "Q" : "P", pic_->ImgPosList()[2 * i], pic_->ImgPosList()[2 * i + 1], 16,
                                     16, go_->transform());
    pics[i] = p->AddComponent<engine::Image>();
    pics[i]->SetColor(Color(1, 0, 0, 1));
  }
  // Something else the game put below the text (a backdrop over the whole text) is never held back.
  engine::GameObject* back = gui_.Box("Back", 100, 0, 16, 16, go_->transform());
  back->AddComponent<engine::Image>()->SetColor(Color(0, 1, 0, 1));
  gui_.Record(pics[0]->gameObject());
  auto at = [](int x, int y) { return engine::Color32(engine::Graphics::screenBuffer()->GetPixel(x, y)); };
  const engine::Color32 blue(0, 0, 255, 255), red(255, 0, 0, 255);
  auto shown = [&](int i) {
    gui_.loop.Step(0.0f);
    const engine::Color32 c = at(24, i ? 76 : 92);
    EXPECT_TRUE(c == red || c == blue) << i;
    return c == red;
  };
  EXPECT_TRUE(shown(0) && shown(1)) << "a text shown whole shows its pictures";
  typer->Play();
  gui_.loop.Step(0.15f);  // 12 pixels typed: "a"
  EXPECT_FALSE(shown(0));
  EXPECT_FALSE(shown(1));
  EXPECT_EQ(at(108, 8), engine::Color32(0, 255, 0, 255)) << "the backdrop";
  EXPECT_EQ(pics[0]->color(), Color(1, 0, 0, 1));
  gui_.Touch(0, 24, 92, engine::TouchPhase::Began, 0.0f);
  gui_.Touch(0, 24, 92, engine::TouchPhase::Ended, 0.0f);
  EXPECT_TRUE(gui_.log.empty()) << "a held-back picture takes no touch";
  gui_.loop.Step(0.1f);  // 20: "ab", the first picture's place is passed
  EXPECT_TRUE(shown(0));
  EXPECT_FALSE(shown(1)) << "a picture on the next line waits for its line";
  gui_.Touch(0, 24, 92, engine::TouchPhase::Began, 0.0f);
  gui_.Touch(0, 24, 92, engine::TouchPhase::Ended, 0.0f);
  EXPECT_NE(std::find(gui_.log.begin(), gui_.log.end(), "P:down"), gui_.log.end());
  gui_.loop.Step(0.3f);  // 44: "ab", "cd", "e"
  EXPECT_FALSE(shown(1));
  gui_.loop.Step(0.1f);  // 52: the whole text
  EXPECT_TRUE(shown(0) && shown(1));
  // Played again: held back again; a typewriter switched off holds back nothing; Stop shows all.
  typer->Play();
  gui_.loop.Step(0.05f);
  EXPECT_FALSE(shown(0));
  typer->SetEnabled(false);
  EXPECT_TRUE(shown(0) && shown(1));
  typer->SetEnabled(true);
  typer->Play();
  gui_.loop.Step(0.05f);
  EXPECT_FALSE(shown(0));
  typer->Stop();
  gui_.loop.Step(0.0f);
  EXPECT_TRUE(shown(0) && shown(1));
  EXPECT_EQ(pics[1]->color(), Color(1, 0, 0, 1));
}
