// The engine's value types as the scripts see them. They cross by value: every read gives a new copy,
// so `t.position.x = 1` changes only that copy (write `local p = t.position; p.x = 1; t.position = p`).
// The registrations live in lua_api/engine_api.cpp; this header marks the types as value types for the
// binding layer (lua_stack.h) and is the scripts' reference.
//
//   Vector2(x, y)  Vector3(x, y, z)  Vector4(x, y, z, w)   (no arguments: all zero)
//     fields x y z w; properties magnitude, sqrMagnitude, normalized
//     v:Set(...)  v:Normalize()  v:Equals(o)  tostring(v) -> "(1, 2.5, 3)" (shortest numbers)
//     operators: a + b, a - b, -a, a * n, n * a, a / n, a == b (approximate, as in C++)
//     statics: Dot Distance Lerp LerpUnclamped MoveTowards Scale Min Max Reflect ClampMagnitude Angle;
//              Vector3 also Cross Project ProjectOnPlane SignedAngle Normalize Magnitude SqrMagnitude
//     constants (read-only, a fresh copy each read): zero one; Vector2/3 up down left right;
//              Vector3 forward back
//   Quaternion(x, y, z, w)
//     fields x y z w; properties eulerAngles (read/write), normalized
//     q * q2 (combine), q * v3 (rotate a Vector3), q == q2
//     statics: Euler(x, y, z) / Euler(v3), AngleAxis(angle, axis), LookRotation(forward [, up]),
//              FromToRotation Inverse Slerp Lerp RotateTowards Angle Dot; constant identity
//   Color(r, g, b [, a])   fields r g b a; a + b, a - b, a * b, a * n, a / n, ==;
//     statics Lerp LerpUnclamped; constants red green blue white black yellow cyan magenta gray grey clear
//   Matrix4x4()  (all zero)   fields m00 .. m33 (m<row><col>); properties inverse, transpose,
//     determinant, isIdentity, rotation, lossyScale; m:MultiplyPoint(v3) m:MultiplyPoint3x4(v3)
//     m:MultiplyVector(v3) m:GetColumn(i) m:GetRow(i) (i from 0 to 3); a * b, a * v4, ==;
//     statics TRS Translate Rotate Scale Inverse Transpose; constants identity zero
//   Rect(x, y, width, height)
//     fields x y width height; properties xMin yMin xMax yMax (read/write), position, size, center,
//     min, max; r:Contains(v2 or v3) r:Overlaps(o); statics MinMaxRect; constant zero
#pragma once

#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine::lua {

template <class T>
struct IsValueType;

template <>
struct IsValueType<Vector2> : std::true_type {};
template <>
struct IsValueType<Vector3> : std::true_type {};
template <>
struct IsValueType<Vector4> : std::true_type {};
template <>
struct IsValueType<Quaternion> : std::true_type {};
template <>
struct IsValueType<Color> : std::true_type {};
template <>
struct IsValueType<Color32> : std::true_type {};
template <>
struct IsValueType<Rect> : std::true_type {};
template <>
struct IsValueType<Matrix4x4> : std::true_type {};

}  // namespace engine::lua
