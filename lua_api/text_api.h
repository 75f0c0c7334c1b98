#pragma once
// What the scripts can call of text/: TextPic's hand-written calls, the outline and the other mesh
// effects, RichText (through Text's `text`). Installed as a binder by LuaBinders::Install.
#include <lua.hpp>

void RegisterTextApi(lua_State* L);
