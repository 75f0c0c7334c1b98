/*
 * Checks a skill button widget that counts down charges, the skill's own cooldown and a shared
 * one, and shows them through child images and texts. The fixture builds the children first and
 * then adds the widget. A test hands over numbers with SetCooldown or whole records with
 * SetCDInfo, steps the frame loop, and reads back fills, texts, active flags and the record from
 * GetCDInfo. The time scale is global, so it is set to 1 before and after each test.
 */
#include "ui/ui_spell_cooldown.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/time.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::GameObject;
using engine::Image;
using engine::Text;

// A skill button with every child the widget looks up: Num (Num/CD, Num/Text), CD (CD/Fill), CD2
// (CD2/Fill) and Text.
class UISpellCooldownTest : public ::testing::Test, public engine::gui_test::GuiFixture {
 protected:
  void SetUp() override {
    engine::Time::SetTimeScale(1);
    button = Box("Skill", 0, 0, 100, 100);
    engine::Transform* t = button->transform();
    num = Box("Num", 0, 0, 20, 20, t);
    // Two children are named CD and two are named Text. Only the parent tells them apart, so this
    // one must sit under Num and not directly under the button.
    small_fill = Box("CD", 0, 0, 20, 20, num->transform())->AddComponent<Image>();
    num_text = Box("Text", 0, 0, 20, 20, num->transform())->AddComponent<Text>();
    cd = Box("CD", 0, 0, 100, 100, t);
    fill = Box("Fill", 0, 0, 100, 100, cd->transform())->AddComponent<Image>();
    cd2 = Box("CD2", 0, 0, 100, 100, t);
    fill2 = Box("Fill", 0, 0, 100, 100, cd2->transform())->AddComponent<Image>();
    text = Box("Text", 0, 0, 100, 100, t)->AddComponent<Text>();
    widget = button->AddComponent<UISpellCooldown>();
  }
  // Runs even when a failed ASSERT leaves a test early with the scale at 0.
  void TearDown() override { engine::Time::SetTimeScale(1); }
  void Run(float seconds) {  // in steps exact in binary
    // 0.25 adds up without rounding, so Run(1.0f) takes exactly four steps. A length that isn't a
    // multiple of 0.25 is rounded up to the next step.
    for (float t = 0; t < seconds; t += 0.25f) loop.Step(0.25f);
  }

  GameObject *button, *num, *cd, *cd2;
  Image *small_fill, *fill, *fill2;
  Text *num_text, *text;
  UISpellCooldown* widget;
};

TEST_F(UISpellCooldownTest, ASingleChargeCountsDownWithUnscaledTimeAndHidesWhenReady) {
  // At a scale of 0 scaled time stands still, so the second pass succeeds only if the countdown
  // uses unscaled time.
  for (float scale : {1.0f, 0.0f}) {
    SCOPED_TRACE(scale);
    engine::Time::SetTimeScale(scale);
    // The arguments are the maximum and current charges, the cooldown and what is left of it, the
    // same pair for the shared cooldown, and an index. Here 4 of 10 seconds are left, a fill of
    // 0.4.
    widget->SetCooldown(1, 0, 10, 4, 1, 0, 0);
    EXPECT_FLOAT_EQ(fill->fillAmount(), 0.4f);
    EXPECT_EQ(text->textUtf8(), "4");
    EXPECT_TRUE(cd->activeSelf());
    EXPECT_FALSE(num->activeSelf()) << "one charge shows no count";
    Run(1.0f);
    EXPECT_FLOAT_EQ(fill->fillAmount(), 0.3f);
    EXPECT_EQ(text->textUtf8(), "3");
    Run(3.0f);
    const SpellCDInfo* info = widget->GetCDInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->cur_count, 1);
    EXPECT_FALSE(info->is_update_cd);
    EXPECT_EQ(fill->fillAmount(), 0);
    EXPECT_EQ(text->textUtf8(), "");
    EXPECT_FALSE(cd->activeSelf());
  }
}

// The numbers up to cur_common_cd go to SetCooldown in this order; the fields after them are the
// expected display.
struct ShownCase {
  const char* what;
  int max_count, cur_count;
  float cd, cur_cd, common_cd, cur_common_cd;
  float fill, small_fill;
  const char* text;
  const char* num_text;  // null: the count object is hidden
};

TEST_F(UISpellCooldownTest, SetCooldownShowsFillTextAndChargesAsComputedByHand) {
  const ShownCase cases[] = {
      // 2.5 / 10 on the charge being refilled; a charge is ready, so the main fill and text stay empty.
      {"3 charges, 1 ready", 3, 1, 10, 2.5f, 0, 0, 0, 0.25f, "", "1"},
      {"3 charges, none ready", 3, 0, 10, 2.5f, 0, 0, 0.25f, 0, "3", "0"},
      // The shared 0.8 s outlasts the 0.5 s left: fill 0.8 / 1; no text for a shared cooldown of 1 s or less.
      {"shared cooldown of 0.8 s", 1, 0, 10, 0.5f, 1, 0.8f, 0.8f, 0, "", nullptr},
      {"shared cooldown of 3.2 s of 4", 1, 0, 10, 0.5f, 4, 3.2f, 0.8f, 0, "4", nullptr},
      {"ready", 1, 1, 10, 0, 0, 0, 0, 0, "", nullptr},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the 0.25 left by the first row, since the second row expects 0 here.
    small_fill->SetFillAmount(0);
    widget->SetCooldown(c.max_count, c.cur_count, c.cd, c.cur_cd, c.common_cd, c.cur_common_cd, 0);
    EXPECT_FLOAT_EQ(fill->fillAmount(), c.fill);
    // Seconds are shown rounded up: 2.5 gives "3" and 3.2 gives "4".
    EXPECT_EQ(text->textUtf8(), c.text);
    EXPECT_EQ(num->activeSelf(), c.num_text != nullptr);
    if (c.num_text) {
      EXPECT_EQ(num_text->textUtf8(), c.num_text);
      EXPECT_FLOAT_EQ(small_fill->fillAmount(), c.small_fill);
    }
  }
}

TEST_F(UISpellCooldownTest, ASharedCooldownRunsOutAndTheSkillsOwnTakesOver) {
  // The shared 3.2 s outlast the skill's own 2 s, so the fill is 3.2 / 4 and not 2 / 10.
  widget->SetCooldown(1, 0, 10, 2, 4, 3.2f, 0);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 0.8f);
  EXPECT_EQ(text->textUtf8(), "4");
  // Both cooldowns run at the same time. The shared one is still the longer, and 1.7 is shown as
  // "2".
  Run(1.5f);  // shared 1.7 left, own 0.5
  EXPECT_FLOAT_EQ(fill->fillAmount(), 1.7f / 4);
  EXPECT_EQ(text->textUtf8(), "2");
  Run(1.75f);  // shared done, own done
  EXPECT_EQ(fill->fillAmount(), 0);
  EXPECT_FALSE(cd->activeSelf());
}

TEST_F(UISpellCooldownTest, WithoutAMainRecordTheSecondDrivesTheMainFill) {
  auto info2 = std::make_shared<SpellCDInfo>();
  info2->max_count = 1;
  info2->cd = 8;
  info2->cur_cd = 2;
  widget->SetCDInfo(nullptr, info2, 0);
  EXPECT_FALSE(cd->activeSelf());
  EXPECT_TRUE(cd2->activeSelf()) << "info2 is counting down";
  EXPECT_FALSE(info2->is_main);
  // With no main record the second one takes slot 0 and slot 1 stays empty. The pointer comparison
  // shows that the caller's own object is used, not a copy.
  EXPECT_EQ(widget->GetCDInfo(0), info2.get());
  EXPECT_EQ(widget->GetCDInfo(1), nullptr);
  // 2 of 8 seconds are left. The value goes to the main fill, while the fill under CD2 stays at 0.
  EXPECT_FLOAT_EQ(fill->fillAmount(), 0.25f);
  EXPECT_EQ(fill2->fillAmount(), 0);
  EXPECT_EQ(text->textUtf8(), "2");
  Run(2.0f);
  EXPECT_EQ(info2->cur_count, 1) << "the script's record is the one counted down";
  EXPECT_FALSE(cd2->activeSelf());

  auto ready = std::make_shared<SpellCDInfo>();
  // All charges are there, so nothing is left to count down.
  ready->max_count = ready->cur_count = 2;
  widget->SetCDInfo(nullptr, ready, 5);  // index past the list: no text, count hidden
  EXPECT_FALSE(cd2->activeSelf()) << "a record at rest hides its object";
  EXPECT_FALSE(num->activeSelf());
  EXPECT_EQ(text->textUtf8(), "");
}

TEST_F(UISpellCooldownTest, AChargeRefilledStartsTheNextFromFullDroppingTheOvershoot) {
  widget->SetCooldown(3, 0, 10, 0.3f, 0, 0, 0);
  Run(0.5f);  // 0.2 s past the first charge: the next starts at 10, not 9.8
  const SpellCDInfo* info = widget->GetCDInfo(0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->cur_count, 1);
  EXPECT_FLOAT_EQ(info->cur_cd, 10);
  EXPECT_EQ(num_text->textUtf8(), "1");
  // One charge is ready while the next refills, so progress shows on the small fill, full at 10 /
  // 10, as in the "1 ready" row above.
  EXPECT_FLOAT_EQ(small_fill->fillAmount(), 1);
}

TEST_F(UISpellCooldownTest, MissingChildrenAreSkipped) {
  // None of the children the widget looks up exist here, yet its record must still count down.
  GameObject* bare = Box("Bare", 0, 0, 10, 10);
  auto* w = bare->AddComponent<UISpellCooldown>();
  w->SetCooldown(2, 0, 5, 1, 0, 0, 0);
  Run(2.0f);
  ASSERT_NE(w->GetCDInfo(0), nullptr);
  // The first charge arrives after 1 s and the next needs 5 s more, so 2 s give exactly one.
  EXPECT_EQ(w->GetCDInfo(0)->cur_count, 1);
}

}  // namespace
