// The binding layer's part of a Lua state. lua_binding.h is the manual of the whole layer.
//
//   lua_State* L = engine::lua::NewState();   // lua_runtime.h
//   engine::lua::OpenStandardLibraries(L);  // string_patterns.h: the libraries, tracked coroutines, breakable patterns
//   engine::lua::OpenBinding(L);              // globals below + per-state data
//   ... register classes, run scripts ...
//   engine::lua::ReleaseDroppedReferences(L); // once a frame
//   engine::lua::CloseState(L);               // every held reference dies with it
//
// Or simply `engine::lua::LuaState state;` which does all of that (tests, tools).
//
// Globals from OpenBinding:
//   print(...)     the arguments as tostring gives them, tab-separated, as one information line of the
//                  engine log (its stack text is the script position)
//   pcall(f, ...)  Lua's pcall: the error value comes back exactly as raised; nothing is logged
//   import(name)   copies every entry of the namespace table `name` ("AssetBundles") into the globals
//                  and returns the table; an unknown name is an error
//   IsNull(v)      true for nil and for an engine object that was destroyed (a userdata is never == nil
//                  in Lua, so scripts test destroyed objects with IsNull)
#pragma once

#include "engine/lua/lua_runtime.h"

#include <lua.hpp>

#include <cstddef>
#include <string_view>

namespace engine::lua {

// Sets up the binding layer on a state made by NewState. Idempotent. The per-state data is freed when
// the state closes.
void OpenBinding(lua_State* L);

// Frees the registry slots of references dropped since the last call. Main thread, outside Lua calls.
void ReleaseDroppedReferences(lua_State* L);
// References held from C++ right now (dropped ones not counted). For tests and leak checks.
size_t LiveReferenceCount(lua_State* L);

// Pushes ErrorHandler and returns its stack index, for lua_pcall(L, n, r, handler).
int PushErrorHandler(lua_State* L);

namespace detail {
void LogMemoryError(lua_State* L);  // the message handler's log line for the memory error on top
}

// lua_pcall for C++ code calling into the scripts: the call runs in a watchdog call window, so that a
// break ends it (lua_runtime.h); inside the call, an allocation past the state's memory limit is
// refused and the script gets Lua's memory error. A memory error that ends the call is logged as an
// engine error with the traceback (Lua runs no message handler for it); the error value stays on the
// stack as lua_pcall leaves it.
// Inline: it is the path of every call from C++ into the scripts (callbacks, the frame functions,
// application events), and the one place where their window opens.
inline int ScriptPcall(lua_State* L, int nargs, int nresults, int handler) {
  int status;
  {
    const CallWindow window(L, -(nargs + 1));
    const MemoryErrorScope allow(L, true);
    status = lua_pcall(L, nargs, nresults, handler);
  }
  // Lua calls no message handler for a memory error: say it here, once, as the handler would.
  if (status == LUA_ERRMEM) [[unlikely]] detail::LogMemoryError(L);
  return status;
}

// Pushes the text the log shows for the error value at idx and returns it: a string or number as
// text (the value itself is left as it is), else its __tostring, else "(error object is a <type>
// value)". A __tostring that fails raises its error.
const char* PushErrorText(lua_State* L, int idx);

// A state with everything above, closed by the destructor.
class LuaState {
 public:
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* handle() const { return L_; }
  operator lua_State*() const { return L_; }

  // Loads (text only) and runs code under ErrorHandler; false when it failed (already logged).
  bool DoString(std::string_view code, const char* chunk_name = "=DoString");

 private:
  lua_State* L_;
};

}  // namespace engine::lua
