/*
 * Steps two components through the same four frames with the global time scale halved, and checks
 * that one clock slows with it while the other follows only its own factor of 2.
 */
#include "engine/sdks/skeletal_animation_graphic.h"

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace engine {
namespace {

TEST(SkeletalAnimationGraphic, ItsClockFollowsScaledTimeUnlessSwitchedToUnscaledTime) {
  FrameLoop loop;
  auto* scaled = GameObject::Create("Scaled")->AddComponent<SkeletalAnimationGraphic>();
  auto* free = GameObject::Create("Free")->AddComponent<SkeletalAnimationGraphic>();
  free->unscaledTime = true;
  free->timeScale = 2.0f;
  Time::SetTimeScale(0.5f);
  loop.RunFrames(4, 0.25f);
  // The scale is static and would carry over into later tests.
  Time::SetTimeScale(1.0f);
  EXPECT_FLOAT_EQ(scaled->animationTime(), 0.5f);  // 4 x 0.25 x 0.5
  EXPECT_FLOAT_EQ(free->animationTime(), 2.0f);    // 4 x 0.25 x 2
}

}  // namespace
}  // namespace engine
