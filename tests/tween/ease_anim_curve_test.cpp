/*
 * Checks that EaseAnimCurve stretches a tween's duration over its curve's whole key range, and
 * what it returns without a duration or without keys.
 */
#include "tween/ease_anim_curve.h"

#include <gtest/gtest.h>

#include "engine/animation/animation_curve.h"

namespace Tweening {
namespace {

TEST(EaseAnimCurve, MapsDurationOntoTheCurveUpToItsLastKey) {
  // A linear curve keyed over 0..2 from 0 to 4: factor(t) = curve((t / d) * 2).
  EaseAnimCurve ease(engine::AnimationCurve::Linear(0, 0, 2, 4));
  const float expected[5] = {0, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) {
    // Time 0.25 of 1 reads the curve at 0.5, giving 1. The two 9s must not affect the result.
    EXPECT_FLOAT_EQ(ease.Evaluate(0.25f * static_cast<float>(i), 1, 9, 9), expected[i]);
  }
  EaseAnimCurve unit(engine::AnimationCurve::Linear(0, 0, 1, 1));
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(unit.Evaluate(0.5f * static_cast<float>(i), 2, 0, 0), 0.25f * static_cast<float>(i));
  }
}

TEST(EaseAnimCurve, ZeroDurationEvaluatesTheLastKeyAndEmptyCurveIsZero) {
  EaseAnimCurve ease(engine::AnimationCurve::Linear(0, 0, 1, 0.7f));
  // 0 / 0 must not reach the curve.
  EXPECT_FLOAT_EQ(ease.Evaluate(0, 0, 0, 0), 0.7f);
  EaseAnimCurve empty{engine::AnimationCurve()};
  EXPECT_EQ(empty.Evaluate(0.5f, 1, 0, 0), 0.0f);
}

}  // namespace
}  // namespace Tweening
