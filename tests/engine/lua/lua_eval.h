// Runs a chunk in the scripts' state and gives its one result as text, or "error: <message>".
#pragma once

#include <lua.hpp>

#include <string>

namespace lua_test {

inline std::string Eval(lua_State* L, const std::string& code) {
  const int base = lua_gettop(L);
  std::string out;
  if (luaL_loadbufferx(L, code.data(), code.size(), "=test", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    out = std::string("error: ") + lua_tostring(L, -1);
  } else {
    out = luaL_tolstring(L, -1, nullptr);
  }
  lua_settop(L, base);
  return out;
}

}  // namespace lua_test
