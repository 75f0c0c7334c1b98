/*
 * Pins down the results of the scalar helpers: clamping, rounding, integer conversion,
 * interpolation, wrapping, angles, powers of two and smoothing. The larger tests loop over a table
 * of inputs and expected values, and the message names the row that failed. Smoothing is the one
 * helper here that carries state between calls: the caller owns the velocity, passes it by
 * reference and hands the same variable back on the next step. Exact comparison is used where the
 * result must be a particular float, a tolerance where rounding may enter.
 */
#include "engine/math/mathf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// The order of the two tests shows only when min > max. Clamp(10, 10, 0) is not below 10 but is
// above 0, so it gives 0, while 5 is below 10 and gives 10 without the upper bound being looked
// at.
TEST(Mathf, ClampTestsLowerBoundFirst) {
  struct Case {
    float v, min, max, expected;
  };
  const Case cases[] = {
      {5, 0, 10, 5},
      {-1, 0, 10, 0},
      {11, 0, 10, 10},
      {0, 0, 10, 0},
      {10, 0, 10, 10},
      // min > max: below min gives min, otherwise above max gives max.
      {5, 10, 0, 10},
      {-1, 10, 0, 10},
      {15, 10, 0, 0},
      {10, 10, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mathf::Clamp(c.v, c.min, c.max), c.expected) << c.v << " in [" << c.min << ", " << c.max << "]";
    // The table holds whole numbers, so the casts lose nothing and the int overload has to agree
    // row by row.
    EXPECT_EQ(Mathf::Clamp(static_cast<int>(c.v), static_cast<int>(c.min), static_cast<int>(c.max)),
              static_cast<int>(c.expected));
  }
  EXPECT_EQ(Mathf::Clamp01(1.5f), 1.0f);
  EXPECT_EQ(Mathf::Clamp01(-0.5f), 0.0f);
}

TEST(Mathf, RoundsHalvesToEven) {
  struct Case {
    float v, expected;
  };
  // 0.49999997f is the float just below one half: adding 0.5 and flooring would round the sum up
  // to 1, so that shortcut fails here. 2.5000002f is just past the tie and goes up to 3.
  const Case cases[] = {{0.5f, 0},       {1.5f, 2},   {2.5f, 2},   {3.5f, 4},
                        {-0.5f, -0.0f},  {-1.5f, -2}, {-2.5f, -2}, {0.49999997f, 0},
                        {2.5000002f, 3}, {3.7f, 4},   {-3.7f, -4}, {7.0f, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(Mathf::Round(c.v), c.expected) << c.v;
    EXPECT_EQ(Mathf::RoundToInt(c.v), static_cast<int>(c.expected)) << c.v;
  }
  // EXPECT_EQ takes -0.0f and 0.0f as equal, so the table can't see the sign of a zero result.
  // signbit can.
  EXPECT_TRUE(std::signbit(Mathf::Round(-0.5f)));
  EXPECT_TRUE(std::signbit(Mathf::Round(-0.25f)));
}

TEST(Mathf, IntegerConversionsFloorCeilAndSaturate) {
  // A plain cast truncates towards zero and would give 0 here, and 0 again for the ceiling of 0.1.
  EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
  EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
  EXPECT_EQ(Mathf::CeilToInt(0.1f), 1);
  EXPECT_EQ(Mathf::FloorToInt(2.0f), 2);
  // Casting NaN or an out-of-range float to int is undefined in C++, so the result is fixed
  // instead: INT_MIN, even for a large positive input.
  EXPECT_EQ(Mathf::RoundToInt(std::numeric_limits<float>::quiet_NaN()), INT_MIN);
  EXPECT_EQ(Mathf::FloorToInt(1e20f), INT_MIN);
}

TEST(Mathf, SignOfZeroIsPositive) {
  EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(3.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(-2.0f), -1.0f);
}

TEST(Mathf, InterpolationAndInverse) {
  EXPECT_EQ(Mathf::Lerp(2, 4, 0.5f), 3);
  EXPECT_EQ(Mathf::Lerp(2, 4, 2.0f), 4);
  EXPECT_EQ(Mathf::Lerp(2, 4, -1.0f), 2);
  // Without the clamp t runs past the end: 2 + (4 - 2) * 2 = 6.
  EXPECT_EQ(Mathf::LerpUnclamped(2, 4, 2.0f), 6);
  EXPECT_EQ(Mathf::InverseLerp(2, 4, 3), 0.5f);
  EXPECT_EQ(Mathf::InverseLerp(2, 4, 5), 1.0f);
  // Equal ends would divide by zero, so the result is 0 whatever the value.
  EXPECT_EQ(Mathf::InverseLerp(2, 2, 3), 0.0f);
  EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.5f), 5.0f);
  // t * t * (3 - 2t) at 0.25 is 0.0625 * 2.5 = 0.15625, times the span of 10.
  EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.25f), 1.5625f);
  EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 3.0f), 10.0f);
}

TEST(Mathf, RepeatPingPongAndAngles) {
  struct Case {
    float got, expected;
    const char* what;
  };
  // Repeat floors, so -1 wraps to 2 and not to -1. PingPong(4, 3) has gone one past the turn at 3
  // and is back at 2. DeltaAngle lies above -180 and up to 180, so both half turns read 180.
  // LerpAngle does not wrap its result, hence 360. MoveTowardsAngle returns the target as given,
  // 10 and not 370, once the step covers the gap of 20.
  const Case cases[] = {
      {Mathf::Repeat(7, 3), 1, "Repeat(7, 3)"},
      {Mathf::Repeat(-1, 3), 2, "Repeat(-1, 3)"},
      {Mathf::Repeat(3, 3), 0, "Repeat(3, 3)"},
      {Mathf::PingPong(1, 3), 1, "PingPong(1, 3)"},
      {Mathf::PingPong(4, 3), 2, "PingPong(4, 3)"},
      {Mathf::PingPong(-1, 3), 1, "PingPong(-1, 3)"},
      {Mathf::DeltaAngle(10, 350), -20, "DeltaAngle(10, 350)"},
      {Mathf::DeltaAngle(350, 10), 20, "DeltaAngle(350, 10)"},
      {Mathf::DeltaAngle(0, 180), 180, "DeltaAngle(0, 180)"},
      {Mathf::DeltaAngle(0, -180), 180, "DeltaAngle(0, -180)"},
      {Mathf::DeltaAngle(0, 540), 180, "DeltaAngle(0, 540)"},
      {Mathf::LerpAngle(350, 10, 0.5f), 360, "LerpAngle(350, 10, 0.5)"},
      {Mathf::LerpAngle(10, 350, 0.5f), 0, "LerpAngle(10, 350, 0.5)"},
      {Mathf::MoveTowards(0, 10, 3), 3, "MoveTowards(0, 10, 3)"},
      {Mathf::MoveTowards(0, 2, 3), 2, "MoveTowards(0, 2, 3)"},
      {Mathf::MoveTowards(0, 10, -1), -1, "MoveTowards(0, 10, -1)"},
      {Mathf::MoveTowardsAngle(350, 10, 5), 355, "MoveTowardsAngle(350, 10, 5)"},
      {Mathf::MoveTowardsAngle(350, 10, 30), 10, "MoveTowardsAngle(350, 10, 30)"},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.expected) << c.what;
}

TEST(Mathf, ApproximatelyIsRelative) {
  // The allowed gap grows with the operands: about 0.0001 passes at 1000, while 1e-6 is too much
  // next to zero.
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0000001f));
  EXPECT_TRUE(Mathf::Approximately(1000.0f, 1000.0001f));
  EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-6f));
  EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
}

TEST(Mathf, PowersOfTwo) {
  struct Case {
    int v;
    bool isPow;
    int next, closest;
  };
  // Ties go up: 6 is as near to 4 as to 8 and gives 8, and 12 gives 16. Zero and negative input
  // give 0 and are not powers of two.
  const Case cases[] = {{0, false, 0, 0},          {1, true, 1, 1},     {2, true, 2, 2},
                        {3, false, 4, 4},          {5, false, 8, 4},    {6, false, 8, 8},
                        {7, false, 8, 8},          {12, false, 16, 16}, {1024, true, 1024, 1024},
                        {1025, false, 2048, 1024}, {-4, false, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Mathf::IsPowerOfTwo(c.v), c.isPow) << c.v;
    EXPECT_EQ(Mathf::NextPowerOfTwo(c.v), c.next) << c.v;
    EXPECT_EQ(Mathf::ClosestPowerOfTwo(c.v), c.closest) << c.v;
  }
}

TEST(Mathf, SmoothDampOneStepMatchesHandValue) {
  // omega = 2, x = 0.2, exp = 1 / 1.22108; change = -1, temp = -0.2.
  float velocity = 0.0f;
  float out = Mathf::SmoothDamp(0.0f, 1.0f, velocity, 1.0f, 0.1f);
  // The result is target + (change + temp) * exp, about 0.01726. The velocity is (0 - omega *
  // temp) * exp, about 0.32758.
  EXPECT_NEAR(out, 1.0f - 1.2f / 1.22108f, 1e-6f);
  EXPECT_NEAR(velocity, 0.4f / 1.22108f, 1e-6f);
}

TEST(Mathf, SmoothDampConvergesWithoutOvershoot) {
  struct Case {
    float from, to, smoothTime, maxSpeed;
  };
  const Case cases[] = {{0, 10, 0.3f, Mathf::Infinity}, {10, -5, 0.1f, Mathf::Infinity}, {0, 10, 0.5f, 4.0f}};
  for (const Case& c : cases) {
    float current = c.from, velocity = 0.0f, previous = c.from;
    const float dt = 1.0f / 60.0f;
    // 1200 steps of 1/60 s are 20 seconds, ample even for the last row, which needs at least 2.5 s
    // to cover 10 units at speed 4.
    for (int i = 0; i < 1200; ++i) {
      current = Mathf::SmoothDamp(current, c.to, velocity, c.smoothTime, c.maxSpeed, dt);
      // Monotonic towards the target and never past it.
      if (c.to > c.from) {
        ASSERT_GE(current, previous);
        ASSERT_LE(current, c.to);
      } else {
        ASSERT_LE(current, previous);
        ASSERT_GE(current, c.to);
      }
      // At speed 4 a step may cover about 0.0667. The factor 1.0001 leaves room for float
      // rounding.
      if (c.maxSpeed != Mathf::Infinity) ASSERT_LE(std::fabs(current - previous), c.maxSpeed * dt * 1.0001f);
      previous = current;
    }
    EXPECT_NEAR(current, c.to, 1e-3f) << c.from << " -> " << c.to;
  }
}

TEST(Mathf, SmoothDampSnapsWhenItWouldPassTheTarget) {
  // At speed 5 a step of 0.1 s would carry far past the 0.01 that is left. The result must then be
  // the target itself and the velocity zero, or the next step would move off again.
  float velocity = 5.0f;
  float out = Mathf::SmoothDamp(0.99f, 1.0f, velocity, 0.3f, 0.1f);
  EXPECT_EQ(out, 1.0f);
  EXPECT_EQ(velocity, 0.0f);
}

TEST(Mathf, SmoothDampWithZeroDeltaTimeChangesNothing) {
  float velocity = 2.0f;
  // At the target with no time passing, a velocity computed as distance over time would be 0 / 0.
  // That NaN would stay in the caller's variable and spoil later steps.
  EXPECT_EQ(Mathf::SmoothDamp(3.0f, 3.0f, velocity, 0.3f, 0.0f), 3.0f);
  EXPECT_EQ(velocity, 2.0f);
  EXPECT_FALSE(std::isnan(velocity));
}

TEST(Mathf, SmoothDampAngleTakesTheShortWayRound) {
  float velocity = 0.0f, angle = 350.0f;
  // The short way is found afresh from the current angle: at 350 the target is 20 ahead, at 365 it
  // is 5 ahead, and both mean 370.
  for (int i = 0; i < 600; ++i) angle = Mathf::SmoothDampAngle(angle, 10.0f, velocity, 0.2f, 1.0f / 60.0f);
  EXPECT_NEAR(angle, 370.0f, 1e-2f);  // unwrapped: 350 up to 370, not down to 10
}

}  // namespace
}  // namespace engine
