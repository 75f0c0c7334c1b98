#pragma once
// Registers environment/ for the scripts, on a state prepared with engine::lua::OpenBinding, after the
// engine's classes.
#include <lua.hpp>

void RegisterEnvironmentApi(lua_State* L);
