// The joystick driven by injected touches through the event system, one fixed frame per touch: its
// reports per frame, the pad's clamp and follow, and the owning pointer.
#include "ui/ui_joystick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/input.h"
#include "tests/engine/gui/gui_test_support.h"
#include "tests/ui/ui_joystick_support.h"

namespace {

using engine::GameObject;
using engine::TouchPhase;
using engine::Vector2;
using engine::Vector3;

std::string Fmt(const char* kind, Vector2 v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s:%g,%g", kind, std::round(v.x * 100) / 100, std::round(v.y * 100) / 100);
  return buf;
}

class UIJoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    tokens_ = {UIJoystick::OnJoystickStart.Add([this](Vector2 v) { now_.push_back(Fmt("start", v)); }),
               UIJoystick::OnJoystickMove.Add([this](Vector2 v) { now_.push_back(Fmt("move", v)); }),
               UIJoystick::OnJoystickEnd.Add([this](Vector2 v) { now_.push_back(Fmt("end", v)); })};
  }
  void TearDown() override {
    UIJoystick::OnJoystickStart.Remove(tokens_[0]);
    UIJoystick::OnJoystickMove.Remove(tokens_[1]);
    UIJoystick::OnJoystickEnd.Remove(tokens_[2]);
    engine::Input::Clear();
  }
  // One frame with a touch; what the joystick reported in it.
  std::vector<std::string> Frame(int finger, float x, float y, TouchPhase phase) {
    now_.clear();
    f.Touch(finger, x, y, phase);
    return now_;
  }
  UIJoystick* Build() {
    UIJoystick* j = ui_test::BuildJoystick(f);
    f.loop.Step(1.0f / 30);  // its first frame resets it
    now_.clear();
    return j;
  }
  static Vector2 LocalXY(engine::Transform* t) {
    const Vector3 p = t->localPosition();
    return Vector2(p.x, p.y);
  }

  engine::gui_test::GuiFixture f;
  std::vector<int> tokens_;
  std::vector<std::string> now_;
};

TEST_F(UIJoystickTest, StartMoveAndEndFollowTheDeadZone) {
  Build();
  struct Step {
    float x;
    TouchPhase phase;
    std::vector<std::string> reports;
  };
  // The press puts the pad's centre under the finger at (150, 150); x is the finger's screen x.
  const std::vector<Step> steps = {
      {150, TouchPhase::Began, {}},
      {160, TouchPhase::Moved, {}},  // 10 px: on the dead zone's rim, still inside
      {190, TouchPhase::Moved, {"start:40,0", "move:40,0"}},
      {190, TouchPhase::Stationary, {"move:40,0"}},
      {155, TouchPhase::Moved, {"end:0,0"}},  // back into the dead zone
      {155, TouchPhase::Stationary, {}},
      {100, TouchPhase::Moved, {"start:-50,0", "move:-50,0"}},  // leaving it again starts again
      {100, TouchPhase::Ended, {"end:0,0"}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(Frame(0, steps[i].x, 150, steps[i].phase), steps[i].reports) << "step " << i;
  }
  now_.clear();
  f.loop.Step(1.0f / 30);
  EXPECT_TRUE(now_.empty());
}

TEST_F(UIJoystickTest, TheKnobStopsAtTheRimAndThePadFollowsUnlessFixed) {
  struct Case {
    bool fixed;
    float pad_x_after_330, pad_x_after_500;
  };
  for (const Case& c : {Case{false, 230, 300}, Case{true, 150, 150}}) {
    SCOPED_TRACE(c.fixed ? "fixed" : "following");
    GameObject* old = GameObject::Find("Canvas/Region");
    if (old) engine::Object::DestroyImmediate(old);
    UIJoystick* j = Build();
    j->SetJoystickFixPos(c.fixed);
    Frame(0, 150, 150, TouchPhase::Began);
    // 180 px right of the pad's centre: the knob stops at the rim (100); a following pad moves the other 80
    // so the knob stays under the finger.
    Frame(0, 330, 150, TouchPhase::Moved);
    EXPECT_EQ(LocalXY(j->_js_touch_trans_.Get()), Vector2(100, 0));
    EXPECT_EQ(LocalXY(j->_js_trans_.Get()), Vector2(c.pad_x_after_330, 150));
    EXPECT_EQ(j->_cur_joystick_dir_, Vector2(100, 0));
    // Past the region the pad stops at its upper bound, 400 - 100.
    Frame(0, 500, 150, TouchPhase::Moved);
    EXPECT_EQ(LocalXY(j->_js_trans_.Get()), Vector2(c.pad_x_after_500, 150));
    EXPECT_EQ(j->_cur_joystick_dir_, Vector2(100, 0));
    Frame(0, 500, 150, TouchPhase::Ended);
    EXPECT_EQ(j->_js_trans_->anchoredPosition(), Vector2(150, 150)) << "back at rest";
    EXPECT_EQ(LocalXY(j->_js_touch_trans_.Get()), Vector2(0, 0));
  }
}

TEST_F(UIJoystickTest, APressNearACornerClampsThePadAndStartsAtOnce) {
  UIJoystick* j = Build();
  // The pad can't go below 100 + 20 nor above 400 - 100: under (20, 390) it sits at (120, 300), and the
  // finger is (-100, 90) from its centre, beyond the rim.
  const std::vector<std::string> got = Frame(0, 20, 390, TouchPhase::Began);
  const double len = std::sqrt(100.0 * 100.0 + 90.0 * 90.0);
  const Vector2 rim(static_cast<float>(-100.0 / len * 100.0), static_cast<float>(90.0 / len * 100.0));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], Fmt("start", rim));
  EXPECT_EQ(LocalXY(j->_js_trans_.Get()), Vector2(120, 300));
  EXPECT_NEAR(j->_cur_joystick_dir_.x, rim.x, 1e-4);
  EXPECT_NEAR(j->_cur_joystick_dir_.y, rim.y, 1e-4);
}

TEST_F(UIJoystickTest, TheClampTestsTheLowerBoundFirst) {
  UIJoystick* j = Build();
  // A region 200 wide: the upper bound 200 - 100 lies below the lower bound 120.
  j->_js_region_trans_->SetSizeDelta(Vector2(200, 200));
  EXPECT_EQ(j->_region_size_, Vector2(200, 200)) << "sizes follow the region";
  struct Case {
    float in, out;
  };
  for (const Case& c : {Case{50, 120}, Case{110, 120}, Case{500, 100}}) {
    j->_SetAreaPos(Vector2(c.in, c.in));
    EXPECT_EQ(LocalXY(j->_js_trans_.Get()), Vector2(c.out, c.out)) << c.in;
  }
}

TEST_F(UIJoystickTest, ASecondFingerEndsTheFirstTouchAndOwnsTheJoystick) {
  UIJoystick* j = Build();
  Frame(0, 150, 150, TouchPhase::Began);
  EXPECT_EQ(Frame(0, 190, 150, TouchPhase::Moved), (std::vector<std::string>{"start:40,0", "move:40,0"}));
  // Finger 1 presses: finger 0's touch ends; the pad jumps under finger 1, whose knob sits in the dead zone.
  EXPECT_EQ(Frame(1, 300, 300, TouchPhase::Began), (std::vector<std::string>{"end:0,0"}));
  EXPECT_EQ(j->_cur_pointer_id_, 1);
  EXPECT_EQ(Frame(0, 190, 150, TouchPhase::Ended), std::vector<std::string>{}) << "the first finger's release is ignored";
  EXPECT_TRUE(j->_is_touching_);
  EXPECT_EQ(Frame(1, 300, 350, TouchPhase::Moved), (std::vector<std::string>{"start:0,50", "move:0,50"}));
  EXPECT_EQ(Frame(1, 300, 350, TouchPhase::Ended), (std::vector<std::string>{"end:0,0"}));
  EXPECT_EQ(j->_cur_pointer_id_, -1);
}

TEST_F(UIJoystickTest, TheKnobShowsItsTouchedLookOnlyWhileTouched) {
  UIJoystick* j = Build();
  GameObject* still = j->_js_touch_static_go_.Get();
  GameObject* moving = j->_js_touch_dynamic_go_.Get();
  ASSERT_TRUE(still && moving);
  EXPECT_TRUE(still->activeSelf());
  EXPECT_FALSE(moving->activeSelf());
  Frame(0, 150, 150, TouchPhase::Began);
  EXPECT_FALSE(still->activeSelf());
  EXPECT_TRUE(moving->activeSelf());
  Frame(0, 150, 150, TouchPhase::Ended);
  EXPECT_TRUE(still->activeSelf());
  EXPECT_FALSE(moving->activeSelf());
}

TEST_F(UIJoystickTest, ResettingWhileStartedReportsTheEnd) {
  struct Case {
    const char* what;
    void (*reset)(UIJoystick*);
  };
  const Case cases[] = {
      {"SetJoystickFixPos", [](UIJoystick* j) { j->SetJoystickFixPos(true); }},
      {"disable", [](UIJoystick* j) { j->SetEnabled(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (GameObject* old = GameObject::Find("Canvas/Region")) engine::Object::DestroyImmediate(old);
    engine::Input::Clear();
    UIJoystick* j = Build();
    Frame(0, 150, 150, TouchPhase::Began);
    Frame(0, 190, 150, TouchPhase::Moved);
    now_.clear();
    c.reset(j);
    EXPECT_EQ(now_, (std::vector<std::string>{"end:0,0"}));
    EXPECT_FALSE(j->_is_touching_);
    EXPECT_EQ(j->_cur_joystick_dir_, Vector2(0, 0));
  }
}

TEST_F(UIJoystickTest, ASubscriberMayDestroyTheJoystick) {
  UIJoystick* j = Build();
  GameObject* region = j->gameObject();
  const int token = UIJoystick::OnJoystickStart.Add([region](Vector2) { engine::Object::DestroyImmediate(region); });
  Frame(0, 150, 150, TouchPhase::Began);
  Frame(0, 190, 150, TouchPhase::Moved);
  EXPECT_EQ(GameObject::Find("Canvas/Region"), nullptr);
  Frame(0, 190, 150, TouchPhase::Ended);
  UIJoystick::OnJoystickStart.Remove(token);
}

}  // namespace
