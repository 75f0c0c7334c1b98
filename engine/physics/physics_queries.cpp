// Physics' queries (declared in engine/core/physics.h): argument checks, then the world.
#include <cmath>

#include "engine/core/physics.h"
#include "engine/physics/physics_world.h"

namespace engine {
namespace {

// A NaN or infinity in one component is enough to reject the whole vector.
bool Finite(Vector3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Turns the caller's arguments into the filter the world tests per collider. The unsigned cast
// makes -1 a mask with all 32 bits set, which the world shifts right by the collider's layer. The
// global trigger setting is read here, once per query, and only for UseGlobal.
detail::QueryFilter Filter(int layerMask, QueryTriggerInteraction query) {
  detail::QueryFilter f;
  f.mask = static_cast<unsigned>(layerMask);
  f.hitTriggers = query == QueryTriggerInteraction::Collide ||
                  (query == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers());
  return f;
}

// Bad input (zero or non-finite direction, non-finite points, NaN or non-positive distance or a negative
// radius) finds nothing and never reaches the world.
bool Cast(detail::CastShape shape, Vector3 direction, float maxDistance, int layerMask, QueryTriggerInteraction query,
          RaycastHit* hit, std::vector<RaycastHit>* all) {
  // Cleared before the checks, so a rejected query leaves an empty list and not the hits of an
  // earlier one. The single hit is written only when something is found.
  if (all) all->clear();
  // Written as a negated comparison so that NaN fails too. Infinity passes: the world cuts the
  // distance down to the reach of its colliders.
  if (!Finite(shape.p1) || !Finite(shape.p2) || !Finite(direction) || !(maxDistance > 0.0f)) return false;
  if (!(shape.radius >= 0.0f) || !std::isfinite(shape.radius)) return false;
  const float len = direction.magnitude();
  if (!(len > 1e-12f) || !std::isfinite(len)) return false;
  // The world expects a unit direction, since it measures distance along it: direction (0, 0, 5)
  // with maxDistance 10 travels 10 units, not 50.
  return detail::PhysicsWorld::Cast(shape, direction / len, maxDistance, Filter(layerMask, query), hit, all);
}

// Equal end points and radius 0 make the world take its ray path instead of a sweep.
detail::CastShape RayFrom(Vector3 origin) {
  return {origin, origin, 0.0f};
}

}  // namespace

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction query) {
  return Cast(RayFrom(origin), direction, maxDistance, layerMask, query, nullptr, nullptr);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int layerMask,
                      QueryTriggerInteraction query) {
  return Cast(RayFrom(origin), direction, maxDistance, layerMask, query, hitInfo, nullptr);
}
bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask, QueryTriggerInteraction query) {
  return Cast(RayFrom(ray.origin), ray.direction, maxDistance, layerMask, query, nullptr, nullptr);
}
bool Physics::Raycast(const Ray& ray, RaycastHit* hitInfo, float maxDistance, int layerMask,
                      QueryTriggerInteraction query) {
  return Cast(RayFrom(ray.origin), ray.direction, maxDistance, layerMask, query, hitInfo, nullptr);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                            QueryTriggerInteraction query) {
  return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, query);
}
std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                            QueryTriggerInteraction query) {
  // The list holds at most one hit per collider, ordered by instance id and not by distance;
  // callers that need the nearest first must sort it.
  std::vector<RaycastHit> hits;
  Cast(RayFrom(origin), direction, maxDistance, layerMask, query, nullptr, &hits);
  return hits;
}

bool Physics::Linecast(Vector3 start, Vector3 end, int layerMask, QueryTriggerInteraction query) {
  return Linecast(start, end, nullptr, layerMask, query);
}
bool Physics::Linecast(Vector3 start, Vector3 end, RaycastHit* hitInfo, int layerMask, QueryTriggerInteraction query) {
  // The difference serves as both direction and distance, because Cast normalises it: (0, 0, 0) to
  // (0, 3, 4) becomes direction (0, 0.6, 0.8) over 5 units. Equal points give distance 0 and so
  // find nothing.
  const Vector3 d = end - start;
  return Cast(RayFrom(start), d, d.magnitude(), layerMask, query, hitInfo, nullptr);
}

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit* hitInfo, float maxDistance,
                         int layerMask, QueryTriggerInteraction query) {
  // Radius 0 falls back to a ray, while a negative or NaN radius fails both comparisons and finds
  // nothing.
  if (!(radius > 0.0f)) return radius == 0.0f && Raycast(origin, direction, hitInfo, maxDistance, layerMask, query);
  return Cast({origin, origin, radius}, direction, maxDistance, layerMask, query, hitInfo, nullptr);
}
bool Physics::SphereCast(const Ray& ray, float radius, RaycastHit* hitInfo, float maxDistance, int layerMask,
                         QueryTriggerInteraction query) {
  return SphereCast(ray.origin, radius, ray.direction, hitInfo, maxDistance, layerMask, query);
}

bool Physics::CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, RaycastHit* hitInfo,
                          float maxDistance, int layerMask, QueryTriggerInteraction query) {
  // Radius 0 is refused here, unlike in SphereCast: the world would cast it as a single ray from
  // point1 and ignore point2.
  if (!(radius > 0.0f)) return false;
  return Cast({point1, point2, radius}, direction, maxDistance, layerMask, query, hitInfo, nullptr);
}
bool Physics::CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, float maxDistance,
                          int layerMask, QueryTriggerInteraction query) {
  return CapsuleCast(point1, point2, radius, direction, nullptr, maxDistance, layerMask, query);
}

}  // namespace engine
