#pragma once
// LibLuaDLL: the host's door to the native Lua runtime's modules and diagnostic text.
//
//   LibLuaDLL::DoInit();   // installs LuaRuntime::openLuaLibDelegate and, once per process, the log hook
//   require("sproto.core") then reaches luaopen_sproto_core through LuaRuntime's native-module searcher.
//
// A module name reaches its opener as "luaopen_" + the name with every "." replaced by "_"; only the
// openers of engine/lua/native_modules.h exist. The runtime's own diagnostic text becomes engine
// information lines. Main thread, except LuaDllLogStr, which the runtime may call from any thread.
#include <lua.hpp>

#include <string>

class LibLuaDLL {
 public:
  LibLuaDLL() = delete;

  // Sets LuaRuntime::openLuaLibDelegate to OpenLuaLib, then InitLuaDllLogFunc.
  static void DoInit();
  // Hands the runtime's SetDebugPrintFunc a hook to LuaDllLogStr; only the first call does anything.
  static void InitLuaDllLogFunc();
  // Writes `text` to the engine log as an information line. Thread-safe.
  static void LuaDllLogStr(const std::string& text);
  // Opens the native module `name` on L, protected, and returns the number of values it left on the
  // stack: 0 for an empty name, a name without an opener, or an opener that failed.
  static int OpenLuaLib(lua_State* L, const std::string& name);

  static bool IsLogInited() { return _sIsInitedLuaLog; }

 private:
  static inline bool _sIsInitedLuaLog = false;
};
