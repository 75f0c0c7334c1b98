/*
 * Steps the camera controller through simulated frames and compares the camera's position, angles
 * and stored settings with values worked out by hand. Input is injected before a step and read
 * during it, so a gesture is a run of injections and frames. MouseDrag and TouchInput add helpers
 * to the shared fixture for those two kinds of input, while the other tests set fields or move
 * objects directly. Many tests call Follow first, because it puts the camera at a known place at
 * once: distance 6 and pitch 15 behind the unit.
 */
#include "camera/camera_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/collider.h"
#include "tests/camera/camera_test_support.h"
#include "tests/engine/gui/gui_test_support.h"

namespace camera_test {
namespace {

using engine::Input;
using engine::Touch;
using engine::TouchPhase;
using engine::Vector2;

TEST_F(CameraFixture, TheDefaultsSettleSixBehindAPointTwoAboveTheUnitAtPitchFifteenKeepingTheHeading) {
  cam()->SetPositionAndRotation(Vector3(3, 4, -8), Quaternion::Euler(0, 30, 0));
  cc->SetFollowUnit(unit);
  // 400 steps of 0.125 s make 50 s, long enough for the gradual catch-up from the distant starting
  // pose to die out within the tolerances below.
  Frames(400);
  ExpectNear(cc->view_look_pos, Vector3(0, 2, 0));
  ExpectNear(cam()->position(), Behind(Vector3(0, 2, 0), 15, 30, 6));
  EXPECT_NEAR(cam()->eulerAngles().x, 15, 1e-3);
  EXPECT_NEAR(cam()->eulerAngles().y, 30, 1e-3);
  EXPECT_NEAR(cc->current_distance, 6, 1e-4);
}

TEST_F(CameraFixture, AWallOnTheCameraBlockLayerPutsTheCameraAtItsHitPointPlusTheOffset) {
  struct Case {
    int layer;
    bool pulled_in;
  };
  for (Case c : {Case{9, true}, Case{0, false}}) {
    GameObject* wall = GameObject::Create("Wall");
    wall->SetLayer(c.layer);
    wall->transform()->SetPosition(Vector3(0, 2, -3));
    wall->AddComponent<engine::BoxCollider>()->SetSize(Vector3(20, 20, 0.2f));
    cc->PositionOffset = Vector3(0.5f, 0, 0);
    Follow();
    Frames(3);
    // The ray from (0, 2, 0) towards the camera, (0, sin 15, -cos 15), meets the face z = -2.9.
    const double r = M_PI / 180.0;
    Vector3 hit(0, static_cast<float>(2 + 2.9 * std::tan(15 * r)), -2.9f);
    // The offset is added after the wall test, so it shows in full in both cases: on top of the
    // hit point, about (0, 2.78, -2.9), or on top of the unblocked place at distance 6.
    Vector3 want = c.pulled_in ? hit : Behind(Vector3(0, 2, 0), 15, 0, 6);
    ExpectNear(cam()->position(), want + Vector3(0.5f, 0, 0));
    // The wall must go before the next case. Left standing, the one on layer 9 would still pull
    // the camera in when the wall on layer 0 is expected not to.
    engine::Object::DestroyImmediate(wall);
  }
}

TEST_F(CameraFixture, TheLookPointChasesAtTheGapTimesTheRateButNeverSlowerThanOneUnitASecond) {
  struct Case {
    float jump;
    float dt;
    float moved;  // along x after one frame
  };
  // 10 x 5 = 50 u/s; 0.1 x 5 = 0.5, raised to 1 u/s; a long frame lands on the target, never past it.
  for (Case c : {Case{10, 0.01f, 0.5f}, Case{0.1f, 0.01f, 0.01f}, Case{0.1f, 1.0f, 0.1f}}) {
    // With the unit back at the origin, Follow returns the look point to (0, 2, 0), so its x after
    // the single step below is exactly the distance moved in that step.
    unit->transform()->SetPosition(Vector3::zero);
    dt = 0.125f;
    Follow();
    unit->transform()->SetPosition(Vector3(c.jump, 0, 0));
    loop.Step(c.dt);
    EXPECT_NEAR(cc->view_look_pos.x, c.moved, 1e-5) << c.jump << " " << c.dt;
    EXPECT_NEAR(cc->view_look_pos.y, 2, 1e-5);
  }
}

TEST_F(CameraFixture, LockOnStartsAndEndsByDistanceAndAngle) {
  Follow();  // camera behind the unit, on -z
  GameObject* target = GameObject::Create("Target");
  cc->SetLockUnit(target, 0);
  EXPECT_FLOAT_EQ(cc->LockUnitDistance, 6);  // no distance given: the camera's
  struct Case {
    Vector3 at;
    bool locks;
  };
  const Case cases[] = {
      {{4.5f, 0, 0}, true},    // 3 + 1 < 4.5 < 15 - 1
      {{3.5f, 0, 0}, false},   // nothing starts between 3 and 4
      {{0, 0, -2.5f}, true},   // nearer than 3, between the camera and the unit: 180 degrees
      {{0, 0, 2.5f}, false},   // nearer than 3 beyond the unit: 0 degrees
      {{14.5f, 0, 0}, false},  // from 14 up nothing starts
  };
  for (const Case& c : cases) {
    target->transform()->SetPosition(c.at);
    // A running lock is held over a wider range than the one in which it starts, so a lock left
    // from the previous case would hide whether this position can start one.
    cc->is_lock_unit = false;
    // The angle rule depends on where the camera stands, so each case begins with it straight
    // behind the unit again.
    cc->NormCamera(6, 15);
    loop.Step(dt);
    EXPECT_EQ(cc->is_lock_unit, c.locks) << c.at.x << ", " << c.at.z;
  }
  // Locked at 4.5: still at 14.9, gone beyond 15, at once when the target is deactivated or destroyed.
  cc->is_lock_unit = false;
  target->transform()->SetPosition(Vector3(4.5f, 0, 0));
  loop.Step(dt);
  ASSERT_TRUE(cc->is_lock_unit);
  // 14.9 lies between the starting limit of 14 and the ending limit of 15: a new lock would not
  // begin here, but a running one goes on. The gap keeps the lock from flickering when the target
  // hovers near one limit.
  target->transform()->SetPosition(Vector3(14.9f, 0, 0));
  loop.Step(dt);
  EXPECT_TRUE(cc->is_lock_unit);
  target->transform()->SetPosition(Vector3(15.1f, 0, 0));
  loop.Step(dt);
  EXPECT_FALSE(cc->is_lock_unit);
  target->transform()->SetPosition(Vector3(4.5f, 0, 0));
  loop.Step(dt);
  ASSERT_TRUE(cc->is_lock_unit);
  target->SetActive(false);
  loop.Step(dt);
  EXPECT_FALSE(cc->is_lock_unit);
  // Deactivating the target ends the lock but does not forget the target: once active again at 4.5
  // it is locked in the next frame without another SetLockUnit.
  target->SetActive(true);
  loop.Step(dt);
  ASSERT_TRUE(cc->is_lock_unit);
  engine::Object::DestroyImmediate(target);
  loop.Step(dt);
  EXPECT_FALSE(cc->is_lock_unit);
}

TEST_F(CameraFixture, TheWheelZoomsByAFifthOfAUnitANotchWithinTheScrollRange) {
  Follow();
  Input::InjectMouseScroll(Vector2(0, 1));
  loop.Step(dt);
  EXPECT_NEAR(cc->Distance, 5.8f, 1e-5);
  loop.Step(dt);  // the notch is seen in one frame only
  EXPECT_NEAR(cc->Distance, 5.8f, 1e-5);
  // 100 notches ask for 20 units, so 5.8 - 20 stops at the minimum of 0.8. The scroll the other
  // way asks for 20.8 and stops at the maximum of 10.
  Input::InjectMouseScroll(Vector2(0, 100));
  loop.Step(dt);
  EXPECT_FLOAT_EQ(cc->Distance, 0.8f);
  Input::InjectMouseScroll(Vector2(0, -100));
  loop.Step(dt);
  EXPECT_FLOAT_EQ(cc->Distance, 10.0f);
}

class MouseDrag : public CameraFixture {
 protected:
  // The position goes in together with the button, so the frame that sees the press already has
  // the drag's starting point. The button stays down through the MoveTo calls until a test
  // releases it.
  void Press(float x, float y) {
    Input::InjectMousePosition(Vector3(x, y, 0));
    Input::InjectMouseButton(0, true);
    loop.Step(dt);
  }
  void MoveTo(float x, float y) {
    Input::InjectMousePosition(Vector3(x, y, 0));
    loop.Step(dt);
  }
};

TEST_F(MouseDrag, PitchDraggedToMinusFifteenComesInToTheMinimumAndBackAboveZeroRestoresTheDistance) {
  Follow();
  Press(500, 100);
  MoveTo(500, 500);  // up by 400 px: 15 - 400 x 50 / 500 = -25, held at -15
  EXPECT_FLOAT_EQ(cc->RotationX, -15);
  EXPECT_FLOAT_EQ(cc->Distance, 0.8f);
  // The drag is measured from the press at y = 100, not from the last position. Counted from y =
  // 500 and the held -15, the 325 px down would give 17.5 instead of 7.5.
  MoveTo(500, 175);  // up by 75 px: 15 - 7.5 = 7.5
  EXPECT_FLOAT_EQ(cc->RotationX, 7.5f);
  EXPECT_FLOAT_EQ(cc->Distance, 6);
  MoveTo(500, 200);  // 5: half way to -15 gives half of the pull-in
  EXPECT_FLOAT_EQ(cc->RotationX, 5);
  // Between 0 and -15 the distance is blended towards the minimum: -7.5 is half of the way, so 6 -
  // 5.2 x 0.5 = 3.4.
  MoveTo(500, 325);  // 15 - 22.5 = -7.5
  EXPECT_FLOAT_EQ(cc->Distance, 6 + (0.8f - 6) * 0.5f);
}

// The name means 200 degrees of yaw for the width and 50 degrees of pitch for the height. On the
// 1000 x 500 screen that is 0.2 and 0.1 degrees a pixel.
TEST_F(MouseDrag, FullWidthAndFullHeightDragsTurnTwoHundredAndFiftyDegrees) {
  Follow();  // yaw 0
  Press(0, 250);
  MoveTo(1000, 250);
  EXPECT_NEAR(cam()->eulerAngles().y, 200, 1e-3);
  Input::InjectMouseButton(0, false);
  loop.Step(dt);
  EXPECT_FALSE(cc->is_mouse_down);

  // Starting from pitch 5 makes the expected end 5 + 50 = 55. The release above ended the first
  // drag, so the next press starts one of its own.
  cc->NormCamera(6, 5);
  Press(500, 500);
  MoveTo(500, 0);  // down the whole height raises the pitch by 50
  EXPECT_FLOAT_EQ(cc->RotationX, 55);
  EXPECT_NEAR(cam()->eulerAngles().x, 55, 1e-3);
}

TEST_F(MouseDrag, NoInputIsReadWhileATweenRunsOrWhenDragsAreOff) {
  Follow();
  cc->TweenLockDir(100);  // LockDirection already set: ends at its first update
  // At a speed of 0 this tween adds no turn of its own, so a changed yaw could only come from the
  // drag.
  cc->TweenRotate(0, 100, false);
  Press(0, 250);
  MoveTo(1000, 250);
  EXPECT_NEAR(cam()->eulerAngles().y, 0, 1e-3);
  cc->StopTween();
  cc->CanDrag = false;
  Press(0, 250);
  MoveTo(1000, 250);
  EXPECT_NEAR(cam()->eulerAngles().y, 0, 1e-3);
}

class TouchInput : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    // CameraFixture::TearDown sets the platform back, so the touch setting does not leak into the
    // tests that use the mouse.
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    // An interface panel over the left fifth of the screen.
    canvas_go = GameObject::Create("Canvas");
    canvas_go->AddComponent<engine::Canvas>();
    canvas_go->AddComponent<engine::GraphicRaycaster>();
    GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    GameObject* panel = GameObject::Create("Panel", canvas_go->transform());
    auto* rt = panel->AddComponent<engine::RectTransform>();
    // With both anchors and the pivot in the lower left corner the size delta is the plain size,
    // so the panel covers x from 0 to 200 over the full height of 500.
    rt->SetAnchorMin(Vector2(0, 0));
    rt->SetAnchorMax(Vector2(0, 0));
    rt->SetPivot(Vector2(0, 0));
    rt->SetSizeDelta(Vector2(200, 500));
    panel->AddComponent<engine::Image>();
    loop.Step(dt);
    Follow();
  }
  // One call is one frame: every finger still on the screen must be listed again, and an empty
  // list is a frame without touches, used to part two gestures.
  void Touches(std::initializer_list<std::tuple<int, float, float, TouchPhase>> touches) {
    for (auto [id, x, y, phase] : touches) {
      Touch t;
      t.fingerId = id;
      t.position = Vector2(x, y);
      t.phase = phase;
      Input::InjectTouch(t);
    }
    loop.Step(dt);
  }
  GameObject* canvas_go = nullptr;
};

TEST_F(TouchInput, OneFingerOrbitsAndTwoFingersPinch) {
  Touches({{1, 300, 250, TouchPhase::Began}});
  Touches({{1, 800, 250, TouchPhase::Moved}});  // 500 px: 100 degrees
  EXPECT_NEAR(cam()->eulerAngles().y, 100, 1e-3);
  Touches({{1, 800, 250, TouchPhase::Ended}});
  Touches({});
  Touches({{2, 400, 250, TouchPhase::Began}, {3, 600, 250, TouchPhase::Began}});
  // The gap grows from 200 to 300 px and the distance falls by 0.2. Below, it shrinks by only 60
  // px and the distance rises by the same 0.2, so a pinch frame counts by its direction, not its
  // size.
  Touches({{2, 350, 250, TouchPhase::Moved}, {3, 650, 250, TouchPhase::Moved}});  // apart: nearer
  EXPECT_NEAR(cc->Distance, 5.8f, 1e-5);
  Touches({{2, 350, 250, TouchPhase::Stationary}, {3, 650, 250, TouchPhase::Stationary}});  // no move
  EXPECT_NEAR(cc->Distance, 5.8f, 1e-5);
  Touches({{2, 380, 250, TouchPhase::Moved}, {3, 620, 250, TouchPhase::Moved}});  // together: farther
  EXPECT_NEAR(cc->Distance, 6.0f, 1e-5);
}

TEST_F(TouchInput, TouchesBegunOverTheInterfaceNeitherDragNorPinch) {
  const float yaw = cam()->eulerAngles().y;
  Touches({{1, 100, 250, TouchPhase::Began}});
  Touches({{1, 900, 250, TouchPhase::Moved}});  // leaves the panel: still not a drag
  EXPECT_NEAR(cam()->eulerAngles().y, yaw, 1e-3);
  Touches({{1, 900, 250, TouchPhase::Ended}});
  Touches({});
  Touches({{2, 50, 100, TouchPhase::Began}, {3, 150, 400, TouchPhase::Began}});
  Touches({{2, 20, 50, TouchPhase::Moved}, {3, 190, 450, TouchPhase::Moved}});
  EXPECT_FLOAT_EQ(cc->Distance, 6);
  EXPECT_NEAR(cam()->eulerAngles().y, yaw, 1e-3);
  // Fingers that began on the panel are not even kept in the list, so moving off it later cannot
  // turn them into a drag.
  EXPECT_TRUE(cc->finger_list.empty());
}

TEST_F(TouchInput, MoreThanTenTouchesAreIgnoredBeyondTheSlots) {
  for (int i = 0; i < 12; ++i) {
    Touch t;
    t.fingerId = i;
    // x runs from 300 to 311, clear of the panel that ends at 200, so only the limit of ten can
    // keep a finger out of the list.
    t.position = Vector2(300.0f + i, 250);
    t.phase = TouchPhase::Began;
    Input::InjectTouch(t);
  }
  loop.Step(dt);
  EXPECT_EQ(cc->finger_list.size(), 10u);
  EXPECT_FALSE(cc->is_mouse_down);
  EXPECT_FLOAT_EQ(cc->Distance, 6);
}

TEST_F(CameraFixture, FrozenOrNotFollowingTheCameraStaysAndNormCameraOnlyStoresTheValues) {
  cam()->SetPosition(Vector3(1, 2, 3));
  cc->NormCamera(4, 30);  // not following
  Frames(3);
  ExpectNear(cam()->position(), Vector3(1, 2, 3));
  cc->SetFollowUnit(unit);
  cc->NotUpdate = true;
  cc->NormCamera(5, 20);
  Frames(3);
  ExpectNear(cam()->position(), Vector3(1, 2, 3));
  EXPECT_FLOAT_EQ(cc->Distance, 5);
  EXPECT_FLOAT_EQ(cc->RotationX, 20);
  EXPECT_EQ(cc->view_look_pos, Vector3::zero);
  // The controller is unfrozen before the unit is destroyed, so what holds the camera in the last
  // check is the lost unit and not NotUpdate.
  cc->NotUpdate = false;
  engine::Object::DestroyImmediate(unit);  // a followed unit that dies leaves the camera where it is
  Frames(3);
  ExpectNear(cam()->position(), Vector3(1, 2, 3));
}

TEST_F(CameraFixture, CalculateCameraToFollowAngleIsTheSignedOrbitToStandBehindTheTurnedFacing) {
  Follow();  // behind a unit facing +z
  struct Case {
    float rotaion;
    float want;
  };
  // The goal point lies Distance ahead of the unit along its facing turned by `rotaion`.
  for (Case c : {Case{0, 180}, Case{90, -90}, Case{-90, 90}, Case{180, 0}}) {
    float got = cc->CalculateCameraToFollowAngle(c.rotaion);
    // At half a turn 180 and -180 are the same orbit, and rounding may give either sign, so only
    // the size is compared there.
    if (std::fabs(c.want) == 180) got = std::fabs(got);
    EXPECT_NEAR(got, c.want, 1e-3) << c.rotaion;
  }
}

TEST_F(CameraFixture, ThePlayerTemplateIsMadeAndFollowedWhenEnabledAndDestroyedWhenDisabled) {
  GameObject* source = GameObject::Create("Hero");
  auto prefab = std::static_pointer_cast<GameObject>(source->shared_from_this());
  cc->player_prefab_ = prefab;
  cc->player_init_pos_ = Vector3(1, 0, 2);
  // The component was already enabled when the fixture added it, before a template was set.
  // Switching it off and on runs the enabling step again, now with the template and its position
  // in place.
  cc->SetEnabled(false);
  cc->SetEnabled(true);
  GameObject* hero = cc->cur_player_.Get();
  ASSERT_NE(hero, nullptr);
  ExpectNear(hero->transform()->position(), Vector3(1, 0, 2));
  EXPECT_EQ(cc->FollowUnit.Get(), hero);
  EXPECT_EQ(cc->CtrlType, CameraControlType::CT_FollowUnit);
  cc->SetEnabled(false);
  // The instance and the follow reference are checked after one more frame, once the destruction
  // begun by disabling has taken effect.
  loop.Step(dt);
  EXPECT_EQ(cc->cur_player_.Get(), nullptr);
  EXPECT_EQ(cc->FollowUnit.Get(), nullptr);
}

}  // namespace
}  // namespace camera_test
