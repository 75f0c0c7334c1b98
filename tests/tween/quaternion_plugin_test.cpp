/*
 * Checks how a rotation tween turns Euler end angles into a change, for each rotate mode used here
 * and for relative and reversed tweens. RotTween binds a local quaternion to a one-second tween,
 * Pass advances it, and results are mostly compared by the angle between rotations, because
 * different Euler angles can describe the same one.
 */
#include "tween/quaternion_plugin.h"

#include <gtest/gtest.h>

#include "tests/tween/tween_world.h"

namespace Tweening {
namespace {

using engine::Quaternion;
using engine::Vector3;
using testing::TweenWorld;

TweenPtr<QuaternionTweener> RotTween(TweenWorld& w, Quaternion* q, Vector3 end, RotateMode mode) {
  auto t = TweenManager::To([q] { return *q; }, [q](Quaternion x) { *q = x; }, end, 1.0f);
  t->target_ = w.go;
  t->plug_options_.rotate_mode_ = mode;
  return t;
}

TEST(QuaternionPlugin, FastTakesTheShortWayAndBeyond360TheFullDifference) {
  const struct {
    RotateMode mode;
    float change;
    float half;  // euler y read back at half time, in [0, 360)
  } rows[] = {{RotateMode::Fast, 20, 0}, {RotateMode::FastBeyond360, -340, 180}};
  for (const auto& r : rows) {
    TweenWorld w;
    // From 350 to 10 the plain difference is -340. Fast turns +20 instead and stands at 360, read
    // back as 0, at half time; FastBeyond360 keeps -340 and passes 350 - 170 = 180.
    Quaternion q = Quaternion::Euler(0, 350, 0);
    auto t = RotTween(w, &q, Vector3(0, 10, 0), r.mode);
    TweenWorld::Pass(0.5f);
    EXPECT_NEAR(t->change_value_.y, r.change, 1e-3);
    EXPECT_NEAR(q.eulerAngles().y, r.half, 1e-2);
    TweenWorld::Pass(0.5f);
    EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 10, 0)), 0, 1e-2);
  }
}

TEST(QuaternionPlugin, FastReducesEndAnglesAbove360ButKeepsTheStoredEnd) {
  TweenWorld w;
  Quaternion q = Quaternion::identity;
  auto t = RotTween(w, &q, Vector3(0, 450, 0), RotateMode::Fast);
  // 450 is a full turn plus 90, so only 90 is turned, while end_value_ keeps the 450 it was given.
  t->Startup();
  EXPECT_NEAR(t->change_value_.y, 90, 1e-3);
  EXPECT_EQ(t->end_value_.y, 450);
}

TEST(QuaternionPlugin, AxisAddModesTurnByTheEndAngles) {
  for (RotateMode mode : {RotateMode::WorldAxisAdd, RotateMode::LocalAxisAdd}) {
    TweenWorld w;
    Quaternion q = Quaternion::Euler(0, 30, 0);
    auto t = RotTween(w, &q, Vector3(0, 400, 0), mode);
    // A quarter of 400 is 100, which added to the starting 30 gives 130; the whole turn in 400 is
    // not dropped.
    TweenWorld::Pass(0.25f);
    EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 130, 0)), 0, 1e-2) << static_cast<int>(mode);
    EXPECT_NEAR(t->change_value_.y, 400, 1e-3);
  }
}

TEST(QuaternionPlugin, RelativeAddsTheEndToTheStart) {
  TweenWorld w;
  Quaternion q = Quaternion::Euler(0, 30, 0);
  auto t = RotTween(w, &q, Vector3(0, 90, 0), RotateMode::Fast);
  TweenSettingExtensions::SetRelative(t.get());
  TweenWorld::Pass(1);
  EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 120, 0)), 0, 1e-2);
}

TEST(QuaternionPlugin, FromJumpsToTheEndAnglesAndRunsBack) {
  TweenWorld w;
  Quaternion q = Quaternion::Euler(0, 20, 0);
  auto t = RotTween(w, &q, Vector3(0, 80, 0), RotateMode::Fast);
  TweenSettingExtensions::From(t.get());
  EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 80, 0)), 0, 1e-2);
  // The tween now runs from 80 back to 20, so half time is 50.
  TweenWorld::Pass(0.5f);
  EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 50, 0)), 0, 1e-2);
}

}  // namespace
}  // namespace Tweening
