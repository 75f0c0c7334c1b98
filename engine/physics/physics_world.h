// The physics world behind engine::Physics and the colliders (internal to engine/physics).
//
// Colliders enter the world when they first wake (their object active in the hierarchy) and leave it
// when destroyed; whether one counts (enabled, active, layer) is read at query time. Every query first
// brings the world up to date: nothing is done when no transform and no collider shape changed since the
// last query; otherwise only the colliders whose transform or shape changed are placed again.
#pragma once

#include <vector>

#include "engine/core/raycast_hit.h"
#include "engine/math/bounds.h"
#include "engine/math/vector3.h"

namespace engine {

class Collider;

namespace detail {

// The shape a query moves: radius 0 is a ray from p1; p1 == p2 a sphere; else a capsule with end-sphere
// centres p1 and p2.
struct CastShape {
  Vector3 p1, p2;
  float radius = 0.0f;
};

struct QueryFilter {
  unsigned mask = ~0u;
  bool hitTriggers = true;
  const Collider* ignore = nullptr;
};

struct PhysicsWorld {
  static void Add(Collider* c);
  static void Remove(Collider* c);
  // Arguments are checked by the caller: unit direction, finite origin, maxDistance > 0 (may be
  // Infinity). Fills `nearest` (when given) with the nearest hit, and `all` (when given) with one hit per
  // collider in creation order. True when anything was hit.
  static bool Cast(const CastShape& shape, Vector3 direction, float maxDistance, const QueryFilter& filter,
                   RaycastHit* nearest, std::vector<RaycastHit>* all);
  static Bounds BoundsOf(const Collider* c);
  static Vector3 ClosestPoint(const Collider* c, Vector3 p);
  // Raises trigger enter and exit (Physics::Simulate's hook).
  static void Step(float dt);
  // Colliders in the world (for tests).
  static int size();
};

}  // namespace detail
}  // namespace engine
