/*
 * Steps a switch that shows one of two children at a time and fades their common CanvasGroup in,
 * holds it, fades it out and then changes to the other child. The tests compare the opacity and
 * the active child with the time passed, using quarter-second frames that a float adds up exactly.
 * Each test starts with a new switch on its second child.
 */
#include "ui/ui_object_switch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/gui/canvas_group.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::GameObject;

class UIObjectSwitchTest : public ::testing::Test, public engine::gui_test::GuiFixture {
 protected:
  // The group and both children exist before the switch is added, because the first test expects
  // Value1 to be inactive without any step.
  UIObjectSwitchTest() {
    GameObject* go = Box("Switch", 0, 0, 100, 100);
    group = go->AddComponent<engine::CanvasGroup>();
    value1 = Box("Value1", 0, 0, 10, 10, go->transform());
    value2 = Box("Value2", 0, 0, 10, 10, go->transform());
    sw = go->AddComponent<UIObjectSwitch>();
  }
  engine::CanvasGroup* group = nullptr;
  GameObject* value1 = nullptr;
  GameObject* value2 = nullptr;
  UIObjectSwitch* sw = nullptr;
};

TEST_F(UIObjectSwitchTest, FadesInHoldsFadesOutAndSwitchesWithTheDefaults) {
  EXPECT_EQ(sw->cur_show_index, 2);
  EXPECT_TRUE(value2->activeSelf());
  EXPECT_FALSE(value1->activeSelf());
  // Quarter-second frames: exact sums. Opacity after the frame ending at t seconds.
  struct Point {
    float t, alpha;
  };
  // The ten seconds include the fade-in: opacity is 0.25 / 0.5 = 0.5 after the first frame, and
  // the fade-out runs from 10 to 10.5, so 10.25 gives 0.5 again.
  const Point points[] = {{0.25f, 0.5f}, {0.5f, 1.0f}, {0.75f, 1.0f}, {10.0f, 1.0f}, {10.25f, 0.5f}, {10.5f, 0.0f}};
  float t = 0.0f;
  for (const Point& p : points) {
    while (t < p.t) {
      loop.Step(0.25f);
      t += 0.25f;
    }
    EXPECT_FLOAT_EQ(group->alpha(), p.alpha) << p.t;
    EXPECT_TRUE(value2->activeSelf()) << p.t;
  }
  // Past 10.5 s: the other child, opacity 0, a new round.
  loop.Step(0.25f);
  EXPECT_EQ(sw->cur_show_index, 1);
  EXPECT_TRUE(value1->activeSelf());
  EXPECT_FALSE(value2->activeSelf());
  EXPECT_EQ(group->alpha(), 0.0f);
  EXPECT_EQ(sw->cur_time, 0.0f);
  loop.Step(0.25f);
  EXPECT_FLOAT_EQ(group->alpha(), 0.5f);
  // ResetSwitch starts over on the second child.
  sw->ResetSwitch();
  EXPECT_EQ(sw->cur_show_index, 2);
  EXPECT_TRUE(value2->activeSelf());
  EXPECT_FALSE(value1->activeSelf());
  EXPECT_EQ(sw->cur_time, 0.0f);
}

TEST_F(UIObjectSwitchTest, NegativeOrNanTimesAreRefusedAndZeroFadeSwitchesAtOnce) {
  EXPECT_FALSE(sw->SetAlphaTime(-1.0f));
  EXPECT_FALSE(sw->SetContinueTime(std::numeric_limits<float>::quiet_NaN()));
  // A refused value leaves the field as it was, here at the defaults.
  EXPECT_EQ(sw->alpha_time, 0.5f);
  EXPECT_EQ(sw->continue_time, 10.0f);
  ASSERT_TRUE(sw->SetAlphaTime(0.0f));
  ASSERT_TRUE(sw->SetContinueTime(0.5f));
  // With no fade and a hold of 0.5 s, the frames ending at 0.25 and 0.5 are fully opaque and the
  // third, past 0.5, switches.
  loop.Step(0.25f);
  EXPECT_EQ(group->alpha(), 1.0f);
  loop.Step(0.25f);
  EXPECT_EQ(group->alpha(), 1.0f);
  loop.Step(0.25f);
  EXPECT_EQ(sw->cur_show_index, 1);
  // Dividing a time of 0 by a fade time of 0 would give NaN, so the opacity is checked right after
  // the switch.
  EXPECT_FALSE(std::isnan(group->alpha()));
}

}  // namespace
