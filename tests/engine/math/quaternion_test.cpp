/*
 * Fixes the conventions of the rotation type: which way positive angles turn, the order in which
 * Euler angles apply, and the form in which they are read back. Most checks turn a unit axis and
 * look where it lands, because q and -q are the same rotation and comparing components would tell
 * them apart. Where the angles themselves matter, a rotation is built from Euler angles, read back
 * and compared. Degenerate input such as a zero vector, a zero quaternion or opposite directions
 * has a defined result here, which callers can build on.
 */
#include "engine/math/quaternion.h"

#include <gtest/gtest.h>

#include "tests/engine/math/math_expect.h"

namespace engine {
namespace {

TEST(Quaternion, SingleAxisTurnsFollowTheLeftHandedConvention) {
  struct Case {
    Vector3 euler, input, expected;
  };
  // The signs are what count: positive yaw turns forward to the right, positive pitch turns it
  // down, positive roll lifts right to up. The half turn is the row where w comes out near zero.
  const Case cases[] = {
      {{0, 90, 0}, Vector3::forward, Vector3::right}, {{0, -90, 0}, Vector3::forward, Vector3::left},
      {{0, 180, 0}, Vector3::forward, Vector3::back}, {{90, 0, 0}, Vector3::forward, Vector3::down},
      {{90, 0, 0}, Vector3::up, Vector3::forward},    {{0, 0, 90}, Vector3::right, Vector3::up},
      {{0, 0, 90}, Vector3::up, Vector3::left},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.input, c.expected)) << c.euler;
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
  struct Case {
    Vector3 euler, input, expected;
  };
  const Case cases[] = {
      // Z: right -> up, then X: up -> forward. (X first would leave right alone, then Z -> up.)
      {{90, 0, 90}, Vector3::right, Vector3::forward},
      // Z: right -> up, then Y leaves up alone. (Y first: right -> back, then Z leaves back.)
      {{0, 90, 90}, Vector3::right, Vector3::up},
      // X: forward -> down, then Y leaves down alone.
      {{90, 90, 0}, Vector3::forward, Vector3::down},
      // X: up -> forward, then Y: forward -> right.
      {{90, 90, 0}, Vector3::up, Vector3::right},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.input, c.expected)) << c.euler;

  // The right operand acts first, so Y * X * Z in writing means Z, then X, then Y. The 45 belongs
  // to y, the 30 to x and the 60 to z.
  Quaternion composed = Quaternion::AngleAxis(45, Vector3::up) * Quaternion::AngleAxis(30, Vector3::right) *
                        Quaternion::AngleAxis(60, Vector3::forward);
  EXPECT_TRUE(SameRotation(Quaternion::Euler(30, 45, 60), composed, 1e-4f));
}

TEST(Quaternion, EulerAnglesReadBackInZeroTo360) {
  struct Case {
    Vector3 in, expected;
  };
  // Negative angles come back with 360 added, so -10 reads 350, and whole turns drop out, so 450
  // reads 90.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{10, 20, 30}, {10, 20, 30}},
      {{-10, -20, -30}, {350, 340, 330}},
      {{0, -90, 0}, {0, 270, 0}},
      {{0, 360, 0}, {0, 0, 0}},
      {{0, 450, 0}, {0, 90, 0}},
      {{45, 0, 0}, {45, 0, 0}},
      {{-45, 0, 0}, {315, 0, 0}},
      {{0, 0, -170}, {0, 0, 190}},
      // A pitch past 90 is read back as the equivalent 180 - x with y and z turned half-way.
      {{100, 0, 0}, {80, 180, 180}},
      {{30, 200, 10}, {30, 200, 10}},
  };
  for (const Case& c : cases) {
    Vector3 e = Quaternion::Euler(c.in).eulerAngles();
    EXPECT_TRUE(SameAngles(e, c.expected, 2e-3f)) << "Euler" << c.in;
    // The round trip test below compares raw negative angles with read-back ones, so SameAngles
    // has to ignore whole turns and cannot check the range. This loop does: 360 itself must come
    // back as 0.
    for (float a : {e.x, e.y, e.z}) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
  }
}

TEST(Quaternion, EulerAnglesAtGimbalLockKeepTheRotation) {
  // At a pitch of 90 or -90 the y and z turns share one axis, so only their combination survives:
  // y - z at 90 and y + z at -90. The row (90, 10, -70) thus folds into a y of 80.
  const Vector3 cases[] = {{90, 30, 0}, {90, 0, 30}, {-90, 40, 25}, {90, 10, -70}};
  for (Vector3 in : cases) {
    Quaternion q = Quaternion::Euler(in);
    Vector3 e = q.eulerAngles();
    EXPECT_NEAR(e.z, 0.0f, 1e-3f) << in;  // the roll folds into y
    // The angles read back differ from the input by design, so the rotations they stand for are
    // compared.
    EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q, 0.05f)) << in << " read back as " << e;
  }
  // y - z = 0 - 30 = -30, which reads as 330.
  EXPECT_TRUE(SameAngles(Quaternion::Euler(90, 0, 30).eulerAngles(), {90, 330, 0}, 0.05f));
}

TEST(Quaternion, EulerRoundTripsOverManyAngles) {
  // Pitch stays within 80 of level, clear of the lock at 90 where y and z could not be told apart.
  // The grid has 9 * 9 * 9 = 729 rotations, and ASSERT stops at the first bad one.
  for (int x = -80; x <= 80; x += 20)
    for (int y = -180; y <= 180; y += 45)
      for (int z = -180; z <= 180; z += 45) {
        Quaternion q = Quaternion::Euler(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        Vector3 e = q.eulerAngles();
        ASSERT_TRUE(SameAngles(
            e, Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)), 5e-3f))
            << x << "," << y << "," << z;
      }
}

TEST(Quaternion, LookRotation) {
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::forward), Quaternion::identity));
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right), Quaternion::Euler(0, 90, 0)));
  // The direction need not have unit length: (1, 0, 1) is simply 45 degrees to the right.
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3(1, 0, 1)), Quaternion::Euler(0, 45, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3(0, -1, 1)), Quaternion::Euler(45, 0, 0)));
  // Rolled: up maps to right.
  EXPECT_TRUE(
      SameAngles(Quaternion::LookRotation(Vector3::forward, Vector3::right).eulerAngles(), {0, 0, 270}));
  // Forward along up: falls back to pitching straight up.
  Quaternion lookUp = Quaternion::LookRotation(Vector3::up);
  EXPECT_TRUE(Near(lookUp * Vector3::forward, Vector3::up));
  EXPECT_TRUE(SameAngles(lookUp.eulerAngles(), {270, 0, 0}));
  // A zero direction points nowhere, so there is no turn.
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::zero).Equals(Quaternion::identity));

  Vector3 dir = Vector3(2, 3, -5).normalized();
  Quaternion q = Quaternion::LookRotation(dir, Vector3::up);
  EXPECT_TRUE(Near(q * Vector3::forward, dir));
  // Right is perpendicular to both up and forward, so it has no y part however steep the direction
  // is. The next check rules out the upside-down solution, which would pass this one too.
  EXPECT_NEAR((q * Vector3::right).y, 0.0f, 1e-6f);  // right stays horizontal
  EXPECT_GT((q * Vector3::up).y, 0.0f);
}

TEST(Quaternion, FromToRotation) {
  EXPECT_TRUE(
      Near(Quaternion::FromToRotation(Vector3::forward, Vector3::right) * Vector3::forward, Vector3::right));
  EXPECT_TRUE(
      Near(Quaternion::FromToRotation(Vector3::forward, Vector3::back) * Vector3::forward, Vector3::back));
  // Opposite directions have a zero cross product, so the turn axis can't come from it. Many half
  // turns would do, and so the test looks only at where the vector lands.
  EXPECT_TRUE(Near(Quaternion::FromToRotation(Vector3::up, Vector3::down) * Vector3::up, Vector3::down));
  EXPECT_TRUE(Quaternion::FromToRotation(Vector3::up, Vector3(0, 3, 0)).Equals(Quaternion::identity));
  Vector3 a(1, 2, 3), b(-3, 1, 0.5f);
  // The inputs differ in length and a rotation can't change length, so only directions are
  // compared.
  EXPECT_TRUE(Near(Quaternion::FromToRotation(a, b) * a.normalized(), b.normalized()));
}

TEST(Quaternion, AngleAxisRoundTrip) {
  Quaternion q = Quaternion::AngleAxis(120, Vector3(1, 1, 1));
  float angle;
  Vector3 axis;
  q.ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 120.0f, 1e-3f);
  EXPECT_TRUE(Near(axis, Vector3(1, 1, 1).normalized()));
  // A zero turn has no axis of its own. Right is returned, so that the caller still gets a unit
  // vector.
  Quaternion::identity.ToAngleAxis(angle, axis);
  EXPECT_EQ(angle, 0.0f);
  EXPECT_TRUE(axis.Equals(Vector3::right));
  // With no axis to turn about, the angle is ignored.
  EXPECT_TRUE(Quaternion::AngleAxis(30, Vector3::zero).Equals(Quaternion::identity));
}

TEST(Quaternion, InverseAngleAndDot) {
  Quaternion q = Quaternion::Euler(20, 40, 60);
  EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::identity));
  Vector3 p(1, 2, 3);
  EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * p), p));
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, Quaternion::Euler(0, 90, 0)), 90.0f, 1e-3f);
  EXPECT_FLOAT_EQ(Quaternion::Dot(Quaternion::identity, Quaternion::identity), 1.0f);
  // -q is the same rotation but not ==, as the platform compares components.
  Quaternion neg(-q.x, -q.y, -q.z, -q.w);
  EXPECT_FALSE(q == neg);
  // The dot product of q and neg is -1, so the angle must come from its absolute value. Otherwise
  // the same rotation would seem a full turn away.
  EXPECT_EQ(Quaternion::Angle(q, neg), 0.0f);
  EXPECT_TRUE(q == q.normalized());
}

TEST(Quaternion, ProductAppliesRightOperandFirst) {
  // Both products use the same two turns, so a difference in the results can come only from their
  // order.
  Quaternion yaw = Quaternion::Euler(0, 90, 0), pitch = Quaternion::Euler(90, 0, 0);
  // pitch first: forward -> down, yaw keeps down.
  EXPECT_TRUE(Near((yaw * pitch) * Vector3::forward, Vector3::down));
  // yaw first: forward -> right, pitch keeps right.
  EXPECT_TRUE(Near((pitch * yaw) * Vector3::forward, Vector3::right));
}

TEST(Quaternion, SlerpLerpAndRotateTowards) {
  Quaternion a = Quaternion::identity, b = Quaternion::Euler(0, 90, 0);
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b));
  // Twice the way from 0 to 90 degrees is 180. The clamped call above stops at 90.
  EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 180, 0), 1e-2f));
  EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
  Quaternion l = Quaternion::Lerp(a, b, 0.3f);
  // A straight mix of two unit quaternions is too short: at 0.3 the squared length would be about
  // 0.88, so Lerp has to normalize.
  EXPECT_NEAR(Quaternion::Dot(l, l), 1.0f, 1e-6f);
  // Shorter way: b and -b interpolate alike.
  Quaternion negB(-b.x, -b.y, -b.z, -b.w);
  // The dot product of a and negB is negative. One end has to be negated first, or the path would
  // go the long way, through 270 degrees.
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, negB, 0.5f), Quaternion::Euler(0, 45, 0)));

  Quaternion r = Quaternion::RotateTowards(a, b, 30);
  EXPECT_NEAR(Quaternion::Angle(a, r), 30.0f, 1e-2f);
  EXPECT_NEAR(Quaternion::Angle(r, b), 60.0f, 1e-2f);
  // A step larger than the 90 degrees that remain ends at b and does not turn past it.
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(a, b, 500), b));
}

TEST(Quaternion, EulerSetterAndNormalize) {
  Quaternion q;
  q.SetEulerAngles(Vector3(0, 90, 0));
  EXPECT_TRUE(SameRotation(q, Quaternion::Euler(0, 90, 0)));
  Quaternion n = Quaternion(0, 0, 0, 2).normalized();
  EXPECT_TRUE(n.Equals(Quaternion::identity));
  // A zero length can't be divided out, so identity is returned.
  EXPECT_TRUE(Quaternion(0, 0, 0, 0).normalized().Equals(Quaternion::identity));
}

}  // namespace
}  // namespace engine
