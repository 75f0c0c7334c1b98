// socket.core as Debian builds it, with its waits made breakable: socket.sleep(seconds) and
// socket.select(recvt, sendt[, timeout]) wait in short slices of the library's own calls and look at
// the watchdog break between them, so a script that sleeps or selects for hours can still be ended.
// select reads the script's sets once, judged, and hands the library a copy (ProxySet).
// Results and errors are the library's (the last slice's).
//
// The socket objects' waits go the same way: receive, send, accept, receivefrom and sendto run with the
// object's timeout set to one slice, again and again until the script's own timeout (block: since the
// last progress; total: since the call began) is used up, carrying a partial receive on as the prefix
// and a partial send on from the byte after the last one sent; the object's timeouts are put back after
// every slice. An object's connect is started without waiting and then waited for in slices (only the
// first address a name resolves to is tried); socket.connect tries every address, each with a connect
// of its own. A datagram read's size past the largest datagram reads as the largest (the library would
// allocate the size asked for). The objects have no setfd: a script's number would hand them any
// descriptor of the client.
#include "engine/lua/lua_runtime.h"
#include "engine/lua/native_modules.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>

extern "C" const char* socket_strerror(int err);  // the library's texts for errno values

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

// A select set's entry, as the library sees it: getfd gives the number the entry's getfd gave (or nil),
// dirty asks the entry's own dirty. Upvalue 1: the number; for dirty, the entry.
int ProxyGetfd(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}
int ProxyDirty(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  if (lua_getfield(L, -1, "dirty") == LUA_TNIL) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_insert(L, -2);
  lua_call(L, 1, 1);
  return 1;
}

// The select set at `arg` (a table; anything else is left to the library) read as the library reads it
// (t[1], t[2], ... to the first nil, each entry's getfd through its metamethods), once, and replaced by a
// table of proxies (map[proxy] = entry). The library casts a descriptor number to an int and sets that
// bit of its set: 2^31 and past (2^63, inf) became a negative bit, and the process ended. Such a number
// gets the library's own error for a descriptor past its set. A set whose entries never end (an
// __index that always answers) is broken by the watchdog, not read for good inside one C call.
void ProxySet(lua_State* L, int arg, int map) {
  if (lua_type(L, arg) != LUA_TTABLE) return;
  lua_newtable(L);
  const int proxies = lua_gettop(L);
  for (lua_Integer i = 1;; ++i) {
    if (i % 4096 == 0) CheckBreak(L);
    if (lua_geti(L, arg, i) == LUA_TNIL) {
      lua_pop(L, 1);
      break;
    }
    const int entry = lua_gettop(L);
    lua_newtable(L);
    const int proxy = entry + 1;
    if (lua_getfield(L, entry, "getfd") != LUA_TNIL) {
      lua_pushvalue(L, entry);
      lua_call(L, 1, 1);
      const lua_Number fd = lua_tonumber(L, -1);
      if (!lua_isnumber(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
      } else if (fd > 2147483647.0) {
        luaL_argerror(L, arg, "descriptor too large for set size");
      }
    }
    lua_pushcclosure(L, ProxyGetfd, 1);
    lua_setfield(L, proxy, "getfd");
    lua_pushvalue(L, entry);
    lua_pushcclosure(L, ProxyDirty, 1);
    lua_setfield(L, proxy, "dirty");
    lua_pushvalue(L, proxy);
    lua_pushvalue(L, entry);
    lua_rawset(L, map);
    lua_rawseti(L, proxies, i);
    lua_pop(L, 1);  // the entry
  }
  lua_replace(L, arg);
}

// A result set of the library's select ({proxy, ..., [proxy] = i}) with the script's entries instead.
void MapBack(lua_State* L, int idx, int map) {
  if (lua_type(L, idx) != LUA_TTABLE) return;
  lua_newtable(L);
  const int out = lua_gettop(L);
  for (lua_Integer i = 1; lua_rawgeti(L, idx, i) != LUA_TNIL; ++i) {
    lua_pushvalue(L, -1);
    lua_rawget(L, idx);  // proxy, its index
    lua_insert(L, -2);
    lua_rawget(L, map);  // index, entry
    lua_pushvalue(L, -1);
    lua_rawseti(L, out, i);
    lua_insert(L, -2);
    lua_rawset(L, out);
  }
  lua_pop(L, 1);  // the nil
  lua_replace(L, idx);
}

// Upvalue 1: the library's socket.select, given the sets as proxies (ProxySet).
int Select(lua_State* L) {
  const double timeout = luaL_optnumber(L, 3, -1);
  const bool forever = !(timeout >= 0);  // nil or negative: until something is ready
  const Clock::time_point deadline =
      forever ? Clock::time_point::max()
              : Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(std::min(timeout, 2147483647.0)));
  lua_settop(L, 2);
  lua_newtable(L);  // 3: proxy -> entry
  ProxySet(L, 1, 3);
  ProxySet(L, 2, 3);
  for (;;) {
    const double left = forever ? kSlice : std::max(0.0, SecondsLeft(deadline));
    lua_settop(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushnumber(L, std::min(left, kSlice));
    lua_call(L, 3, LUA_MULTRET);
    const int results = lua_gettop(L) - 3;
    const bool timed_out = results >= 3 && lua_type(L, -1) == LUA_TSTRING && std::string_view(lua_tostring(L, -1)) == "timeout";
    if (!timed_out || (!forever && left <= kSlice)) {
      if (results >= 1) MapBack(L, 4, 3);
      if (results >= 2) MapBack(L, 5, 3);
      return results;
    }
    CheckBreak(L);
  }
}

// Seconds on the same steady clock as the waits above.
double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

constexpr double kNever = std::numeric_limits<double>::infinity();

// obj:settimeout(block, "b") and obj:settimeout(total, "t"); obj at index 1.
void SetTimeouts(lua_State* L, double block, double total) {
  lua_getfield(L, 1, "settimeout");
  lua_pushvalue(L, 1);
  lua_pushnumber(L, block);
  lua_pushliteral(L, "b");
  lua_call(L, 3, 0);
  lua_getfield(L, 1, "settimeout");
  lua_pushvalue(L, 1);
  lua_pushnumber(L, total);
  lua_pushliteral(L, "t");
  lua_call(L, 3, 0);
}

enum class Wait { kPlain, kReceive, kSend, kDatagram };

// The largest datagram UDP carries (its length field's 16 bits).
constexpr lua_Number kLargestDatagram = 65535;

// A datagram read's size (argument 2): the library casts the number to a size and allocates that many
// bytes, so 2^63, inf, NaN or a negative size asked for an impossible block (and the cast itself is
// undefined). A size past the largest datagram reads the same as the largest; a negative one or NaN is
// the argument error the library gives a size it cannot read.
void FitDatagramSize(lua_State* L) {
  if (lua_type(L, 2) != LUA_TNUMBER) return;  // none (the library's own size) or not a number: its check
  const lua_Number n = lua_tonumber(L, 2);
  luaL_argcheck(L, n >= 0, 2, "size must be 0 or more");
  if (n > kLargestDatagram) {
    lua_pushnumber(L, kLargestDatagram);
    lua_replace(L, 2);
  }
}

// The script's timeouts of the object at index 1 as deadlines; false when it has none to read.
bool ReadTimeouts(lua_State* L, double* block, double* total) {
  if (lua_getfield(L, 1, "gettimeout") != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return false;
  }
  lua_pushvalue(L, 1);
  lua_call(L, 1, 2);
  *block = lua_isnumber(L, -2) ? lua_tonumber(L, -2) : -1;
  *total = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1;
  lua_pop(L, 2);
  return true;
}

// The library's method (upvalue 1) on the arguments as they are.
int CallThrough(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// The library's method (upvalue 1) on a copy of the nargs arguments, with both of the object's timeouts
// set to `slice`, so that one call of the library ends within a slice whatever the peer does; the
// script's timeouts are put back before an error of the method goes on. Returns the number of
// results, which lie above the arguments.
int CallForSlice(lua_State* L, int nargs, double slice, double block, double total) {
  SetTimeouts(L, slice, slice);
  lua_pushvalue(L, lua_upvalueindex(1));
  for (int i = 1; i <= nargs; ++i) lua_pushvalue(L, i);
  const int status = lua_pcall(L, nargs, LUA_MULTRET, 0);
  SetTimeouts(L, block, total);
  if (status != LUA_OK) lua_error(L);
  return lua_gettop(L) - nargs;
}

// True when the results above nargs are the library's failure (nil, `what`, ...).
bool Failed(lua_State* L, int nargs, int results, std::string_view what) {
  return results >= 2 && lua_isnil(L, nargs + 1) && lua_type(L, nargs + 2) == LUA_TSTRING &&
         lua_tostring(L, nargs + 2) == what;
}

// Upvalue 1: the library's method; upvalue 2: the Wait kind. Arguments: the object, then the method's.
int SlicedWait(lua_State* L) {
  const Wait kind = static_cast<Wait>(lua_tointeger(L, lua_upvalueindex(2)));
  if (kind == Wait::kDatagram) FitDatagramSize(L);
  double block = -1, total = -1;
  if (!lua_isuserdata(L, 1) || !ReadTimeouts(L, &block, &total)) return CallThrough(L);
  if (kind == Wait::kReceive && lua_gettop(L) < 3) lua_settop(L, 3);  // pattern, prefix
  if (kind == Wait::kSend && lua_gettop(L) < 3) {                       // data, i, j
    lua_settop(L, 3);
    lua_pushinteger(L, 1);
    lua_replace(L, 3);
  }
  const int nargs = lua_gettop(L);
  // receive("*a") succeeds on close when this call got bytes (the script's prefix not counted).
  const size_t own_prefix = kind == Wait::kReceive && lua_type(L, 3) == LUA_TSTRING ? lua_rawlen(L, 3) : 0;
  const char* pattern = kind == Wait::kReceive && lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
  const bool all = pattern[0] == 'a' || (pattern[0] == '*' && pattern[1] == 'a');
  const double start = Now();
  const double total_end = total >= 0 ? start + total : kNever;
  double block_end = block >= 0 ? start + block : kNever;
  for (;;) {
    const double left = std::min(total_end, block_end) - Now();
    const int results = CallForSlice(L, nargs, std::clamp(left, 0.0, kSlice), block, total);
    const bool timed_out = Failed(L, nargs, results, "timeout");
    if (all && results >= 3 && Failed(L, nargs, results, "closed") && lua_type(L, nargs + 3) == LUA_TSTRING &&
        lua_rawlen(L, nargs + 3) > own_prefix) {
      lua_pushvalue(L, nargs + 3);  // what a single wait would have returned
      return 1;
    }
    if (!timed_out || left <= kSlice) return results;
    if (kind == Wait::kReceive && results >= 3 && lua_type(L, nargs + 3) == LUA_TSTRING) {
      // What came so far goes on as the prefix of the next slice.
      if (lua_rawlen(L, nargs + 3) > (lua_type(L, 3) == LUA_TSTRING ? lua_rawlen(L, 3) : 0)) {
        block_end = block >= 0 ? Now() + block : kNever;
      }
      lua_pushvalue(L, nargs + 3);
      lua_replace(L, 3);
    } else if (kind == Wait::kSend && results >= 3 && lua_type(L, nargs + 3) == LUA_TNUMBER) {
      // The library gives the index of the last byte sent as a float: taken whole, so that the next
      // slice starts behind it and no byte goes twice.
      const lua_Number sent = lua_tonumber(L, nargs + 3);
      if (!(sent >= 0 && sent < 9007199254740992.0)) return results;
      const lua_Integer last = static_cast<lua_Integer>(sent);
      if (last >= lua_tointeger(L, 3)) block_end = block >= 0 ? Now() + block : kNever;
      lua_pushinteger(L, last + 1);
      lua_replace(L, 3);
    }
    lua_settop(L, nargs);
    CheckBreak(L);
  }
}

// Upvalue 1: the library's connect. Starts the connection without waiting, then waits for it in slices.
int SlicedConnect(lua_State* L) {
  double block = -1, total = -1;
  if (!lua_isuserdata(L, 1) || !ReadTimeouts(L, &block, &total)) return CallThrough(L);
  const int nargs = lua_gettop(L);
  const double start = Now();
  const double end = std::min(total >= 0 ? start + total : kNever, block >= 0 ? start + block : kNever);
  const int results = CallForSlice(L, nargs, 0, block, total);
  if (!Failed(L, nargs, results, "timeout") || end <= start) return results;
  lua_settop(L, nargs);
  lua_getfield(L, 1, "getfd");
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  const int fd = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  for (;;) {
    const double left = end - Now();
    pollfd p{fd, POLLOUT, 0};
    const int ready = left <= 0 ? 0 : poll(&p, 1, static_cast<int>(std::ceil(std::min(left, kSlice) * 1000)));
    if (ready > 0) {
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      if (err == 0) {
        lua_pushinteger(L, 1);
        return 1;
      }
      lua_pushnil(L);
      lua_pushstring(L, socket_strerror(err));
      return 2;
    }
    if (ready == 0 && left <= kSlice) {  // the script's own timeout is used up
      lua_pushnil(L);
      lua_pushliteral(L, "timeout");
      return 2;
    }
    CheckBreak(L);
  }
}

// socket.connect(address, port[, locaddress, locport, family]) on the sliced connect. As the library's,
// it tries every address the name resolves to (of the family asked for), each on a socket of its own,
// and gives the last one's error when none connects.
constexpr const char* kGlobalConnect = R"(
local socket = ...
return function(address, port, locaddress, locport, family)
  local addresses, err = socket.dns.getaddrinfo(address)
  if not addresses then return nil, err end
  for _, a in ipairs(addresses) do
    if family == nil or a.family == family then
      local sock, e = (a.family == "inet6" and socket.tcp6 or socket.tcp4)()
      if not sock then return nil, e end
      local ok = true
      if locaddress then ok, e = sock:bind(locaddress, locport or "0") end
      if ok then ok, e = sock:connect(a.addr, port) end
      if ok then return sock end
      sock:close()
      err = e
    end
  end
  return nil, err or "host not found"
end)";

// Wraps the waiting methods of one class of the library (its metatable in the registry).
void WrapClass(lua_State* L, const char* class_name) {
  const int top = lua_gettop(L);
  if (luaL_getmetatable(L, class_name) != LUA_TTABLE || lua_getfield(L, -1, "__index") != LUA_TTABLE) {
    lua_settop(L, top);
    return;
  }
  const struct {
    const char* name;
    Wait kind;
  } waits[] = {{"receive", Wait::kPlain}, {"receivefrom", Wait::kPlain}, {"send", Wait::kPlain},
               {"sendto", Wait::kPlain},  {"accept", Wait::kPlain}};
  const bool tcp = class_name[0] == 't';
  for (const auto& w : waits) {
    if (lua_getfield(L, -1, w.name) != LUA_TFUNCTION) {
      lua_pop(L, 1);
      continue;
    }
    Wait kind = w.kind;
    if (tcp && std::string_view(w.name) == "receive") kind = Wait::kReceive;
    if (tcp && std::string_view(w.name) == "send") kind = Wait::kSend;
    if (!tcp && w.name[0] == 'r') kind = Wait::kDatagram;  // receive, receivefrom
    lua_pushinteger(L, static_cast<lua_Integer>(kind));
    lua_pushcclosure(L, SlicedWait, 2);
    lua_setfield(L, -2, w.name);
  }
  // setfd(n) makes the object own any descriptor of the process, to read, write and close: the log,
  // the lock, the standard output, a file opened outside the game's folders. No script gets it.
  lua_pushnil(L);
  lua_setfield(L, -2, "setfd");
  if (tcp && lua_getfield(L, -1, "connect") == LUA_TFUNCTION) {
    lua_pushcclosure(L, SlicedConnect, 1);
    lua_setfield(L, -2, "connect");
  }
  lua_settop(L, top);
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
    for (const char* c : {"tcp{master}", "tcp{client}", "tcp{server}", "udp{connected}", "udp{unconnected}"}) {
      WrapClass(L, c);
    }
    if (luaL_loadstring(L, kGlobalConnect) == LUA_OK) {
      lua_pushvalue(L, -2);
      lua_call(L, 1, 1);
      lua_setfield(L, -2, "connect");
    } else {
      lua_pop(L, 1);
    }
  }
  return n;
}

}  // namespace engine::lua
