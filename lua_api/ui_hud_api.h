#pragma once
// Registers the floating texts of ui/ for the scripts (called from RegisterUiApi).
#include <lua.hpp>

void RegisterUiHudApi(lua_State* L);
