#pragma once
// Registers world/ for the scripts, on a state prepared with engine::lua::OpenBinding, after the engine's
// classes.
#include <lua.hpp>

void RegisterWorldApi(lua_State* L);
