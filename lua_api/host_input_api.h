#pragma once
// Registers the scripts' input helpers of host/: GameEventInput's ray-cast tests and GameEventMgr's
// synthetic pointer input (PointerClick, PointerDown, PointerUp, Drag). Called from RegisterHostApi.
#include <lua.hpp>

void RegisterHostInputApi(lua_State* L);
