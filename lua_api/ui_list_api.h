#pragma once
// The paged list, the chat pane and the scroll grid of ui/ for the scripts; called from RegisterUiApi.
#include <lua.hpp>

void RegisterUiListApi(lua_State* L);
