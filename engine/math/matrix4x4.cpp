/*
 * Implements the larger matrix operations: products, inversion, splitting a transform into scale
 * and rotation, and building transforms and projections. determinant() and inverse() both go
 * through Minors, which copies the elements to double and precomputes the 2x2 minors they share.
 * TRS starts from Rotate, and LookAt gets its rotation from Quaternion::LookRotation before
 * calling TRS; rotation() goes the other way through Quaternion::FromAxes. Builders that start
 * from a default matrix rely on its elements being zero and write just the others.
 */
#include "engine/math/matrix4x4.h"

#include <cmath>

namespace engine {

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += (*this)(row, k) * b(k, col);
      r(row, col) = s;
    }
  }
  return r;
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
  return r;
}

namespace {

// Cofactor expansion in double: the matrices here are small and float cancellation in the
// 2x2 minors is what usually spoils a round trip.
struct Minors {
  double a[16];
  double s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5;
  explicit Minors(const Matrix4x4& m) {
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    // a[row + col * 4]
    auto e = [&](int r, int c) { return a[r + c * 4]; };
    // The s values are minors of rows 0 and 1, the c values of rows 2 and 3; equal numbers mean
    // the same column pair, in the order 01, 02, 03, 12, 13, 23.
    s0 = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
    s1 = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
    s2 = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
    s3 = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
    s4 = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
    s5 = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
    c5 = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
    c4 = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
    c3 = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
    c2 = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
    c1 = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
    c0 = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
  }
  // Laplace expansion over the top two rows: each s is paired with the c of the two remaining
  // columns. For Scale((2, 3, 4)) only s0 = 6 and c5 = 4 contribute, giving 24.
  double det() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

}  // namespace

float Matrix4x4::determinant() const {
  return static_cast<float>(Minors(*this).det());
}

Matrix4x4 Matrix4x4::inverse() const {
  Minors n(*this);
  double det = n.det();
  // The zero test is exact and made in double, so a uniform scale of 1e-16 (determinant 1e-48)
  // still inverts although determinant() rounds it to 0. A NaN or infinite determinant also ends
  // here.
  if (det == 0.0 || !std::isfinite(det)) return zero;
  double inv = 1.0 / det;
  auto e = [&](int r, int c) { return n.a[r + c * 4]; };
  double b[4][4];
  // b is the adjugate, the transposed cofactor matrix, not yet divided by the determinant. Columns
  // 0 and 1 use the c minors, columns 2 and 3 the s minors. For Scale((2, 3, 4)), b[0][0] = 3 * 4
  // = 12, and 12 / 24 = 0.5.
  b[0][0] = (e(1, 1) * n.c5 - e(1, 2) * n.c4 + e(1, 3) * n.c3);
  b[0][1] = (-e(0, 1) * n.c5 + e(0, 2) * n.c4 - e(0, 3) * n.c3);
  b[0][2] = (e(3, 1) * n.s5 - e(3, 2) * n.s4 + e(3, 3) * n.s3);
  b[0][3] = (-e(2, 1) * n.s5 + e(2, 2) * n.s4 - e(2, 3) * n.s3);
  b[1][0] = (-e(1, 0) * n.c5 + e(1, 2) * n.c2 - e(1, 3) * n.c1);
  b[1][1] = (e(0, 0) * n.c5 - e(0, 2) * n.c2 + e(0, 3) * n.c1);
  b[1][2] = (-e(3, 0) * n.s5 + e(3, 2) * n.s2 - e(3, 3) * n.s1);
  b[1][3] = (e(2, 0) * n.s5 - e(2, 2) * n.s2 + e(2, 3) * n.s1);
  b[2][0] = (e(1, 0) * n.c4 - e(1, 1) * n.c2 + e(1, 3) * n.c0);
  b[2][1] = (-e(0, 0) * n.c4 + e(0, 1) * n.c2 - e(0, 3) * n.c0);
  b[2][2] = (e(3, 0) * n.s4 - e(3, 1) * n.s2 + e(3, 3) * n.s0);
  b[2][3] = (-e(2, 0) * n.s4 + e(2, 1) * n.s2 - e(2, 3) * n.s0);
  b[3][0] = (-e(1, 0) * n.c3 + e(1, 1) * n.c1 - e(1, 2) * n.c0);
  b[3][1] = (e(0, 0) * n.c3 - e(0, 1) * n.c1 + e(0, 2) * n.c0);
  b[3][2] = (-e(3, 0) * n.s3 + e(3, 1) * n.s1 - e(3, 2) * n.s0);
  b[3][3] = (e(2, 0) * n.s3 - e(2, 1) * n.s1 + e(2, 2) * n.s0);
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r(row, col) = static_cast<float>(b[row][col] * inv);
  return r;
}

bool Matrix4x4::isIdentity() const {
  // Exact comparison, so a product that is off by one rounding step is not the identity.
  return *this == identity;
}

Vector3 Matrix4x4::lossyScale() const {
  return {Vector3(m00, m10, m20).magnitude(), Vector3(m01, m11, m21).magnitude(),
          Vector3(m02, m12, m22).magnitude()};
}

Quaternion Matrix4x4::rotation() const {
  Vector3 x(m00, m10, m20), y(m01, m11, m21), z(m02, m12, m22);
  float sx = x.magnitude(), sy = y.magnitude(), sz = z.magnitude();
  // One collapsed axis is enough to give up the whole rotation, since its direction cannot be
  // recovered by division.
  if (sx < Vector3::kEpsilon || sy < Vector3::kEpsilon || sz < Vector3::kEpsilon) return Quaternion::identity;
  x /= sx;
  y /= sy;
  z /= sz;
  // A mirrored basis is a rotation plus a flip; put the flip on x.
  if (Vector3::Dot(Vector3::Cross(x, y), z) < 0.0f) x = -x;
  // The flip goes on x whichever scale was negative: identity rotation with scale (1, -1, 1) comes
  // back as a half turn about Z.
  return Quaternion::FromAxes(x, y, z);
}

bool Matrix4x4::ValidTRS() const {
  if (m30 != 0.0f || m31 != 0.0f || m32 != 0.0f || m33 != 1.0f) return false;
  Vector3 x(m00, m10, m20), y(m01, m11, m21), z(m02, m12, m22);
  float sx = x.magnitude(), sy = y.magnitude(), sz = z.magnitude();
  // Written as a negated conjunction so that NaN lengths fail too.
  if (!(sx > 0.0f && sy > 0.0f && sz > 0.0f)) return false;
  const float tol = 1e-4f;
  // Scaling the tolerance by both lengths limits the cosine between axes, whatever their size: two
  // axes of length 100 may have a dot product up to 1. Handedness is not tested, so mirrored
  // matrices pass.
  return std::fabs(Vector3::Dot(x, y)) <= tol * sx * sy && std::fabs(Vector3::Dot(y, z)) <= tol * sy * sz &&
         std::fabs(Vector3::Dot(x, z)) <= tol * sx * sz;
}

Matrix4x4 Matrix4x4::Translate(Vector3 v) {
  Matrix4x4 m = identity;
  m.m03 = v.x;
  m.m13 = v.y;
  m.m23 = v.z;
  return m;
}

Matrix4x4 Matrix4x4::Scale(Vector3 v) {
  Matrix4x4 m;
  m.m00 = v.x;
  m.m11 = v.y;
  m.m22 = v.z;
  m.m33 = 1.0f;
  return m;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
  // Expects a unit quaternion. The terms match those of the quaternion-vector product, so both
  // rotate a vector alike.
  float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
  float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  Matrix4x4 m;
  m.m00 = 1.0f - (yy + zz);
  m.m10 = xy + wz;
  m.m20 = xz - wy;
  m.m01 = xy - wz;
  m.m11 = 1.0f - (xx + zz);
  m.m21 = yz + wx;
  m.m02 = xz + wy;
  m.m12 = yz - wx;
  m.m22 = 1.0f - (xx + yy);
  m.m33 = 1.0f;
  return m;
}

Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion q, Vector3 s) {
  Matrix4x4 m = Rotate(q);
  // Scaling column by column equals multiplying by Scale(s) on the right, without a full matrix
  // product.
  m.m00 *= s.x;
  m.m10 *= s.x;
  m.m20 *= s.x;
  m.m01 *= s.y;
  m.m11 *= s.y;
  m.m21 *= s.y;
  m.m02 *= s.z;
  m.m12 *= s.z;
  m.m22 *= s.z;
  m.m03 = pos.x;
  m.m13 = pos.y;
  m.m23 = pos.z;
  return m;
}

Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float zNear, float zFar) {
  float cot = 1.0f / std::tan(fov * Mathf::Deg2Rad * 0.5f);
  // Negative when zNear < zFar. With planes 1 and 3, m22 = -2 and m23 = -3: z = -1 gives clip z -1
  // over w 1, and z = -3 gives 3 over 3.
  float depth = zNear - zFar;
  Matrix4x4 m;
  m.m00 = cot / aspect;
  m.m11 = cot;
  m.m22 = (zFar + zNear) / depth;
  m.m23 = 2.0f * zFar * zNear / depth;
  m.m32 = -1.0f;
  return m;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  Matrix4x4 m = identity;
  // Each axis is mapped linearly to [-1, 1], and w stays 1. With left 0 and right 10, m00 = 0.2
  // and m03 = -1, so x = 10 lands on 1. Opposite bounds must differ.
  m.m00 = 2.0f / (right - left);
  m.m11 = 2.0f / (top - bottom);
  m.m22 = -2.0f / (zFar - zNear);
  m.m03 = -(right + left) / (right - left);
  m.m13 = -(top + bottom) / (top - bottom);
  m.m23 = -(zFar + zNear) / (zFar - zNear);
  return m;
}

Matrix4x4 Matrix4x4::Frustum(float left, float right, float bottom, float top, float zNear, float zFar) {
  Matrix4x4 m;
  m.m00 = 2.0f * zNear / (right - left);
  // The bounds are measured on the near plane. This term shifts an off-centre window and is zero
  // when left = -right.
  m.m02 = (right + left) / (right - left);
  m.m11 = 2.0f * zNear / (top - bottom);
  m.m12 = (top + bottom) / (top - bottom);
  m.m22 = -(zFar + zNear) / (zFar - zNear);
  m.m23 = -2.0f * zFar * zNear / (zFar - zNear);
  m.m32 = -1.0f;
  return m;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
  // If from equals to, LookRotation returns identity and only the translation remains.
  return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one);
}

}  // namespace engine
