// Physics: stepping the physics world and asking it what lies where.
//
// Stepping: with autoSimulation on (the default) the frame loop calls Simulate(fixedDeltaTime) after
// FixedUpdate of each fixed step; with it off (the host turns it off), nothing steps unless someone calls
// Simulate. There are no dynamics: a step only raises trigger enter and exit (engine/physics/collider.h).
// engine/physics installs its world as the simulate hook when the first collider enters it.
//
// Queries (implemented in engine/physics; main thread only, like every physics call):
//   RaycastHit hit;
//   if (Physics::Raycast(origin, Vector3::down, &hit, 10.0f, LayerMask::GetMask({"Land"}))) use(hit.point);
//   for (const RaycastHit& h : Physics::RaycastAll(ray)) ...   // every collider hit, in creation order
//   Physics::SphereCast(origin, 0.5f, dir, &hit, 4.0f);          // a sphere swept along dir
//   Physics::CapsuleCast(p1, p2, 0.5f, dir, &hit, 4.0f);         // a capsule given by its sphere centres
//   Physics::Linecast(from, to, &hit);                            // the segment between two points
// Rules:
//   - Each query sees the colliders as they are now: moved, scaled, switched off or destroyed since the
//     last query or step, with no step in between. Only enabled colliders on objects active in the
//     hierarchy whose layer is in layerMask count (the default mask is every layer).
//   - Triggers: QueryTriggerInteraction::UseGlobal follows queriesHitTriggers (true by default), Ignore
//     skips trigger colliders, Collide hits them.
//   - The single-hit forms give the nearest hit; at equal distance the collider created first wins.
//     RaycastAll gives one hit per collider (its nearest) in collider creation order.
//   - A ray or sweep that starts inside a box, sphere or capsule collider (or a character controller)
//     does not hit it. Mesh colliders are hit on their front faces only.
//   - A zero or non-finite direction, a non-finite origin, a NaN or negative distance or radius gives no
//     hit. A distance of Infinity reaches every collider.
//   - hit.distance is how far the ray or the swept shape travelled; hit.point is the contact point and
//     hit.normal the surface normal there (unit length, facing the query).
#pragma once

#include <functional>
#include <limits>
#include <vector>

#include "engine/core/raycast_hit.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"

namespace engine {

class Physics {
 public:
  static constexpr int kDefaultRaycastLayers = -1;  // every layer
  static constexpr int kAllLayers = -1;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // --- stepping ---
  static bool autoSimulation();
  static void SetAutoSimulation(bool on);
  // Steps the physics world by `step` seconds (calls the hook, if any).
  static void Simulate(float step);
  // The physics world's step; null removes it.
  static void SetSimulateHook(std::function<void(float)> hook);
  static bool hasSimulateHook();
  // How many times Simulate ran (for tests).
  static int simulateCount();

  // --- settings ---
  // Whether queries with QueryTriggerInteraction::UseGlobal hit triggers (true by default).
  static bool queriesHitTriggers();
  static void SetQueriesHitTriggers(bool on);

  // --- rays ---
  static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                      int layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance = kInfinity,
                      int layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(const Ray& ray, float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(const Ray& ray, RaycastHit* hitInfo, float maxDistance = kInfinity,
                      int layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                            int layerMask = kDefaultRaycastLayers,
                                            QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                                            int layerMask = kDefaultRaycastLayers,
                                            QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  // The segment from start to end (a ray of length |end - start|).
  static bool Linecast(Vector3 start, Vector3 end, int layerMask = kDefaultRaycastLayers,
                       QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  static bool Linecast(Vector3 start, Vector3 end, RaycastHit* hitInfo, int layerMask = kDefaultRaycastLayers,
                       QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);

  // --- sweeps ---
  static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit* hitInfo,
                         float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers,
                         QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  static bool SphereCast(const Ray& ray, float radius, RaycastHit* hitInfo, float maxDistance = kInfinity,
                         int layerMask = kDefaultRaycastLayers,
                         QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  // A capsule whose end spheres are centred at point1 and point2.
  static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, RaycastHit* hitInfo,
                          float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers,
                          QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
  static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                          float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers,
                          QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal);
};

}  // namespace engine
