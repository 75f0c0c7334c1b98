// The joystick walk: a character built with bundletool walks over "Land" relative to the main camera,
// switches its animator between idle and walk, and speeds up with the on-screen button; and the scripts'
// MoveOffset of an engine character controller.
#include "units/game_character_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/input.h"
#include "engine/lua/lua_binding.h"
#include "engine/core/screen.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "tests/units/unit_fixture.h"
#include "tests/world/world_test_support.h"
#include "ui/ui_joystick.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

// Sets up a walker on flat ground before each test. The ground's box is 1 high and centred at y =
// -0.5, so its top is at y = 0. The walker starts 3 above it, and SetUp's single frame is enough
// to put it down. The pointers belong to the scene, not to the fixture.
class CharacterWalk : public unit_fixture::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    engine::LayerMask::SetLayerName(8, "Land");
    // A square of 1000 makes the button's share of the screen easy to place: 0.95 of it is pixel
    // 950, and the button ends at 1000.
    engine::Screen::SetResolution(1000, 1000);
    GameObject* ground = GameObject::Create("Ground");
    ground->SetLayer(8);
    ground->transform()->SetPosition(Vector3(0, -0.5f, 0));
    ground->AddComponent<engine::BoxCollider>()->SetSize(Vector3(200, 1, 200));
    camera_ = world_test::MakeMainCamera(Vector3(0, 2, -5));
    walker_ = Make("Walker");
    ASSERT_TRUE(walker_);
    walker_->transform()->SetPosition(Vector3(0, 3, 0));
    ctrl_ = walker_->GetComponent<GameCharacterController>();
    model_ = walker_->transform()->Find("model")->GetComponent<engine::Animator>();
    Frames(1, 0.1f);
  }
  Vector3 Pos() const { return walker_->transform()->position(); }
  // A click of the speed button: (0.95 w .. w, 0.95 h .. h) from the top left, so y = 25 from the bottom.
  void PressSpeedButton() {
    // Press and release each get a frame of their own, as both in one frame might not be seen as a
    // click. The frames last 0 s, so the walker does not move meanwhile and the distances measured
    // around a click stay exact.
    engine::Input::InjectMousePosition(Vector3(975, 25, 0));
    engine::Input::InjectMouseButton(0, true);
    Frames(1, 0);
    engine::Input::InjectMouseButton(0, false);
    Frames(1, 0);
  }

  engine::Camera* camera_ = nullptr;
  GameObject* walker_ = nullptr;
  GameCharacterController* ctrl_ = nullptr;
  engine::Animator* model_ = nullptr;
};

TEST_F(CharacterWalk, AJoystickDirectionWalksAlongTheCamerasViewOnTheGround) {
  ASSERT_TRUE(ctrl_ && model_);
  EXPECT_EQ(ctrl_->player_animator_.Get(), model_);
  EXPECT_NEAR(Pos().y, 0, 1e-4f);  // put on the ground when it started
  UIJoystick::OnJoystickStart.Invoke(Vector2(0, 1));
  EXPECT_EQ(ctrl_->move_type_, GameCharacterController::EMoveType::EMT_MoveByDir);
  // Ten frames of 0.1 s at the speed of 3 make 3 units.
  Frames(10, 0.1f);
  EXPECT_NEAR(Pos().z, 3, 1e-3f);
  EXPECT_NEAR(Pos().x, 0, 1e-4f);
  const Vector3 forward = walker_->transform()->forward();
  EXPECT_NEAR(forward.z, 1, 1e-5f);
  PressSpeedButton();
  EXPECT_EQ(ctrl_->_speed_multi_, 10);
  // The distance is measured from here: 3 x 10 x 1 s = 30 units.
  const float z = Pos().z;
  Frames(10, 0.1f);
  EXPECT_NEAR(Pos().z - z, 30, 1e-2f);
  PressSpeedButton();
  EXPECT_EQ(ctrl_->_speed_multi_, 1);
}

TEST_F(CharacterWalk, ATiltedCameraStillGivesAHorizontalWalk) {
  // Tilted by 60 degrees, the view direction is about (0.5, -0.87, 0). Its vertical part must be
  // dropped and the rest brought back to length 1, or the walk would run at half speed and into
  // the ground.
  camera_->transform()->SetRotation(engine::Quaternion::Euler(Vector3(60, 90, 0)));  // down, facing +x
  UIJoystick::OnJoystickMove.Invoke(Vector2(0, 1));
  EXPECT_NEAR(ctrl_->move_dir_.x, 1, 1e-5f);
  EXPECT_NEAR(ctrl_->move_dir_.y, 0, 1e-6f);
  Frames(10, 0.1f);
  EXPECT_NEAR(Pos().x, 3, 1e-3f);
  EXPECT_NEAR(Pos().y, 0, 1e-4f);
}

TEST_F(CharacterWalk, TheAnimatorFadesToWalkOnceAndBackToIdleOnce) {
  UIJoystick::OnJoystickStart.Invoke(Vector2(1, 0));
  // During a fade the target is the next state; it becomes the current one once the fade ends.
  EXPECT_TRUE(model_->GetNextAnimatorStateInfo(0).IsName("walk"));
  Frames(5, 0.1f);  // 0.15 of idle's 1 s: the fade is over
  ASSERT_TRUE(model_->GetCurrentAnimatorStateInfo(0).IsName("walk"));
  const float played = model_->GetCurrentAnimatorStateInfo(0).normalizedTime;
  // No frame passes between these calls, so the time played must be equal to the last bit. A
  // second fade to walk would start the animation again each time the stick moves.
  for (int i = 0; i < 3; ++i) UIJoystick::OnJoystickMove.Invoke(Vector2(1, 0.5f));
  EXPECT_FALSE(model_->IsInTransition(0));
  EXPECT_EQ(model_->GetCurrentAnimatorStateInfo(0).normalizedTime, played);
  UIJoystick::OnJoystickEnd.Invoke(Vector2(0, 0));
  EXPECT_TRUE(model_->GetNextAnimatorStateInfo(0).IsName("idle"));
  EXPECT_EQ(ctrl_->move_type_, GameCharacterController::EMoveType::EMT_Idle);
  // The walk must end with the release, without sliding on, hence an exact comparison over three
  // frames.
  const Vector3 at = Pos();
  Frames(3, 0.1f);
  EXPECT_EQ(Pos(), at);
}

TEST_F(CharacterWalk, DisablingDropsTheSubscriptionsAndOtherListenersKeepTheirs) {
  int others = 0;
  // The joystick events are shared by all listeners, so the controller may take out its own
  // subscription and no other.
  const int token = UIJoystick::OnJoystickStart.Add([&](Vector2) { ++others; });
  ctrl_->SetEnabled(false);
  EXPECT_FALSE(ctrl_->player_animator_);
  UIJoystick::OnJoystickStart.Invoke(Vector2(0, 1));
  EXPECT_EQ(ctrl_->move_type_, GameCharacterController::EMoveType::EMT_Idle);
  EXPECT_EQ(others, 1);
  // Enabling subscribes again, so the same call that was ignored above now starts the walk, and
  // the other listener counts its second call.
  ctrl_->SetEnabled(true);
  UIJoystick::OnJoystickStart.Invoke(Vector2(0, 1));
  EXPECT_EQ(ctrl_->move_type_, GameCharacterController::EMoveType::EMT_MoveByDir);
  EXPECT_EQ(others, 2);
  // The listener refers to a local variable and the event outlives this test, so it must be
  // removed before the function returns.
  UIJoystick::OnJoystickStart.Remove(token);
}

TEST_F(CharacterWalk, NumbersThatAreNotFiniteAreRefusedAndTheCharacterStaysSomewhere) {
  ASSERT_TRUE(ctrl_);
  world_test::ClientLua client;
  engine::lua::PushValue(client.state(), ctrl_);
  lua_setglobal(client.state(), "walk");
  for (const char* write : {"walk.move_speed_ = 0/0", "walk.move_speed_ = 1/0", "walk._speed_multi_ = -1/0",
                            "walk.move_dir_ = Vector3(0, 0/0, 1)"}) {
    SCOPED_TRACE(write);
    // pcall turns the refusal into a value: the text is "false" followed by the matched words, or
    // "nil" if the error says something else.
    const std::string got = client.Eval(std::string("local ok, e = pcall(function() ") + write +
                                        " end) return tostring(ok) .. ' ' .. tostring(e):match('not a finite number')");
    EXPECT_EQ(got, "false not a finite number");
  }
  // A refused write leaves the old value, here the defaults.
  EXPECT_EQ(ctrl_->move_speed_, 3);
  EXPECT_EQ(ctrl_->_speed_multi_, 1);
  // Called from C++, the refusal is a log line rather than an error, and the walk does not start.
  ctrl_->MoveByDir(Vector3(std::nanf(""), 0, 1));
  EXPECT_TRUE(logs.Contains("GameCharacterController.MoveByDir: the direction is not a finite number; refused"));
  EXPECT_EQ(ctrl_->move_type_, GameCharacterController::EMoveType::EMT_Idle);
  ctrl_->MoveByDir(Vector3(0, 0, 1));
  ctrl_->move_speed_ = 3e38f;  // finite, yet a step of it (x 100 x 0.1 s) is not: the character stays
  ctrl_->_speed_multi_ = 100;
  Frames(2, 0.1f);
  EXPECT_TRUE(std::isfinite(Pos().x) && std::isfinite(Pos().y) && std::isfinite(Pos().z));
  EXPECT_NEAR(Pos().z, 0, 1e-4f);
}

TEST_F(CharacterWalk, ScriptsMoveACharacterControllerIntoAWallAndGetWhereItStopped) {
  world_test::ClientLua client;
  GameObject* wall = GameObject::Create("Wall");
  wall->transform()->SetPosition(Vector3(0, 1, 5));
  wall->AddComponent<engine::BoxCollider>()->SetSize(Vector3(10, 4, 1));
  GameObject* body = GameObject::Create("Body");
  body->transform()->SetPosition(Vector3(0, 1.1f, 0));
  auto* cc = body->AddComponent<engine::CharacterController>();
  engine::lua::PushValue(client.state(), cc);
  lua_setglobal(client.state(), "cc");
  // The first call returns the position reached. The second moves by nothing and counts its
  // results, to show that a script gets the position as one value.
  const std::string got = client.Eval(R"(
    local p = cc:MoveOffset(Vector3(0, 0, 10))
    return string.format("%.2f %s", p.z, tostring(select("#", cc:MoveOffset(Vector3(0, 0, 0))))) )");
  // The wall's near face is at z 4.5; the capsule (radius 0.5) stops skinWidth 0.08 short of it.
  float z = 0;
  ASSERT_EQ(std::sscanf(got.c_str(), "%f", &z), 1) << got;
  // 4.5 - 0.5 - 0.08 = 3.92, well short of the 10 units asked for. The tolerance covers the two
  // decimals printed by the script.
  EXPECT_NEAR(z, 4.5f - 0.5f - 0.08f, 0.02f) << got;
  EXPECT_NEAR(body->transform()->position().z, z, 0.01f);
  // A call without the offset must fail with a message instead of moving the body by some default.
  EXPECT_NE(client.Eval("return cc:MoveOffset()").find("No matched override function to call"), std::string::npos);
}

}  // namespace
