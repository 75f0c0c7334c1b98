#include "engine/core/input.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/frame_loop.h"

namespace engine {
namespace {

class InputTest : public ::testing::Test {
 protected:
  FrameLoop loop;
};

TEST_F(InputTest, KeysAreSeenFromTheNextFrameAndDownForOneFrame) {
  Input::InjectKey(KeyCode::Escape, true);
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
  loop.Step(0.02f);
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::anyKeyDown());
  loop.Step(0.02f);
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
  Input::InjectKey(KeyCode::Escape, false);
  loop.Step(0.02f);
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  loop.Step(0.02f);
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
}

TEST_F(InputTest, TouchesKeepTheirFingerAcrossFrames) {
  Input::SetSimulateMouseWithTouches(true);
  Input::InjectTouch({0, {10, 20}, {}, 0, 1, TouchPhase::Began});
  loop.Step(0.02f);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), Vector3(10, 20, 0));
  loop.Step(0.02f);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_TRUE(Input::GetMouseButton(0));
  Input::InjectTouch({0, {15, 20}, {5, 0}, 0.02f, 1, TouchPhase::Moved});
  Input::InjectTouch({1, {100, 100}, {}, 0, 1, TouchPhase::Began});
  loop.Step(0.02f);
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(5, 0));
  Input::InjectTouch({0, {15, 20}, {}, 0, 1, TouchPhase::Ended});
  loop.Step(0.02f);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  loop.Step(0.02f);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(5).fingerId, 0);  // out of range: default, logged
}

TEST_F(InputTest, MouseButtonsAndAxes) {
  Input::InjectMouseButton(1, true);
  Input::InjectMousePosition({3, 4, 0});
  Input::InjectAxis("Horizontal", -1);
  Input::InjectMouseButton(9, true);  // refused
  loop.Step(0.02f);
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_FALSE(Input::GetMouseButton(9));
  EXPECT_EQ(Input::mousePosition(), Vector3(3, 4, 0));
  EXPECT_EQ(Input::GetAxis("Horizontal"), -1);
  EXPECT_EQ(Input::GetAxis("Vertical"), 0);
  Input::ResetInputAxes();
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0);
}

// mouseDrivenByTouches: set by a simulated touch, kept while nothing else moves the mouse, cleared by an
// injected mouse position or button; a touch that doesn't drive the mouse leaves it alone.
TEST_F(InputTest, TheMouseKnowsWhetherTouchesMovedIt) {
  const struct {
    const char* step;
    std::function<void()> inject;
    bool driven;
  } steps[] = {
      {"nothing yet", [] {}, false},
      {"a touch begins", [] { Input::InjectTouch({0, {10, 20}, {}, 0, 1, TouchPhase::Began}); }, true},
      {"it rests", [] {}, true},
      {"it lifts", [] { Input::InjectTouch({0, {10, 20}, {}, 0, 1, TouchPhase::Ended}); }, true},
      {"an idle frame after", [] {}, true},
      {"the mouse moves", [] { Input::InjectMousePosition({30, 40, 0}); }, false},
      {"another touch", [] { Input::InjectTouch({0, {5, 5}, {}, 0, 1, TouchPhase::Began}); }, true},
      {"a mouse button", [] { Input::InjectMouseButton(1, true); }, false},
      {"a touch again", [] { Input::InjectTouch({0, {6, 6}, {}, 0, 1, TouchPhase::Moved}); }, true},
      {"a scroll", [] { Input::InjectMouseScroll({0, 1}); }, false},
      {"a touch without simulation",
       [] {
         Input::SetSimulateMouseWithTouches(false);
         Input::InjectTouch({1, {50, 50}, {}, 0, 1, TouchPhase::Began});
       },
       false},
  };
  for (const auto& s : steps) {
    s.inject();
    loop.Step(0.02f);
    EXPECT_EQ(Input::mouseDrivenByTouches(), s.driven) << s.step;
  }
  Input::SetSimulateMouseWithTouches(true);
}

}  // namespace
}  // namespace engine
