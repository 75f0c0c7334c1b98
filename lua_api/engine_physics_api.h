// The engine's physics classes for the scripts (called at the end of RegisterEngine).
#pragma once

#include <lua.hpp>

namespace lua_api {

// Physics (the casts; hits come back as extra results), Ray, RaycastHit, Bounds, LayerMask,
// QueryTriggerInteraction, the colliders, Rigidbody, CharacterController (with CollisionFlags) and
// PolygonCollider2D. Later registrations extend "Physics" and "CharacterController".
void RegisterEnginePhysics(lua_State* L);

}  // namespace lua_api
