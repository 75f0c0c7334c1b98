#pragma once
// Ray: an origin and a unit direction. The constructor normalises the direction (a zero
// direction stays zero, so every GetPoint is the origin).

#include "engine/math/vector3.h"

namespace engine {

struct Ray {
  Vector3 origin;
  Vector3 direction = Vector3::forward;

  Ray() = default;
  Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.normalized()) {}

  void SetDirection(Vector3 d) { direction = d.normalized(); }
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Ray2D: the same in the plane.
struct Ray2D {
  Vector2 origin;
  Vector2 direction = Vector2::right;

  Ray2D() = default;
  Ray2D(Vector2 origin_, Vector2 direction_) : origin(origin_), direction(direction_.normalized()) {}
  Vector2 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
