#pragma once
// Matrix4x4: a 4x4 float matrix acting on column vectors (p' = M * p).
//
// Fields are named m<row><col>; they are laid out column by column (m00, m10, m20, m30, m01, ...),
// and operator[](i) indexes that layout (i = row + col * 4). GetColumn(3) of a TRS matrix is the
// translation. A * B applies B first.
//
// Building blocks:
//   - TRS(t, r, s) = Translate(t) * Rotate(r) * Scale(s): scale, then rotate, then move.
//   - MultiplyPoint does the full projective transform (divides by w); MultiplyPoint3x4 is the
//     faster affine form for TRS matrices; MultiplyVector ignores translation.
//   - inverse() of a singular matrix (determinant 0) is the zero matrix.
//   - Perspective/Ortho build clip-space projections in the conventional graphics-API form:
//     view space looks down -Z, clip z runs from -w (near) to +w (far). A camera's world-to-view
//     matrix is therefore Scale(1, 1, -1) * inverse(camera TRS), because world space is
//     left-handed with +Z forward.
//   - LookAt(from, to, up) is the object-to-world matrix of something at `from` facing `to`
//     (TRS(from, LookRotation(to - from, up), one)), not a view matrix.
// Everything is a plain value; no call allocates or throws.

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

struct Matrix4x4 {
  // Column-major, as the field order says.
  float m00 = 0, m10 = 0, m20 = 0, m30 = 0;
  float m01 = 0, m11 = 0, m21 = 0, m31 = 0;
  float m02 = 0, m12 = 0, m22 = 0, m32 = 0;
  float m03 = 0, m13 = 0, m23 = 0, m33 = 0;

  constexpr Matrix4x4() = default;
  // From four columns.
  constexpr Matrix4x4(Vector4 c0, Vector4 c1, Vector4 c2, Vector4 c3)
      : m00(c0.x),
        m10(c0.y),
        m20(c0.z),
        m30(c0.w),
        m01(c1.x),
        m11(c1.y),
        m21(c1.z),
        m31(c1.w),
        m02(c2.x),
        m12(c2.y),
        m22(c2.z),
        m32(c2.w),
        m03(c3.x),
        m13(c3.y),
        m23(c3.z),
        m33(c3.w) {}

  static const Matrix4x4 identity, zero;

  // Column-major index 0..15; out-of-range indices read and write m33.
  float& operator[](int index) { return this->*Field(index); }
  float operator[](int index) const { return this->*Field(index); }
  float& operator()(int row, int col) { return (*this)[row + col * 4]; }
  float operator()(int row, int col) const { return (*this)[row + col * 4]; }

  Vector4 GetColumn(int i) const { return {(*this)(0, i), (*this)(1, i), (*this)(2, i), (*this)(3, i)}; }
  Vector4 GetRow(int i) const { return {(*this)(i, 0), (*this)(i, 1), (*this)(i, 2), (*this)(i, 3)}; }
  void SetColumn(int i, Vector4 c) {
    (*this)(0, i) = c.x;
    (*this)(1, i) = c.y;
    (*this)(2, i) = c.z;
    (*this)(3, i) = c.w;
  }
  void SetRow(int i, Vector4 r) {
    (*this)(i, 0) = r.x;
    (*this)(i, 1) = r.y;
    (*this)(i, 2) = r.z;
    (*this)(i, 3) = r.w;
  }
  Vector3 GetPosition() const { return {m03, m13, m23}; }

  Vector4 operator*(Vector4 v) const {
    return {m00 * v.x + m01 * v.y + m02 * v.z + m03 * v.w, m10 * v.x + m11 * v.y + m12 * v.z + m13 * v.w,
            m20 * v.x + m21 * v.y + m22 * v.z + m23 * v.w, m30 * v.x + m31 * v.y + m32 * v.z + m33 * v.w};
  }
  Matrix4x4 operator*(const Matrix4x4& b) const;

  Vector3 MultiplyPoint(Vector3 p) const {
    float x = m00 * p.x + m01 * p.y + m02 * p.z + m03;
    float y = m10 * p.x + m11 * p.y + m12 * p.z + m13;
    float z = m20 * p.x + m21 * p.y + m22 * p.z + m23;
    float w = m30 * p.x + m31 * p.y + m32 * p.z + m33;
    float inv = 1.0f / w;
    return {x * inv, y * inv, z * inv};
  }
  Vector3 MultiplyPoint3x4(Vector3 p) const {
    return {m00 * p.x + m01 * p.y + m02 * p.z + m03, m10 * p.x + m11 * p.y + m12 * p.z + m13,
            m20 * p.x + m21 * p.y + m22 * p.z + m23};
  }
  Vector3 MultiplyVector(Vector3 v) const {
    return {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
            m20 * v.x + m21 * v.y + m22 * v.z};
  }

  Matrix4x4 transpose() const;
  Matrix4x4 inverse() const;
  float determinant() const;
  bool isIdentity() const;
  // The rotation part of a TRS matrix (scale divided out; a zero scale gives identity).
  Quaternion rotation() const;
  // Lengths of the first three columns: the scale of a TRS matrix without shear; negative
  // scales come back positive.
  Vector3 lossyScale() const;
  // True when the upper 3x3 is a rotation with non-zero scale and the bottom row is (0, 0, 0, 1).
  bool ValidTRS() const;
  void SetTRS(Vector3 pos, Quaternion q, Vector3 s) { *this = TRS(pos, q, s); }

  static Matrix4x4 Translate(Vector3 v);
  static Matrix4x4 Rotate(Quaternion q);
  static Matrix4x4 Scale(Vector3 v);
  static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s);
  static Matrix4x4 Inverse(const Matrix4x4& m) { return m.inverse(); }
  static Matrix4x4 Transpose(const Matrix4x4& m) { return m.transpose(); }
  // fov is the vertical field of view in degrees.
  static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  static Matrix4x4 Frustum(float left, float right, float bottom, float top, float zNear, float zFar);
  static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up);

 private:
  using FieldPtr = float Matrix4x4::*;
  static constexpr FieldPtr Field(int index) {
    constexpr FieldPtr kFields[16] = {&Matrix4x4::m00, &Matrix4x4::m10, &Matrix4x4::m20, &Matrix4x4::m30,
                                      &Matrix4x4::m01, &Matrix4x4::m11, &Matrix4x4::m21, &Matrix4x4::m31,
                                      &Matrix4x4::m02, &Matrix4x4::m12, &Matrix4x4::m22, &Matrix4x4::m32,
                                      &Matrix4x4::m03, &Matrix4x4::m13, &Matrix4x4::m23, &Matrix4x4::m33};
    return (index >= 0 && index < 16) ? kFields[index] : &Matrix4x4::m33;
  }
};

inline constexpr Matrix4x4 Matrix4x4::identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
inline constexpr Matrix4x4 Matrix4x4::zero{};

// Exact comparison of all sixteen elements.
inline bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  for (int i = 0; i < 16; ++i)
    if (a[i] != b[i]) return false;
  return true;
}
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) {
  return !(a == b);
}

}  // namespace engine
