/*
 * Connects LuaRuntime's native-module hook and the Lua runtime's debug output to the engine.
 */
#include "host/lib_lua_dll.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/native_modules.h"
#include "host/lua_runtime.h"

void LibLuaDLL::DoInit() {
  LuaRuntime::openLuaLibDelegate = &LibLuaDLL::OpenLuaLib;
  InitLuaDllLogFunc();
}

void LibLuaDLL::InitLuaDllLogFunc() {
  if (_sIsInitedLuaLog) return;
  _sIsInitedLuaLog = true;
  // A null text becomes an empty line, since a std::string must not be built from null.
  SetDebugPrintFunc([](const char* text) { LuaDllLogStr(text ? text : ""); });
}

void LibLuaDLL::LuaDllLogStr(const std::string& text) { engine::Debug::Log(text); }

int LibLuaDLL::OpenLuaLib(lua_State* L, const std::string& name) {
  if (!L || name.empty()) return 0;
  std::string opener = "luaopen_" + name;
  std::replace(opener.begin(), opener.end(), '.', '_');
  // Checked before opening, so an unknown name returns 0 with L's stack untouched.
  if (!engine::lua::FindNativeOpener(opener)) return 0;
  return engine::lua::OpenNativeModule(L, name);
}
