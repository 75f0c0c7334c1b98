#pragma once
// Registers host/'s script-facing classes (GameEventMgr, NativeAppUtils, Debugger) on a state
// prepared with engine::lua::OpenBinding.
#include <lua.hpp>

void RegisterHostApi(lua_State* L);
