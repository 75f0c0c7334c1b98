#pragma once
// Registers the self-contained widgets of ui/ for the scripts (called from RegisterUiApi).
#include <lua.hpp>

void RegisterUiWidgetsApi(lua_State* L);
