/*
 * Converts between quaternions and Euler angles, angle-axis pairs and axis triples, and builds
 * turns between directions. FromAxes is the common route from a basis to a quaternion, and
 * LookRotation ends there unless its inputs give no usable basis, when it returns identity or
 * falls back to FromToRotation. Inputs near a singular case are caught before a division or
 * inverse trigonometric call would lose precision or yield NaN.
 */
#include "engine/math/quaternion.h"

#include <cmath>

namespace engine {
namespace {

// Degrees in [0, 360) as a float: a tiny negative angle must not round up to 360.
float WrapDegrees(double radians) {
  // fmod keeps the sign of its input, hence the correction below: -30 becomes 330.
  double deg = std::fmod(radians * (180.0 / 3.14159265358979323846), 360.0);
  if (deg < 0.0) deg += 360.0;
  float f = static_cast<float>(deg);
  // Floats just below 360 are about 3e-5 apart, so 359.999999 rounds up to 360 and has to become
  // 0.
  return f >= 360.0f ? 0.0f : f;
}

}  // namespace

Quaternion Quaternion::Euler(float x, float y, float z) {
  float hx = x * Mathf::Deg2Rad * 0.5f, hy = y * Mathf::Deg2Rad * 0.5f, hz = z * Mathf::Deg2Rad * 0.5f;
  Quaternion qx(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
  Quaternion qy(0.0f, std::sin(hy), 0.0f, std::cos(hy));
  Quaternion qz(0.0f, 0.0f, std::sin(hz), std::cos(hz));
  // Z first, then X, then Y.
  return qy * qx * qz;
}

Vector3 Quaternion::eulerAngles() const {
  // Work in double from the rotation matrix R = Ry * Rx * Rz:
  // R12 = -sin(x), R02 / R22 give y, R10 / R11 give z.
  double qx = x, qy = y, qz = z, qw = w;
  double n = qx * qx + qy * qy + qz * qz + qw * qw;
  if (n == 0.0) return Vector3::zero;
  // Dividing by the squared norm lets a quaternion that is not unit length give the same angles.
  double s = 2.0 / n;
  double m12 = s * (qy * qz - qw * qx);
  double m02 = s * (qx * qz + qw * qy);
  double m22 = 1.0 - s * (qx * qx + qy * qy);
  double m10 = s * (qx * qy + qw * qz);
  double m11 = 1.0 - s * (qx * qx + qz * qz);
  double sinX = -m12;
  // Rounding can push the value just past 1, where asin returns NaN.
  if (sinX > 1.0) sinX = 1.0;
  if (sinX < -1.0) sinX = -1.0;
  double ex = std::asin(sinX);
  double ey, ez;
  // This is within about 0.06 degrees of straight up or down, where the elements used in the other
  // branch shrink towards zero.
  if (std::fabs(sinX) > 0.9999995) {
    // Gimbal lock: the vertical turn and the roll share an axis; keep it all in y.
    double m00 = 1.0 - s * (qy * qy + qz * qz);
    double m20 = s * (qx * qz - qw * qy);
    ey = std::atan2(-m20, m00);
    ez = 0.0;
  } else {
    // Both arguments carry the factor cos(x), which is positive here and cancels in atan2; the
    // same holds for z.
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  }
  return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
  Quaternion q = Normalize(*this);
  float cw = Mathf::Clamp(q.w, -1.0f, 1.0f);
  angle = 2.0f * std::acos(cw) * Mathf::Rad2Deg;
  float sinHalf = std::sqrt(Mathf::Max(0.0f, 1.0f - cw * cw));
  // With almost no sine there is no axis to recover, so a fixed one is returned.
  if (sinHalf < 1e-6f) {
    axis = Vector3::right;
  } else {
    axis = Vector3(q.x / sinHalf, q.y / sinHalf, q.z / sinHalf);
  }
}

Quaternion Quaternion::FromAxes(Vector3 r, Vector3 u, Vector3 f) {
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // s is four times the size of the component it yields, and the branches keep it at 2 or more for
  // orthonormal axes. A half turn about Z has trace -1 and reaches the last branch with s = 4, z =
  // 1, w = 0.
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return Normalize(q);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.normalized(), b = to.normalized();
  if (a == Vector3::zero || b == Vector3::zero) return identity;
  float d = Vector3::Dot(a, b);
  if (d >= 1.0f - 1e-6f) return identity;
  if (d <= -1.0f + 1e-6f) {
    // Opposite: any axis perpendicular to `from` turns it half-way round.
    Vector3 axis = Vector3::Cross(Vector3::right, a);
    // The first cross product vanishes when `from` lies along X. AngleAxis divides by the length,
    // so the axis needs no normalising.
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up, a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  // The cross product has length sin(angle) and 1 + d is 1 + cos(angle), so normalising yields the
  // half-angle form. At 90 degrees both are 1 and become 0.7071.
  return Normalize({c.x, c.y, c.z, 1.0f + d});
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f == Vector3::zero) return identity;
  Vector3 r = Vector3::Cross(up.normalized(), f);
  // Also taken when up is zero.
  if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward, f);
  r.Normalize();
  // up is only a hint: u is rebuilt perpendicular to f, and is unit length because f and r are.
  Vector3 u = Vector3::Cross(f, r);
  return FromAxes(r, u, f);
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  float dot = Dot(a, b);
  if (dot < 0.0f) {
    // Negating all four components keeps the rotation but picks the shorter arc.
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  float wa, wb;
  if (dot > 0.9995f) {
    // Nearly the same rotation: sin(theta) is too small to divide by.
    wa = 1.0f - t;
    wb = t;
  } else {
    float theta = std::acos(dot);
    float sinTheta = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / sinTheta;
    wb = std::sin(t * theta) / sinTheta;
  }
  // Normalising restores unit length after the linear weights, which cut across the arc.
  return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

}  // namespace engine
