// The engine's physics classes for the scripts (called at the end of RegisterEngine).
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <optional>

#include "engine/core/raycast_hit.h"

namespace lua_api {

// Physics (the casts; hits come back as extra results), Ray, RaycastHit, Bounds, LayerMask,
// QueryTriggerInteraction, the colliders, Rigidbody, CharacterController (with CollisionFlags) and
// PolygonCollider2D. Later registrations extend "Physics" and "CharacterController".
void RegisterEnginePhysics(lua_State* L);

// The script values of the casts, for the registrations that extend "Physics": a layer mask (32-bit,
// -2147483648 to 4294967295; none: every layer), a trigger mode (0, 1 or 2; none: UseGlobal) and a
// distance (none: Infinity). Bad values throw engine::lua::ScriptError naming them.
int LayerMaskArg(std::optional<int64_t> mask);
engine::QueryTriggerInteraction TriggerModeArg(std::optional<int64_t> mode);
float DistanceArg(std::optional<float> distance);

}  // namespace lua_api
