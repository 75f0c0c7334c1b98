#pragma once
// Bounds: an axis-aligned box given by its centre and extents (half its size).
//
// Rules:
//   - Contains and Intersects are inclusive: points on a face are inside, boxes that touch
//     intersect.
//   - Encapsulate grows the box to hold a point or another box (never shrinks it).
//   - ClosestPoint of a point inside is the point itself.
//   - IntersectRay(ray, distance) gives the distance along the ray to the entry face; when the
//     origin is inside the box the ray hits and the distance is negative (the entry behind it).
//     A miss leaves distance at 0.
// Plain value; nothing allocates or throws.

#include "engine/math/ray.h"
#include "engine/math/vector3.h"

namespace engine {

struct Bounds {
  Vector3 center;
  Vector3 extents;

  Bounds() = default;
  Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}

  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  void SetSize(Vector3 s) { extents = s * 0.5f; }
  void SetMin(Vector3 m) { SetMinMax(m, max()); }
  void SetMax(Vector3 m) { SetMinMax(min(), m); }
  void SetMinMax(Vector3 mn, Vector3 mx) {
    extents = (mx - mn) * 0.5f;
    center = mn + extents;
  }

  void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
  void Encapsulate(const Bounds& b) {
    Encapsulate(b.center - b.extents);
    Encapsulate(b.center + b.extents);
  }
  // Grows the size (not the extents) by amount on every axis.
  void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }
  void Expand(Vector3 amount) { extents += amount * 0.5f; }

  bool Contains(Vector3 p) const {
    Vector3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
  }
  bool Intersects(const Bounds& b) const {
    Vector3 mn = min(), mx = max(), bmn = b.min(), bmx = b.max();
    return mn.x <= bmx.x && mx.x >= bmn.x && mn.y <= bmx.y && mx.y >= bmn.y && mn.z <= bmx.z && mx.z >= bmn.z;
  }
  Vector3 ClosestPoint(Vector3 p) const { return Vector3::Max(min(), Vector3::Min(max(), p)); }
  float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }
  bool IntersectRay(const Ray& ray) const {
    float d;
    return IntersectRay(ray, d);
  }
  bool IntersectRay(const Ray& ray, float& distance) const;
};

// Exact comparison of centre and extents (within the vectors' tolerance).
inline bool operator==(const Bounds& a, const Bounds& b) {
  return a.center == b.center && a.extents == b.extents;
}
inline bool operator!=(const Bounds& a, const Bounds& b) {
  return !(a == b);
}

}  // namespace engine
