#pragma once
// Registers world/'s water, spline-owning and scene helper components and the physics helpers
// (PhysicsManualWrap, extending "Physics") for the scripts. Called from RegisterWorldApi only.
#include <lua.hpp>

void RegisterWorldHelpersApi(lua_State* L);
