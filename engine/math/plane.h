#pragma once
// Plane: the points p with Dot(normal, p) + distance == 0; normal is unit length.
//
// Rules:
//   - The constructors normalise the normal; Plane(normal, point) puts the plane through point;
//     Plane(a, b, c) has the normal Cross(b - a, c - a) normalised (clockwise a, b, c seen from
//     the front in this left-handed space).
//   - GetDistanceToPoint is signed: positive on the side the normal points to. GetSide is true there.
//   - Raycast: a ray parallel to the plane misses with enter = 0; otherwise enter is the signed
//     distance along the ray and the result is true only for enter > 0 (a hit behind the origin
//     gives false with a negative enter).

#include "engine/math/mathf.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"

namespace engine {

struct Plane {
  Vector3 normal;
  float distance = 0.0f;

  Plane() = default;
  Plane(Vector3 inNormal, Vector3 inPoint)
      : normal(inNormal.normalized()), distance(-Vector3::Dot(normal, inPoint)) {}
  Plane(Vector3 inNormal, float d) : normal(inNormal.normalized()), distance(d) {}
  Plane(Vector3 a, Vector3 b, Vector3 c)
      : normal(Vector3::Cross(b - a, c - a).normalized()), distance(-Vector3::Dot(normal, a)) {}

  void SetNormalAndPosition(Vector3 inNormal, Vector3 inPoint) { *this = Plane(inNormal, inPoint); }
  void Set3Points(Vector3 a, Vector3 b, Vector3 c) { *this = Plane(a, b, c); }
  void Flip() {
    normal = -normal;
    distance = -distance;
  }
  Plane flipped() const { return Plane(-normal, -distance); }
  void Translate(Vector3 t) { distance += Vector3::Dot(normal, t); }

  float GetDistanceToPoint(Vector3 p) const { return Vector3::Dot(normal, p) + distance; }
  bool GetSide(Vector3 p) const { return GetDistanceToPoint(p) > 0.0f; }
  bool SameSide(Vector3 a, Vector3 b) const {
    float da = GetDistanceToPoint(a), db = GetDistanceToPoint(b);
    return (da > 0.0f && db > 0.0f) || (da <= 0.0f && db <= 0.0f);
  }
  Vector3 ClosestPointOnPlane(Vector3 p) const { return p - normal * GetDistanceToPoint(p); }
  bool Raycast(const Ray& ray, float& enter) const {
    float vdot = Vector3::Dot(ray.direction, normal);
    float ndot = -Vector3::Dot(ray.origin, normal) - distance;
    if (Mathf::Approximately(vdot, 0.0f)) {
      enter = 0.0f;
      return false;
    }
    enter = ndot / vdot;
    return enter > 0.0f;
  }
};

}  // namespace engine
