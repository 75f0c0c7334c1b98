// socket.core as Debian builds it, with its two plain waits made breakable: socket.sleep(seconds) and
// socket.select(recvt, sendt[, timeout]) wait in short slices of the library's own calls and look at
// the watchdog break between them, so a script that sleeps or selects for hours can still be ended.
// Results and errors are the library's (the last slice's).
#include "engine/lua/lua_runtime.h"
#include "engine/lua/native_modules.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

namespace engine::lua {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSlice = kWaitSliceMs / 1000.0;

double SecondsLeft(Clock::time_point deadline) {
  return std::chrono::duration<double>(deadline - Clock::now()).count();
}

// Upvalue 1: the library's socket.sleep.
int Sleep(lua_State* L) {
  const double n = luaL_checknumber(L, 1);
  if (!(n > 0)) return 0;  // nothing to wait for (negative, zero, NaN)
  const double total = std::min(n, 2147483647.0);  // the library's own cap
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(total));
  for (double left = total; left > 0; left = SecondsLeft(deadline)) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushnumber(L, std::min(left, kSlice));
    lua_call(L, 1, 0);
    CheckBreak(L);
  }
  return 0;
}

// Upvalue 1: the library's socket.select.
int Select(lua_State* L) {
  const double timeout = luaL_optnumber(L, 3, -1);
  const bool forever = !(timeout >= 0);  // nil or negative: until something is ready
  const Clock::time_point deadline =
      forever ? Clock::time_point::max()
              : Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(std::min(timeout, 2147483647.0)));
  for (;;) {
    const double left = forever ? kSlice : std::max(0.0, SecondsLeft(deadline));
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushnumber(L, std::min(left, kSlice));
    lua_call(L, 3, LUA_MULTRET);
    const int results = lua_gettop(L) - 2;
    const bool timed_out = results >= 3 && lua_type(L, -1) == LUA_TSTRING && std::string_view(lua_tostring(L, -1)) == "timeout";
    if (!timed_out || (!forever && left <= kSlice)) return results;
    CheckBreak(L);
  }
}

void Wrap(lua_State* L, const char* name, lua_CFunction f) {
  if (lua_getfield(L, -1, name) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, -2, name);
}

}  // namespace

int OpenBreakableSocket(lua_State* L) {
  const int n = luaopen_socket_core(L);
  if (n >= 1 && lua_istable(L, -1)) {
    Wrap(L, "sleep", Sleep);
    Wrap(L, "select", Select);
  }
  return n;
}

}  // namespace engine::lua
