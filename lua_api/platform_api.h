#pragma once
// Registers platform/'s script-facing classes (the SDK bridge and its adapter registry) on a state
// prepared with engine::lua::OpenBinding, after lua_api::RegisterEngine.
#include <lua.hpp>

void RegisterPlatformApi(lua_State* L);
