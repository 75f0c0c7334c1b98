// sproto.core and hexmap.c have no library behind them here. Each opens as an empty table named after
// itself, so that `require` succeeds; a script that calls into them gets Lua's usual "attempt to call
// a nil value".
#include "engine/lua/native_modules.h"

namespace {

int OpenPlaceholder(lua_State* L, const char* name) {
  lua_newtable(L);
  lua_pushstring(L, name);
  lua_setfield(L, -2, "_NAME");
  return 1;
}

}  // namespace

extern "C" int luaopen_sproto_core(lua_State* L) { return OpenPlaceholder(L, "sproto.core"); }
extern "C" int luaopen_hexmap_c(lua_State* L) { return OpenPlaceholder(L, "hexmap.c"); }
