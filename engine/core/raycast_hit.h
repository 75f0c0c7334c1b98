// RaycastHit: what a physics query found, and how queries treat trigger colliders.
//
//   RaycastHit hit;
//   if (Physics::Raycast(ray, &hit)) hit.collider() ... hit.point, hit.normal, hit.distance
//
// A plain value: the collider is held by a weak handle, so a hit kept after its collider was destroyed
// reads null for collider(), rigidbody() and transform(). It lives with the Physics facade (physics.h) that
// returns it; engine/physics defines its accessors, as it does the facade's queries.
#pragma once

#include "engine/core/object.h"
#include "engine/math/vector3.h"

namespace engine {

class Collider;
class Rigidbody;
class Transform;

enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0.0f;

  Collider* collider() const;
  // The collider's attached rigid body, or null.
  Rigidbody* rigidbody() const;
  // The rigid body's transform when there is one, else the collider's.
  Transform* transform() const;

  Ref<Collider> collider_ref;
};

}  // namespace engine
