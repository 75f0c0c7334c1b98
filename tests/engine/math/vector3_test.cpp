/*
 * Checks the vector types by values small enough to work out by hand: axis directions, tolerant
 * and exact equality, lengths, angles, projection and movement towards a target. Two forms of
 * equality are in play: == forgives tiny differences, while Equals is exact and is used where a
 * result must be a particular constant such as zero. Zero-length input gives a defined result and
 * not a NaN. The smoothing tests feed the same velocity variable back into each step, as a caller
 * must.
 */
#include "engine/math/vector3.h"

#include <gtest/gtest.h>

#include "tests/engine/math/math_expect.h"

namespace engine {
namespace {

TEST(Vector3, AxesAreLeftHandedYUpZForward) {
  // The three products run through the axes in a cycle. Swapping the operands of one would flip
  // its sign.
  EXPECT_TRUE(Near(Vector3::Cross(Vector3::up, Vector3::forward), Vector3::right));
  EXPECT_TRUE(Near(Vector3::Cross(Vector3::right, Vector3::up), Vector3::forward));
  EXPECT_TRUE(Near(Vector3::Cross(Vector3::forward, Vector3::right), Vector3::up));
  EXPECT_TRUE(Vector3::back.Equals(-Vector3::forward));
  EXPECT_TRUE(Vector3::left.Equals(-Vector3::right));
  EXPECT_TRUE(Vector3::down.Equals(-Vector3::up));
}

TEST(Vector3, EqualityAllowsTinyDifferences) {
  // A difference of about 1e-6 is forgiven and one of about 1e-4 is not. Equals below rejects even
  // the first.
  EXPECT_TRUE(Vector3(1, 0, 0) == Vector3(1.000001f, 0, 0));
  EXPECT_FALSE(Vector3(1, 0, 0) == Vector3(1.0001f, 0, 0));
  EXPECT_TRUE(Vector3(1, 0, 0) != Vector3(1.0001f, 0, 0));
  EXPECT_FALSE(Vector3(1, 0, 0).Equals(Vector3(1.000001f, 0, 0)));
}

TEST(Vector3, NormalizeGivesZeroForTinyVectors) {
  // Below a small cut-off the direction is mostly rounding noise, so zero is returned and nothing
  // is divided by the tiny length. A caller can't count on a unit vector here.
  EXPECT_TRUE(Vector3(1e-6f, 0, 0).normalized().Equals(Vector3::zero));
  EXPECT_TRUE(Near(Vector3(3, 0, 4).normalized(), Vector3(0.6f, 0, 0.8f)));
  Vector3 v(0, 5, 0);
  v.Normalize();
  EXPECT_TRUE(Near(v, Vector3::up));
  // 9 + 16 + 144 = 169, whose root is 13.
  EXPECT_FLOAT_EQ(Vector3(3, 4, 12).magnitude(), 13.0f);
  EXPECT_FLOAT_EQ(Vector3(3, 4, 12).sqrMagnitude(), 169.0f);
  EXPECT_FLOAT_EQ(Vector3::Distance(Vector3(1, 1, 1), Vector3(4, 5, 1)), 5.0f);
}

TEST(Vector3, AnglesInDegrees) {
  EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::right, Vector3::up), 90.0f);
  EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::right, Vector3(1, 1, 0)), 45.0f);
  EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::right, Vector3::left), 180.0f);
  // A zero vector has no direction, and the angle is 0 where dividing by the lengths would give
  // NaN.
  EXPECT_EQ(Vector3::Angle(Vector3::zero, Vector3::up), 0.0f);
  // Seen from above (axis up) forward -> right is a clockwise, positive turn.
  EXPECT_FLOAT_EQ(Vector3::SignedAngle(Vector3::forward, Vector3::right, Vector3::up), 90.0f);
  // Swapping the two directions flips the sign but not the size.
  EXPECT_FLOAT_EQ(Vector3::SignedAngle(Vector3::right, Vector3::forward, Vector3::up), -90.0f);
  EXPECT_FLOAT_EQ(Vector3::SignedAngle(Vector3::forward, Vector3::right, Vector3::zero),
                  90.0f);  // Sign(0) = 1
}

TEST(Vector3, ProjectionsAndReflection) {
  // The dot product 2 over the squared length 4 gives 0.5 * (2, 0, 0), so the second vector need
  // not be normalized.
  EXPECT_TRUE(Near(Vector3::Project(Vector3(1, 1, 0), Vector3(2, 0, 0)), Vector3(1, 0, 0)));
  EXPECT_TRUE(Vector3::Project(Vector3(1, 1, 0), Vector3::zero).Equals(Vector3::zero));
  EXPECT_TRUE(Near(Vector3::ProjectOnPlane(Vector3(1, 1, 0), Vector3::up), Vector3(1, 0, 0)));
  // Only the part along the normal changes sign: y goes from -1 to 1 and x stays.
  EXPECT_TRUE(Near(Vector3::Reflect(Vector3(1, -1, 0), Vector3::up), Vector3(1, 1, 0)));
  EXPECT_TRUE(Near(Vector3::Scale(Vector3(1, 2, 3), Vector3(2, 3, 4)), Vector3(2, 6, 12)));
  EXPECT_TRUE(Near(Vector3::Min(Vector3(1, 5, 3), Vector3(2, 3, 4)), Vector3(1, 3, 3)));
  EXPECT_TRUE(Near(Vector3::Max(Vector3(1, 5, 3), Vector3(2, 3, 4)), Vector3(2, 5, 4)));
}

TEST(Vector3, LerpMoveTowardsAndClampMagnitude) {
  Vector3 a(0, 0, 0), b(10, 0, 0);
  EXPECT_TRUE(Near(Vector3::Lerp(a, b, 0.25f), Vector3(2.5f, 0, 0)));
  EXPECT_TRUE(Near(Vector3::Lerp(a, b, 2.0f), b));
  EXPECT_TRUE(Near(Vector3::LerpUnclamped(a, b, 2.0f), Vector3(20, 0, 0)));
  EXPECT_TRUE(Near(Vector3::MoveTowards(a, b, 3), Vector3(3, 0, 0)));
  // A step of 30 over a gap of 10 stops at the target.
  EXPECT_TRUE(Near(Vector3::MoveTowards(a, b, 30), b));
  // The length is 5, so a limit of 2.5 halves the vector. The next line shows that shorter vectors
  // are left alone.
  EXPECT_TRUE(Near(Vector3::ClampMagnitude(Vector3(3, 4, 0), 2.5f), Vector3(1.5f, 2, 0)));
  EXPECT_TRUE(Near(Vector3::ClampMagnitude(Vector3(3, 4, 0), 10), Vector3(3, 4, 0)));
}

TEST(Vector3, SmoothDampConvergesWithoutOvershoot) {
  Vector3 current(0, 0, 0), target(3, -4, 12), velocity;
  float previousDistance = Vector3::Distance(current, target);
  for (int i = 0; i < 600; ++i) {
    current = Vector3::SmoothDamp(current, target, velocity, 0.25f, 1.0f / 60.0f);
    float d = Vector3::Distance(current, target);
    // The distance may not grow from step to step, apart from a little rounding.
    ASSERT_LE(d, previousDistance + 1e-6f);
    // The path starts at the origin, so this product falls from 169 to 0 and would turn negative
    // beyond the plane through the target.
    ASSERT_GE(Vector3::Dot(target - current, target), -1e-4f);  // still on the near side
    previousDistance = d;
  }
  EXPECT_TRUE(Near(current, target, 1e-3f));
}

TEST(Vector3, ConvertsToAndFromVector2) {
  Vector3 v(Vector2(1, 2));
  EXPECT_TRUE(v.Equals(Vector3(1, 2, 0)));
  // Going to two dimensions drops z, and coming back fills it with 0.
  EXPECT_TRUE(static_cast<Vector2>(Vector3(1, 2, 3)).Equals(Vector2(1, 2)));
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[2], 0.0f);
}

TEST(Vector2, AnglesAndPerpendicular) {
  // In the plane a positive angle is counterclockwise. Perpendicular below turns the same way,
  // from right to up.
  EXPECT_FLOAT_EQ(Vector2::SignedAngle(Vector2::right, Vector2::up), 90.0f);
  EXPECT_FLOAT_EQ(Vector2::SignedAngle(Vector2::up, Vector2::right), -90.0f);
  EXPECT_FLOAT_EQ(Vector2::Angle(Vector2(1, 0), Vector2(1, 1)), 45.0f);
  EXPECT_TRUE(Near(Vector2::Perpendicular(Vector2::right), Vector2::up));
  EXPECT_TRUE(Near(Vector2::Reflect(Vector2(1, -1), Vector2::up), Vector2(1, 1)));
  EXPECT_TRUE(Vector2(1e-6f, 0).normalized().Equals(Vector2::zero));
  EXPECT_TRUE(Vector2(1, 0) == Vector2(1.000001f, 0));
  EXPECT_TRUE(Near(Vector2::MoveTowards(Vector2(0, 0), Vector2(0, 10), 4), Vector2(0, 4)));
  EXPECT_TRUE(Near(Vector2::Lerp(Vector2(0, 0), Vector2(2, 4), 0.5f), Vector2(1, 2)));
}

TEST(Vector2, SmoothDampReachesTarget) {
  Vector2 current(0, 0), velocity;
  // 600 steps of 1/60 s are 10 seconds, or 50 smoothing times, so what is left lies well below the
  // tolerance.
  for (int i = 0; i < 600; ++i)
    current = Vector2::SmoothDamp(current, Vector2(5, 5), velocity, 0.2f, 1.0f / 60.0f);
  EXPECT_TRUE(Near(current, Vector2(5, 5), 1e-3f));
}

TEST(Vector4, ArithmeticAndNormalize) {
  Vector4 v(1, 2, 3, 4);
  EXPECT_FLOAT_EQ(Vector4::Dot(v, Vector4::one), 10.0f);
  // Small whole numbers double and subtract without rounding, so exact equality is fair.
  EXPECT_TRUE(((v * 2.0f) - v).Equals(v));
  EXPECT_TRUE(Vector4(0, 0, 0, 1e-6f).normalized().Equals(Vector4::zero));
  EXPECT_FLOAT_EQ(Vector4(1, 1, 1, 1).magnitude(), 2.0f);
  EXPECT_TRUE(static_cast<Vector3>(v).Equals(Vector3(1, 2, 3)));
  EXPECT_TRUE(Vector4(Vector3(1, 2, 3), 1).Equals(Vector4(1, 2, 3, 1)));
  EXPECT_TRUE(Vector4::Lerp(Vector4::zero, v, 0.5f) == Vector4(0.5f, 1, 1.5f, 2));
}

}  // namespace
}  // namespace engine

TEST(Vector3, SlerpTurnsTheDirectionAboutTheOriginAndMovesTheLengthLinearly) {
  using engine::Vector3;
  // Turns degrees into radians for the standard sine and cosine.
  const double r = 3.14159265358979 / 180;
  struct Case {
    Vector3 a, b;
    float t;
    Vector3 want;
  };
  // The length goes linearly, 2 + (4 - 2) / 3 = 8/3, while the angle covers a third of 90 degrees.
  // Cutting straight across would give a shorter vector.
  const Case cases[] = {
      // A quarter turn in the xz plane from length 2 to length 4: at a third, 30 degrees and length 8/3.
      {{2, 0, 0}, {0, 0, 4}, 1.0f / 3, {float(8.0 / 3 * std::cos(30 * r)), 0, float(8.0 / 3 * std::sin(30 * r))}},
      {{2, 0, 0}, {0, 0, 4}, 0, {2, 0, 0}},
      {{2, 0, 0}, {0, 0, 4}, 1, {0, 0, 4}},
      {{2, 0, 0}, {0, 0, 4}, -1, {2, 0, 0}},  // t clamped
      {{2, 0, 0}, {0, 0, 4}, 2, {0, 0, 4}},
      {{1, 0, 0}, {3, 0, 0}, 0.5f, {2, 0, 0}},  // same direction: the length only
      {{0, 0, 0}, {0, 2, 0}, 0.25f, {0, 0.5f, 0}},  // from zero: a plain line
  };
  for (const Case& c : cases) {
    Vector3 got = Vector3::Slerp(c.a, c.b, c.t);
    EXPECT_NEAR(got.x, c.want.x, 1e-5);
    EXPECT_NEAR(got.y, c.want.y, 1e-5);
    EXPECT_NEAR(got.z, c.want.z, 1e-5);
  }
  // Opposite directions still turn through a half circle of the lengths' line.
  Vector3 half = Vector3::Slerp(Vector3(1, 0, 0), Vector3(-1, 0, 0), 0.5f);
  // A straight line would pass through zero here, so the length of 1 shows a real turn. Opposite
  // directions leave the plane of the turn open, so y and z are not checked: only x has to vanish
  // half-way.
  EXPECT_NEAR(half.magnitude(), 1, 1e-5);
  EXPECT_NEAR(half.x, 0, 1e-5);
}
