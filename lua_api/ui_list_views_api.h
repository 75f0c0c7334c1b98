#pragma once
// The list views of ui/ for the scripts; called from RegisterUiApi.
#include <lua.hpp>

void RegisterUiListViewsApi(lua_State* L);
