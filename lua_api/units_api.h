#pragma once
// Registers units/ for the scripts, on a state prepared with engine::lua::OpenBinding, after the engine's
// classes.
#include <lua.hpp>

void RegisterUnitsApi(lua_State* L);
