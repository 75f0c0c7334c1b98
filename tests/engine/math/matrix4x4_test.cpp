/*
 * Checks the matrix type against points worked out by hand and against the same transforms done
 * with Quaternion and Vector3. Points are column vectors on the right of the matrix, so the
 * rightmost factor of a product acts first. Object transforms take +Z as forward, while the
 * projections look down -Z, so visible points there have negative z. Results that pass through
 * trigonometry or an inverse are compared with a tolerance, plain element moves exactly.
 */
#include "engine/math/matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/math_expect.h"

namespace engine {
namespace {

::testing::AssertionResult NearMatrix(const Matrix4x4& a, const Matrix4x4& b, float tol = 1e-5f) {
  // The flat index runs down the columns: element i is row i % 4 of column i / 4, so a report on
  // element 13 points at row 1, column 3. Only the first mismatch is reported.
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a[i] - b[i]) > tol)
      return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

TEST(Matrix4x4, LayoutIsColumnMajorWithTranslationInColumnThree) {
  Matrix4x4 m = Matrix4x4::Translate(Vector3(1, 2, 3));
  // Column 3 starts at 3 * 4 = 12, so m[12] and m(0, 3) are the same element.
  EXPECT_EQ(m[12], 1.0f);
  EXPECT_EQ(m[13], 2.0f);
  EXPECT_EQ(m[14], 3.0f);
  EXPECT_EQ(m(0, 3), 1.0f);
  EXPECT_TRUE(static_cast<Vector3>(m.GetColumn(3)).Equals(Vector3(1, 2, 3)));
  EXPECT_TRUE(m.GetRow(0).Equals(Vector4(1, 0, 0, 1)));
  EXPECT_TRUE(m.GetPosition().Equals(Vector3(1, 2, 3)));
  // A row is spread over the four columns in memory, and its last element is m33.
  m.SetRow(3, Vector4(0, 0, 0, 2));
  EXPECT_EQ(m.m33, 2.0f);
  EXPECT_TRUE(Matrix4x4::identity.isIdentity());
}

TEST(Matrix4x4, TrsScalesThenRotatesThenMoves) {
  Vector3 pos(1, 2, 3), scale(2, 3, 4);
  Quaternion rot = Quaternion::Euler(0, 90, 0);
  Matrix4x4 m = Matrix4x4::TRS(pos, rot, scale);
  // (1, 0, 0) scales to (2, 0, 0), turns to (0, 0, -2), moves to (1, 2, 1).
  EXPECT_TRUE(Near(m.MultiplyPoint3x4(Vector3(1, 0, 0)), Vector3(1, 2, 1)));
  // MultiplyPoint also divides by w. The bottom row of a TRS is (0, 0, 0, 1), so w is 1 and both
  // calls agree.
  EXPECT_TRUE(Near(m.MultiplyPoint(Vector3(1, 0, 0)), Vector3(1, 2, 1)));
  // A direction takes scale and rotation but no translation.
  EXPECT_TRUE(Near(m.MultiplyVector(Vector3(1, 0, 0)), Vector3(0, 0, -2)));
  // Read from the right: scale, then rotate, then translate. Another order would scale or turn the
  // offset too.
  EXPECT_TRUE(NearMatrix(m, Matrix4x4::Translate(pos) * Matrix4x4::Rotate(rot) * Matrix4x4::Scale(scale)));
  Vector3 p(0.5f, -1, 2);
  EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), pos + rot * Vector3::Scale(scale, p)));
  EXPECT_TRUE(m * Vector4(p, 1.0f) == Vector4(m.MultiplyPoint3x4(p), 1.0f));
}

TEST(Matrix4x4, NestedTrsMatchesParentChildTransformMath) {
  // What a hierarchy computes: the child's world point is parent(child(p)).
  Vector3 pPos(5, 0, -2), pScale(2, 2, 2), cPos(0, 1, 3), cScale(1, 0.5f, 1);
  Quaternion pRot = Quaternion::Euler(0, 90, 0), cRot = Quaternion::Euler(30, 0, 10);
  Matrix4x4 world = Matrix4x4::TRS(pPos, pRot, pScale) * Matrix4x4::TRS(cPos, cRot, cScale);
  Vector3 p(1, 2, 3);
  Vector3 local = cPos + cRot * Vector3::Scale(cScale, p);
  Vector3 expected = pPos + pRot * Vector3::Scale(pScale, local);
  EXPECT_TRUE(Near(world.MultiplyPoint3x4(p), expected, 1e-4f));
  // With uniform parent scale the world rotation is the product and the position the parent's point.
  EXPECT_TRUE(SameRotation(world.rotation(), pRot * cRot, 1e-2f));
  // Worked through: the child's (0, 1, 3) scales to (0, 2, 6), turns to (6, 2, 0) and moves to
  // (11, 2, -2).
  EXPECT_TRUE(Near(world.GetPosition(), pPos + pRot * Vector3::Scale(pScale, cPos), 1e-4f));
}

TEST(Matrix4x4, InverseRoundTrips) {
  // The rows cover an ordinary transform, a mirrored one with a negative scale, and two
  // projections. The perspective row has a bottom row other than (0, 0, 0, 1), so an inverse meant
  // only for TRS matrices would fail on it.
  const Matrix4x4 cases[] = {
      Matrix4x4::TRS(Vector3(1, 2, 3), Quaternion::Euler(10, 20, 30), Vector3(2, 3, 4)),
      Matrix4x4::TRS(Vector3(-7, 0.5f, 100), Quaternion::Euler(-80, 170, 5), Vector3(0.1f, 1, -2)),
      Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000),
      Matrix4x4::Ortho(-4, 4, -3, 3, 0.1f, 50),
  };
  for (const Matrix4x4& m : cases) {
    Matrix4x4 inv = m.inverse();
    EXPECT_TRUE(NearMatrix(m * inv, Matrix4x4::identity, 1e-4f));
    EXPECT_TRUE(NearMatrix(inv * m, Matrix4x4::identity, 1e-4f));
    Vector3 p(0.3f, -0.2f, -5);
    // The divide by w is needed in both directions, because the perspective matrix gives w = 5 at
    // z = -5.
    EXPECT_TRUE(Near(inv.MultiplyPoint(m.MultiplyPoint(p)), p, 1e-3f));
  }
  // A zero scale makes the determinant 0. There is no inverse to divide out, and the zero matrix
  // is returned.
  EXPECT_TRUE(Matrix4x4::Scale(Vector3(1, 0, 1)).inverse() == Matrix4x4::zero);
}

TEST(Matrix4x4, DeterminantAndTranspose) {
  EXPECT_FLOAT_EQ(Matrix4x4::Scale(Vector3(2, 3, 4)).determinant(), 24.0f);
  EXPECT_NEAR(Matrix4x4::Rotate(Quaternion::Euler(10, 70, 20)).determinant(), 1.0f, 1e-5f);
  Matrix4x4 m = Matrix4x4::TRS(Vector3(1, 2, 3), Quaternion::Euler(10, 20, 30), Vector3::one);
  Matrix4x4 t = m.transpose();
  // Transposing only moves elements, so exact equality holds.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t(r, c), m(c, r));
  // A pure rotation's inverse is its transpose.
  Matrix4x4 rot = Matrix4x4::Rotate(Quaternion::Euler(10, 20, 30));
  EXPECT_TRUE(NearMatrix(rot.inverse(), rot.transpose()));
}

TEST(Matrix4x4, DecomposesRotationAndScale) {
  Quaternion rot = Quaternion::Euler(25, -60, 15);
  Matrix4x4 m = Matrix4x4::TRS(Vector3(4, 5, 6), rot, Vector3(2, 3, 4));
  EXPECT_TRUE(SameRotation(m.rotation(), rot, 1e-2f));
  EXPECT_TRUE(Near(m.lossyScale(), Vector3(2, 3, 4), 1e-5f));
  EXPECT_TRUE(m.ValidTRS());
  // The perspective bottom row depends on z, which no translation, rotation and scale can produce.
  EXPECT_FALSE(Matrix4x4::Perspective(60, 1, 0.1f, 10).ValidTRS());
  // With all axes zero there is no direction to read a rotation from, so identity stands in.
  EXPECT_TRUE(Matrix4x4::zero.rotation().Equals(Quaternion::identity));
}

TEST(Matrix4x4, PerspectiveMapsNearAndFarToClipRange) {
  // fov 90, aspect 1, near 1, far 3: view space looks down -Z.
  Matrix4x4 p = Matrix4x4::Perspective(90, 1, 1, 3);
  // With near 1 and far 3, clip z is -2z - 3 and w is -z. At z = -1 that gives -1 / 1 = -1, at z =
  // -3 it gives 3 / 3 = 1.
  EXPECT_TRUE(Near(p.MultiplyPoint(Vector3(0, 0, -1)), Vector3(0, 0, -1)));
  EXPECT_TRUE(Near(p.MultiplyPoint(Vector3(0, 0, -3)), Vector3(0, 0, 1)));
  EXPECT_TRUE(Near(p.MultiplyPoint(Vector3(1, 1, -1)), Vector3(1, 1, -1)));
  EXPECT_TRUE(Near(p.MultiplyPoint(Vector3(3, 0, -3)), Vector3(1, 0, 1)));
  // Aspect 2 halves x.
  EXPECT_TRUE(
      Near(Matrix4x4::Perspective(90, 2, 1, 3).MultiplyPoint(Vector3(1, 1, -1)), Vector3(0.5f, 1, -1)));
  // At fov 90 the near plane at distance 1 reaches tan(45) = 1 to each side, which gives these
  // frustum bounds.
  EXPECT_TRUE(NearMatrix(Matrix4x4::Frustum(-1, 1, -1, 1, 1, 3), p));
}

TEST(Matrix4x4, OrthoMapsBoxToClipCube) {
  Matrix4x4 o = Matrix4x4::Ortho(-2, 2, -1, 1, 0.1f, 10);
  EXPECT_TRUE(Near(o.MultiplyPoint(Vector3(2, 1, -0.1f)), Vector3(1, 1, -1)));
  EXPECT_TRUE(Near(o.MultiplyPoint(Vector3(-2, -1, -10)), Vector3(-1, -1, 1)));
  // Depth is linear here, so the middle of 0.1 and 10, which is 5.05, lands on 0. Under
  // perspective it would not.
  EXPECT_TRUE(Near(o.MultiplyPoint(Vector3(0, 0, -5.05f)), Vector3(0, 0, 0)));
}

TEST(Matrix4x4, LookAtPlacesAnObjectFacingTheTarget) {
  // The result places an object and is not a view matrix: the position is the eye itself, and
  // going 4 along local forward reaches the target at x = 5.
  Matrix4x4 m = Matrix4x4::LookAt(Vector3(1, 0, 0), Vector3(5, 0, 0), Vector3::up);
  EXPECT_TRUE(Near(m.GetPosition(), Vector3(1, 0, 0)));
  EXPECT_TRUE(Near(m.MultiplyVector(Vector3::forward), Vector3::right));
  EXPECT_TRUE(Near(m.MultiplyVector(Vector3::up), Vector3::up));
  EXPECT_TRUE(Near(m.MultiplyPoint3x4(Vector3(0, 0, 4)), Vector3(5, 0, 0)));
}

}  // namespace
}  // namespace engine
