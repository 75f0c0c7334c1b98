#include "engine/math/bounds.h"

#include <cmath>
#include <limits>
#include <utility>

namespace engine {

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
  // Slab test: intersect the ray's parameter range with each axis' slab.
  float tNear = -std::numeric_limits<float>::infinity();
  float tFar = std::numeric_limits<float>::infinity();
  Vector3 mn = min(), mx = max();
  for (int axis = 0; axis < 3; ++axis) {
    float o = ray.origin[axis], d = ray.direction[axis];
    if (std::fabs(d) < 1e-12f) {
      if (o < mn[axis] || o > mx[axis]) {
        distance = 0.0f;
        return false;
      }
      continue;
    }
    float t1 = (mn[axis] - o) / d, t2 = (mx[axis] - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tNear) tNear = t1;
    if (t2 < tFar) tFar = t2;
  }
  if (tNear > tFar || tFar < 0.0f) {
    distance = 0.0f;
    return false;
  }
  // A zero direction inside the box: every slab was skipped.
  distance = std::isinf(tNear) ? 0.0f : tNear;
  return true;
}

}  // namespace engine
