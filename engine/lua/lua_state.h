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
#include <type_traits>

namespace engine::lua {

// Sets up the binding layer on a state made by NewState. Idempotent. The per-state data is freed when
// the state closes.
void OpenBinding(lua_State* L);

// Frees the registry slots of references dropped since the last call, and paces the collector
// (PaceCollector, lua_runtime.h). Main thread, outside Lua calls.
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
namespace detail {
// ScriptPcall inside a window the caller has opened already (LuaFunction's calls open theirs before
// pushing the arguments).
inline int PcallInWindow(lua_State* L, int nargs, int nresults, int handler) {
  int status;
  {
    const MemoryErrorScope allow(L, true);
    status = lua_pcall(L, nargs, nresults, handler);
  }
  // Lua calls no message handler for a memory error: say it here, once, as the handler would (still in
  // the window: the traceback's text may start a collection).
  if (status == LUA_ERRMEM) [[unlikely]] LogMemoryError(L);
  return status;
}
}  // namespace detail

inline int ScriptPcall(lua_State* L, int nargs, int nresults, int handler) {
  const CallWindow window(L, -(nargs + 1));
  return detail::PcallInWindow(L, nargs, nresults, handler);
}

namespace detail {
template <class F>
int RunBody(lua_State* L) {
  F& body = *static_cast<F*>(lua_touserdata(L, 1));
  lua_remove(L, 1);
  return body(L);
}
}  // namespace detail

// The one door for C++ code that reaches into the scripts other than by calling a function: a read of
// a global or a field (an __index may run), a conversion (a __tostring may run), anything that may
// run Lua. `body` (int(lua_State*), returning how many results it pushed) runs as a C function under
// ScriptPcall: protected and inside a call window, so that a script error there comes back as the
// status (the error value on top, nothing logged) and a runaway is broken. The body must hold no C++
// object with a destructor: a Lua error leaves it by longjmp. On LUA_OK the nresults results are on top.
template <class F>
int ScriptProtected(lua_State* L, int nresults, F&& body) {
  using Body = std::remove_reference_t<F>;
  // Neither push allocates (a light C function and a light userdata), so nothing runs before the window.
  lua_pushcfunction(L, &detail::RunBody<std::remove_const_t<Body>>);
  lua_pushlightuserdata(L, const_cast<std::remove_const_t<Body>*>(&body));
  return ScriptPcall(L, 1, nresults, 0);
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
