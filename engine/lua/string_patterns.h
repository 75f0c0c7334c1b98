// The string library's pattern functions, our own: string.find, string.match, string.gmatch and
// string.gsub with Lua 5.4's pattern rules, results and error texts, plus one thing the stock ones
// cannot do: a watchdog break (RequestBreak, lua_runtime.h) reaches them while they match. The stock
// matcher runs inside one C call, where the VM's count hook never fires, so a pattern that backtracks
// for minutes (string.rep("a", 20000):find(".-.-.-b")) could not be broken; this one checks the
// break every few thousand steps of its matcher and raises the same error as the hook.
//
//   lua_State* L = engine::lua::NewState();
//   engine::lua::OpenStandardLibraries(L);   // luaL_openlibs, restricted, tracked coroutines, these functions
//
// The functions replace the fields of the `string` table, which is also the strings' metatable index,
// so `s:find(p)` uses them too. Limits as in Lua 5.4: 32 captures, a matcher depth of 200 ("pattern too
// complex").
#pragma once

#include <lua.hpp>

namespace engine::lua {

// Replaces string.find, string.match, string.gmatch and string.gsub. Needs the string library open and
// a state made by NewState (the break signal lives in its record).
void OpenBreakableStrings(lua_State* L);

// luaL_openlibs, then RestrictStandardLibraries (standard_library.h), OpenTrackedCoroutines and
// OpenBreakableStrings: the standard libraries as every state of the runtime has them.
void OpenStandardLibraries(lua_State* L);

}  // namespace engine::lua
