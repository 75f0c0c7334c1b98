#pragma once
// Registers the navigation-mesh authoring components for the scripts; called from RegisterWorldApi.
#include <lua.hpp>

void RegisterWorldNavmeshApi(lua_State* L);
