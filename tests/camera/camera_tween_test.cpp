/*
 * Starts tweens through the controller, steps the frame loop and compares the driven value after
 * each frame, then checks that the tween has left and what it put back. Every test begins with the
 * camera following the unit at distance 6 and pitch 15. An exclusive tween blocks another
 * exclusive one unless the newcomer is told to break it, while parallel tweens run beside it.
 * Tests choose their own step through dt, mostly powers of two, so that tweens end on the expected
 * frame and not one early or late through rounding.
 */
#include "camera/camera_tween.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/camera/camera_test_support.h"

namespace camera_test {
namespace {

// Counts its calls; stays for `frames` updates.
class CountingTween : public CameraTweenBase {
 public:
  // The counters belong to the test and are written through plain pointers, so the tween must have
  // left the controller before they go out of scope.
  CountingTween(CameraController* c, bool parallel, int frames, int* inits, int* destroys)
      : CameraTweenBase(c), frames_(frames), inits_(inits), destroys_(destroys) {
    is_parallel = parallel;
    need_update_controller = true;
  }
  void Init() override { ++*inits_; }
  // Returning false asks to be removed. With frames = 2 the first update leaves 1 and stays, the
  // second leaves 0 and ends.
  bool Update(float) override { return --frames_ > 0; }
  void DoDestroy() override { ++*destroys_; }

 private:
  int frames_;
  int* inits_;
  int* destroys_;
};

class Tweens : public CameraFixture {
 protected:
  // The base SetUp must run first, since Follow needs the unit and the controller it creates.
  void SetUp() override {
    CameraFixture::SetUp();
    Follow();
  }
};

TEST_F(Tweens, DistanceGoesThereAndBackLinearlyAndEndsOnTheExactValue) {
  struct Case {
    bool is_back;
    float back_time;
    std::vector<float> want;  // Distance after each frame of 0.25 s, then the end
  };
  // From 6 to 10 in 1 s is one unit a frame. The last entry of each row is the frame in which the
  // tween finishes, one after the goal is reached; in the third row that frame makes the whole way
  // back.
  const Case cases[] = {
      {true, 1, {7, 8, 9, 10, 9, 8, 7, 6, 6}},
      {false, 0, {7, 8, 9, 10, 10}},
      {true, 0, {7, 8, 9, 10, 6}},  // no time to come back: at once
  };
  for (const Case& c : cases) {
    // The second case leaves the distance at 10, so each case has to set its start again.
    cc->Distance = 6;
    cc->TweenDis(10, 1, c.is_back, c.back_time);
    dt = 0.25f;
    for (size_t i = 0; i < c.want.size(); ++i) {
      loop.Step(dt);
      EXPECT_FLOAT_EQ(cc->Distance, c.want[i]) << i;
    }
    EXPECT_FALSE(cc->HasTween());
    EXPECT_EQ(cc->Distance, c.want.back());  // exactly
  }
}

TEST_F(Tweens, PitchTweenWithoutTimeJumpsAtInit) {
  cc->TweenRotationX(40, 0, false, 0);
  // Checked before any step: with no time to spread the change over, the value is written in the
  // starting call itself, and the frame after it only removes the tween.
  EXPECT_FLOAT_EQ(cc->RotationX, 40);
  loop.Step(dt);
  EXPECT_FLOAT_EQ(cc->RotationX, 40);
  EXPECT_FALSE(cc->HasTween());
}

TEST_F(Tweens, ASecondExclusiveTweenIsRefusedUnlessItBreaksThePrevious) {
  cc->TweenRotate(30, 10, false);
  ASSERT_EQ(cc->tweens.size(), 1u);
  auto first = cc->tweens[0];
  loop.Step(dt);
  EXPECT_FLOAT_EQ(cc->RotaionYOffset, 30 * dt);
  cc->TweenRotate(-30, 10, false);
  ASSERT_EQ(cc->tweens.size(), 1u);
  EXPECT_EQ(cc->tweens[0], first);
  cc->TweenRotate(-30, 10, true);
  ASSERT_EQ(cc->tweens.size(), 1u);
  EXPECT_NE(cc->tweens[0], first);
  // No frame has run since the replacement, so the 3.75 degrees gathered by the first tween were
  // taken back during the call.
  EXPECT_FLOAT_EQ(cc->RotaionYOffset, 0);  // the first's DoDestroy
  loop.Step(dt);
  EXPECT_FLOAT_EQ(cc->RotaionYOffset, -30 * dt);
  // Parallel tweens run beside it.
  cc->ShakeCam(1, 0.1f, 0.1f, 0, 0, 5, 1);
  cc->TweenDis(8, 1, false, 0);
  EXPECT_EQ(cc->tweens.size(), 3u);
}

TEST_F(Tweens, EveryLeavingTweenGetsOneDoDestroyAndARefusedOneNone) {
  int inits = 0, destroys = 0;
  // Ends by itself after 2 updates.
  cc->AddCameraTween(std::make_shared<CountingTween>(cc, true, 2, &inits, &destroys), false);
  // Five frames are more than the two updates the tween lives for, so a second DoDestroy after its
  // end would show in the count.
  Frames(5);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(destroys, 1);
  // Replaced, refused, stopped.
  cc->AddCameraTween(std::make_shared<CountingTween>(cc, false, 100, &inits, &destroys), false);
  cc->AddCameraTween(std::make_shared<CountingTween>(cc, false, 100, &inits, &destroys), false);  // refused
  EXPECT_EQ(inits, 2);
  cc->AddCameraTween(std::make_shared<CountingTween>(cc, false, 100, &inits, &destroys), true);  // replaces
  EXPECT_EQ(inits, 3);
  EXPECT_EQ(destroys, 2);
  cc->AddCameraTween(std::make_shared<CountingTween>(cc, true, 100, &inits, &destroys), false);
  // One exclusive and one parallel tween are running here, so stopping adds two and brings the
  // destroys from 2 to 4.
  cc->StopTween();
  EXPECT_EQ(inits, 4);
  EXPECT_EQ(destroys, 4);
  EXPECT_FALSE(cc->HasTween());
  // Frozen: not even started.
  cc->NotUpdate = true;
  cc->AddCameraTween(std::make_shared<CountingTween>(cc, true, 100, &inits, &destroys), false);
  EXPECT_EQ(inits, 4);
  EXPECT_FALSE(cc->HasTween());
}

TEST_F(Tweens, ShakeSwingsBothAxesWithALinearlyFallingAmplitudeThenClears) {
  // 64 steps of 1/64 s add up to exactly 1 s. In the first one the offset is sin(20 pi / 64) x 0.5
  // x 63/64, about 0.409.
  dt = 1.0f / 64;
  cc->ShakeCam(1, 0.5f, 0.5f, 0, 0, 10, 1);
  for (int k = 1; k <= 64; ++k) {
    loop.Step(dt);
    double t = k / 64.0;
    double want = std::sin(20 * M_PI * t) * 0.5 * (1 - t);
    ASSERT_NEAR(cc->PositionOffset.x, want, 1e-5) << t;
    ASSERT_NEAR(cc->PositionOffset.y, want, 1e-5) << t;
    ASSERT_EQ(cc->PositionOffset.z, 0);
  }
  loop.Step(dt);
  EXPECT_EQ(cc->PositionOffset, Vector3::zero);
  EXPECT_FALSE(cc->HasTween());
}

TEST_F(Tweens, ShakeInNormalModeMovesTheCameraByEachFramesOffset) {
  // Without a followed unit nothing recomputes the camera's place each frame, so the offsets add
  // up in its position.
  cc->ClearFollowUnit();
  cam()->SetPosition(Vector3(1, 1, 1));
  dt = 0.25f;
  cc->ShakeCam(1, 1, 2, 1, 2, 1, 0);  // cos(2 pi t) x (1, 2)
  double sum = 0;
  for (int k = 1; k <= 4; ++k) {
    loop.Step(dt);
    // The cosines are 0, -1, 0 and 1, so the sums are 0, -1, -1 and 0: the camera goes to (0, -1,
    // 1), stays a frame and returns to (1, 1, 1).
    sum += std::cos(2 * M_PI * k * 0.25);
    ExpectNear(cam()->position(), Vector3(1 + static_cast<float>(sum), 1 + 2 * static_cast<float>(sum), 1), 1e-5f);
  }
}

TEST_F(Tweens, StopTweenDuringAShakeTakesTheOffsetBack) {
  cc->ShakeCam(1, 0.5f, 0.5f, 0, 0, 10, 1);
  // One step reaches t = 0.125, where the wave is sin(2.5 pi) = 1 and the offset 0.5 x 0.875 =
  // 0.4375, well away from a zero crossing.
  loop.Step(dt);
  ASSERT_NE(cc->PositionOffset, Vector3::zero);
  cc->StopTween();
  EXPECT_EQ(cc->PositionOffset, Vector3::zero);
}

TEST_F(Tweens, CatchUpRateHoldsThenRisesBackToTheOldRate) {
  dt = 0.25f;
  ASSERT_FLOAT_EQ(cc->TweenCoefficient, 5);
  cc->TweenCoe(1, 2, 2);
  // The hold of 2 s takes eight frames. Then 2 a second adds 0.5 a frame, and the way from 1 to 5
  // takes eight more, the last of which also ends the tween.
  const float want[] = {1, 1, 1, 1, 1, 1, 1, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5};
  for (float w : want) {
    EXPECT_TRUE(cc->HasTween());
    loop.Step(dt);
    EXPECT_FLOAT_EQ(cc->TweenCoefficient, w);
  }
  EXPECT_FALSE(cc->HasTween());
  EXPECT_FLOAT_EQ(cc->TweenCoefficient, 5);
}

TEST_F(Tweens, CatchUpRateWithoutARisingSpeedEndsAfterItsHold) {
  dt = 0.25f;
  // A rate that stands still or falls would never climb back to 5, so the tween must not wait for
  // that: the frame after the hold ends it and restores the old rate.
  for (float aspeed : {0.0f, -3.0f}) {
    cc->TweenCoe(1, 1, aspeed);
    Frames(4);  // the hold
    EXPECT_TRUE(cc->HasTween()) << aspeed;
    loop.Step(dt);
    EXPECT_FALSE(cc->HasTween()) << aspeed;
    EXPECT_FLOAT_EQ(cc->TweenCoefficient, 5) << aspeed;
  }
  // A new one ends the running one first, restoring the rate saved before the chain.
  cc->TweenCoe(1, 10, 1);
  // If the second tween saved the rate while the first still held it at 1, stopping would bring
  // back 1. Ending the first beforehand makes the saved rate 5.
  cc->TweenCoe(2, 10, 1);
  EXPECT_EQ(cc->tweens.size(), 1u);
  cc->StopTween();
  EXPECT_FLOAT_EQ(cc->TweenCoefficient, 5);
}

TEST_F(Tweens, StopTweenMidShotLeavesTheCameraAndTheFollowGoesOnFromThere) {
  dt = 0.25f;
  cc->TweenOffset(3, 1, 2, 1, true, 1, false);
  loop.Step(dt);
  loop.Step(dt);
  // Two of the four outward frames have run, so the camera is halfway, neither at home nor at the
  // goal.
  Vector3 mid = cam()->position();
  cc->StopTween();
  ExpectNear(cam()->position(), mid);
  // ResetCalculatePosition: the distance is the camera's from the look point now.
  EXPECT_NEAR(cc->Distance, Vector3::Distance(mid, Vector3(0, 2, 0)), 1e-4);
  ExpectNear(cc->view_look_pos, Vector3(0, 2, 0));
}

TEST_F(Tweens, OffsetShotMovesToThePointBesideTheUnitAndBack) {
  dt = 0.25f;
  Vector3 home = cam()->position();
  cc->TweenOffset(3, 1, 2, 1, true, 1, false);
  Frames(4);
  ExpectNear(cam()->position(), Vector3(3, 3, 2));  // unit + offset + (0, FollowUnitHeight, 0)
  Frames(4);
  ExpectNear(cam()->position(), home);
}

TEST_F(Tweens, YawLockHoldsTheDirectionAndGivesItBack) {
  cc->LockDirection = false;
  dt = 0.25f;
  cc->TweenLockDir(1);
  EXPECT_TRUE(cc->LockDirection);
  // Four frames use up the whole second and the lock still holds; the fifth one gives the old
  // setting back.
  Frames(4);
  EXPECT_TRUE(cc->HasTween());
  loop.Step(dt);
  EXPECT_FALSE(cc->HasTween());
  EXPECT_FALSE(cc->LockDirection);
  // Already locked: ends at once and leaves it set.
  cc->LockDirection = true;
  cc->TweenLockDir(1);
  loop.Step(dt);
  EXPECT_FALSE(cc->HasTween());
  EXPECT_TRUE(cc->LockDirection);
}

TEST_F(Tweens, FixedRotationsReachTheGoalAndEnd) {
  // Turned by 90 from the unit's facing: the camera orbits -90 degrees.
  struct Case {
    const char* name;
    float time_or_speed;
    bool by_speed;
  };
  for (Case c : {Case{"by time", 1, false}, Case{"at once", 0, false}, Case{"by speed", 90, true},
                 Case{"by negative speed", -90, true}}) {
    // The previous case leaves the camera at its goal, so it is put behind the unit again to have
    // the full 90 degrees to turn.
    cc->NormCamera(6, 15);
    ASSERT_NEAR(std::fabs(cc->CalculateCameraToFollowAngle(90)), 90, 1e-3);
    dt = 0.125f;
    if (c.by_speed)
      cc->TweenFixRotationBySpeed(90, c.time_or_speed, false);
    else
      cc->TweenFixRotation(90, c.time_or_speed, false);
    // 12 frames make 1.5 s, more than the 1 s that 90 degrees need at 90 a second. The negative
    // speed must arrive as well, so its sign does not send the camera the other way.
    Frames(12);
    EXPECT_FALSE(cc->HasTween()) << c.name;
    EXPECT_FLOAT_EQ(cc->RotaionYOffset, 0) << c.name;
    EXPECT_NEAR(cc->CalculateCameraToFollowAngle(90), 0, 0.5) << c.name;
  }
}

TEST_F(Tweens, StartersWithoutAFollowedUnitWarnAndStartNothing) {
  cc->ClearFollowUnit();
  Warnings w;
  cc->TweenDis(1, 1, false, 0);
  cc->TweenRotationX(1, 1, false, 0);
  cc->TweenFixRotation(1, 1, false);
  cc->TweenFixRotationBySpeed(1, 1, false);
  cc->TweenOffset(1, 1, 1, 1, false, 0, false);
  cc->TweenRotate(1, 1, false);
  cc->TweenLockDir(1);
  cc->TweenCoe(1, 1, 1);
  // Comparing the whole list checks both that each of the eight starters warned once and that
  // nothing else was logged as a warning or error.
  EXPECT_EQ(w.lines, std::vector<std::string>(8, "No FollowUnit"));
  EXPECT_FALSE(cc->HasTween());
  cc->ShakeCam(1, 1, 1, 0, 0, 1, 1);  // needs none
  EXPECT_TRUE(cc->HasTween());
}

TEST_F(Tweens, AStepOfZeroWritesNoNaN) {
  Vector3 before = cam()->position();
  cc->TweenDis(10, 0, true, 0);
  cc->TweenRotationX(30, 0, true, 0);
  cc->ShakeCam(0, 1, 1, 1, 1, 10, 1);
  cc->TweenOffset(1, 0, 0, 0, true, 0, false);
  // The durations and the step are all 0, so a progress worked out as elapsed time over duration
  // would be 0 / 0, and the NaN would stay in the camera's values.
  loop.Step(0.0f);
  loop.Step(0.0f);
  for (float v : {cc->Distance, cc->RotationX, cc->PositionOffset.x, cc->PositionOffset.y, cam()->position().x,
                  cam()->position().y, cam()->position().z})
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_NE(cam()->position(), before);  // the offset shot jumped at Init
  EXPECT_FALSE(cc->HasTween());
}

TEST_F(Tweens, AFollowedUnitDestroyedEndsTheRotationTweens) {
  cc->TweenRotate(30, 10, false);
  loop.Step(dt);
  // The unit goes while the tween still has most of its time left, so only the loss of the unit
  // can end it; the offset must be cleared on that way out too.
  engine::Object::DestroyImmediate(unit);
  loop.Step(dt);
  EXPECT_FALSE(cc->HasTween());
  EXPECT_FLOAT_EQ(cc->RotaionYOffset, 0);
}

}  // namespace
}  // namespace camera_test
