#pragma once
// Registers timeline/ for the scripts, on a state prepared with engine::lua::OpenBinding, after the
// engine's classes.
#include <lua.hpp>

void RegisterTimelineApi(lua_State* L);
