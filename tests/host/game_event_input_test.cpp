// The input relay: the joystick's notifications and the application's focus and pause as events, and
// the ray-cast tests, over a real canvas, event system and joystick driven by injected touches.
#include "host/game_event_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "tests/engine/gui/gui_test_support.h"
#include "tests/host/host_test_support.h"
#include "tests/ui/ui_joystick_support.h"
#include "ui/ui_joystick.h"

namespace {

using engine::GameObject;
using engine::TouchPhase;
using engine::Vector2;
using engine::Vector3;
using M = GameEventMgr;

class GameEventInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();  // ui's entry hands the joystick's notifications to the relay
    Take();
  }
  void TearDown() override { engine::Input::Clear(); }
  // The events queued since the last call, described.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    for (const GameEvent& e : M::GetInstance()->GetAllEvents()) out.push_back(Describe(e));
    return out;
  }
  GameEventInput* AddRelay(const char* name = "Input") {
    return GameObject::Create(name)->AddComponent<GameEventInput>();
  }

  engine::gui_test::GuiFixture f;
};

TEST_F(GameEventInputTest, AJoystickDragGivesStartThenAMoveEachFrameThenEndWithZero) {
  AddRelay();
  // The pad comes to rest under the press; the knob is then the finger's offset from the pad's centre.
  ui_test::BuildJoystick(f);
  f.loop.Step(1.0f / 30);  // the relay's first frame
  std::vector<std::vector<std::string>> frames;
  auto frame = [&](float x, float y, TouchPhase phase) {
    f.Touch(0, x, y, phase);
    frames.push_back(Take());
  };
  frame(150, 150, TouchPhase::Began);       // the knob at the pad's centre, inside the dead zone: nothing
  frame(210, 150, TouchPhase::Moved);       // past the drag threshold and the dead zone: start
  frame(210, 150, TouchPhase::Stationary);  // held: a move each frame
  frame(400, 150, TouchPhase::Moved);       // limited to the pad's radius
  frame(400, 150, TouchPhase::Ended);       // released: end with the zero vector
  frame(400, 150, TouchPhase::Ended);
  const std::string start = "701 none [i:20, v2:(60,0)]";
  const std::string move60 = "701 none [i:21, v2:(60,0)]";
  const std::string move100 = "701 none [i:21, v2:(100,0)]";
  const std::string end = "701 none [i:22, v2:(0,0)]";
  const std::vector<std::vector<std::string>> expected = {
      {}, {start, move60}, {move60}, {move100}, {end}, {}};
  EXPECT_EQ(frames, expected);
}

TEST_F(GameEventInputTest, TheClickNotificationIsRelayedButTheJoystickNeverRaisesIt) {
  AddRelay();
  f.loop.Step(1.0f / 30);
  UIJoystick::OnJoystickClick.Invoke(Vector2(3, 4));
  EXPECT_EQ(Take(), (std::vector<std::string>{"701 none [i:23, v2:(3,4)]"}));
  // A whole tap on a pad, in and out of the dead zone: never kind 23.
  GameObject* pad = f.Hit("Pad", 0, 0, 300, 300);
  pad->AddComponent<UIJoystick>();
  f.Touch(0, 2, 2, TouchPhase::Began);
  f.Touch(0, 50, 2, TouchPhase::Moved);
  f.Touch(0, 50, 2, TouchPhase::Ended);
  for (const std::string& e : Take()) EXPECT_EQ(e.find("i:23"), std::string::npos) << e;
}

TEST_F(GameEventInputTest, FocusAndPauseAreForwardedFromTheFirstFrameOn) {
  AddRelay();
  engine::Application::SimulateFocus(false);
  engine::Application::SimulatePause(true);
  EXPECT_TRUE(Take().empty()) << "before the first frame";
  f.loop.Step(1.0f / 30);
  engine::Application::SimulateFocus(true);
  engine::Application::SimulatePause(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"3 none [b:true]", "4 none [b:false]"}));
}

TEST_F(GameEventInputTest, ARelayDisabledOnceForwardsNoMoreJoystickInput) {
  GameEventInput* relay = AddRelay();
  f.loop.Step(1.0f / 30);
  UIJoystick::OnJoystickStart.Invoke(Vector2(20, 0));
  EXPECT_EQ(Take().size(), 1u);
  relay->SetEnabled(false);
  UIJoystick::OnJoystickStart.Invoke(Vector2(20, 0));
  relay->SetEnabled(true);
  f.loop.Step(1.0f / 30);
  UIJoystick::OnJoystickStart.Invoke(Vector2(20, 0));
  UIJoystick::OnJoystickMove.Invoke(Vector2(20, 0));
  EXPECT_TRUE(Take().empty());
  // Focus still reaches it: that comes from the engine, not from a subscription.
  engine::Application::SimulateFocus(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"3 none [b:false]"}));
}

TEST_F(GameEventInputTest, ADuplicateForwardsNothing) {
  GameEventInput* first = AddRelay("First");
  LogCapture log;
  GameEventInput* second = AddRelay("Second");
  EXPECT_FALSE(second->enabled());
  EXPECT_EQ(log.Count("单件已存在！"), 1u);
  f.loop.Step(1.0f / 30);
  EXPECT_EQ(GameEventInput::Instance(), first);
  EXPECT_EQ(second->_event_mgr_, nullptr);
  UIJoystick::OnJoystickEnd.Invoke(Vector2());
  engine::Application::SimulatePause(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"701 none [i:22, v2:(0,0)]", "4 none [b:true]"})) << "the first only";
  second->SetEnabled(true);  // a script enabling it again
  f.loop.Step(1.0f / 30);
  UIJoystick::OnJoystickEnd.Invoke(Vector2());
  EXPECT_EQ(Take().size(), 1u) << "still the first only";
  second->SetEnabled(false);
  engine::Object::DestroyImmediate(first->gameObject());
  UIJoystick::OnJoystickEnd.Invoke(Vector2());
  engine::Application::SimulatePause(false);
  EXPECT_TRUE(Take().empty());
}

TEST_F(GameEventInputTest, IsContainTransformWalksUpFromT) {
  GameObject* parent = GameObject::Create("Parent");
  GameObject* a = GameObject::Create("A", parent->transform());
  GameObject* child = GameObject::Create("Child", a->transform());
  GameObject* other = GameObject::Create("Other");
  struct Case {
    const char* what;
    const engine::Transform* target;
    const engine::Transform* t;
    bool contains;
  };
  const Case cases[] = {
      {"itself", a->transform(), a->transform(), true},
      {"a child", a->transform(), child->transform(), true},
      {"a grandchild of the parent", parent->transform(), child->transform(), true},
      {"the parent", a->transform(), parent->transform(), false},
      {"an unrelated object", a->transform(), other->transform(), false},
      {"no t", a->transform(), nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(GameEventInput::IsContainTransform(c.target, c.t), c.contains) << c.what;
}

TEST_F(GameEventInputTest, RayCastTestsFollowTheFrontMostHit) {
  // Panel 0..200 x 0..200 with a child Icon 20..60 in front of it; Cover (a later sibling) over 150..250.
  GameObject* panel = f.Hit("Panel", 0, 0, 200, 200);
  GameObject* icon = f.Hit("Icon", 20, 20, 40, 40, panel->transform());
  GameObject* cover = f.Hit("Cover", 150, 0, 100, 200);
  struct Case {
    const char* what;
    Vector3 at;
    bool on_ui;
    bool on_panel;
    std::vector<GameObject*> hits;
  };
  const Case cases[] = {
      {"the panel alone", {100, 100, 0}, true, true, {panel}},
      {"its child in front", {30, 30, 0}, true, true, {icon, panel}},
      {"another object in front", {175, 100, 0}, true, false, {cover, panel}},
      {"the cover alone", {225, 100, 0}, true, false, {cover}},
      {"nothing", {400, 400, 0}, false, false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GameEventInput::IsPositionOnUI(c.at), c.on_ui) << c.what;
    EXPECT_EQ(GameEventInput::IsPositionOnGo(panel, c.at), c.on_panel) << c.what;
    std::vector<GameObject*> hits;
    for (const auto& r : GameEventInput::RayCastUI(c.at)) hits.push_back(r.gameObject.Get());
    EXPECT_EQ(hits, c.hits) << c.what;
  }
  EXPECT_TRUE(GameEventInput::IsPositionOnGo(icon, {30, 30, 0}));
  EXPECT_FALSE(GameEventInput::IsPositionOnGo(nullptr, {30, 30, 0}));
}

TEST_F(GameEventInputTest, IsTouchOnUIAsksTheEventSystemForThatFinger) {
  f.Hit("Panel", 0, 0, 200, 200);
  engine::Touch over;
  over.fingerId = 0;
  over.position = Vector2(50, 50);
  engine::Touch away;
  away.fingerId = 1;
  away.position = Vector2(500, 500);
  engine::Input::InjectTouch(over);
  engine::Input::InjectTouch(away);
  f.loop.Step(1.0f / 30);
  EXPECT_TRUE(GameEventInput::IsTouchOnUI(over));
  EXPECT_FALSE(GameEventInput::IsTouchOnUI(away));
  engine::Touch unknown;
  unknown.fingerId = 7;
  EXPECT_FALSE(GameEventInput::IsTouchOnUI(unknown));
}

TEST(GameEventInput, WithoutAnEventSystemTheRayCastsFindNothing) {
  engine::FrameLoop loop;
  EXPECT_FALSE(GameEventInput::IsPositionOnUI({10, 10, 0}));
  EXPECT_TRUE(GameEventInput::RayCastUI({10, 10, 0}).empty());
  EXPECT_FALSE(GameEventInput::IsTouchOnUI(engine::Touch{}));
}

}  // namespace
