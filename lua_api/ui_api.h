#pragma once
// Registers ui/ for the scripts, on a state prepared with engine::lua::OpenBinding, after the engine's
// and the host's classes.
#include <lua.hpp>

void RegisterUiApi(lua_State* L);
