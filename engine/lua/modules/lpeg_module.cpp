// lpeg as Debian builds it, with one change: a watchdog break reaches lpeg.match (and p:match, the same
// function). Its matcher runs inside one C call and never looks at a break, and the library is not
// ours to change, so the break leaves it from the signal handler instead (CallBreakable,
// lua_runtime.h), at an instruction of the matcher's own code.
//
// Why that is sound for this code: lpeg's matcher keeps all its state in its own locals and in
// buffers it allocates as Lua userdata; it changes the Lua state only through calls into Lua (growing
// those buffers, calling match-time captures), and a signal that lands inside such a call is not acted
// on. Abandoned there, the matcher leaves only garbage for the collector. The range of its code is the
// `match` symbol of liblua5.4-lpeg.a, whose size the build reads from the library (LPEG_MATCH_CODE_SIZE);
// with no size known the break reaches only what lpeg calls back into Lua.
//
// What the escape does not cover: compiling a pattern and building the captures after a match; both are
// linear in the pattern or the captures, which the script had to build first.
#include "engine/lua/lua_runtime.h"
#include "engine/lua/native_modules.h"

#include <atomic>

#ifndef LPEG_MATCH_CODE_SIZE
#define LPEG_MATCH_CODE_SIZE 0
#endif

// lpeg's matcher (lpvm.c); only its address is used.
extern "C" void match();

namespace engine::lua {
namespace {

std::atomic<lua_CFunction> g_lpeg_match{nullptr};  // the library's lpeg.match

int LpegMatch(lua_State* L) {
  static const BreakableCode code{[](lua_State* S) { return g_lpeg_match.load()(S); },
                                  reinterpret_cast<const void*>(&match), LPEG_MATCH_CODE_SIZE};
  return CallBreakable(L, code);
}

}  // namespace

int OpenBreakableLpeg(lua_State* L) {
  const int n = luaopen_lpeg(L);
  if (n >= 1 && lua_istable(L, -1) && lua_getfield(L, -1, "match") == LUA_TFUNCTION) {
    if (lua_CFunction f = lua_tocfunction(L, -1); f != nullptr && f != LpegMatch) g_lpeg_match.store(f);
    lua_pop(L, 1);
    if (g_lpeg_match.load() != nullptr) {
      lua_pushcfunction(L, LpegMatch);
      lua_setfield(L, -2, "match");  // the patterns' __index is this table, so p:match is this one too
    }
  } else if (n >= 1) {
    lua_pop(L, 1);
  }
  return n;
}

}  // namespace engine::lua
