// The native Lua modules, reachable by name.
//
// A module name given to `require` reaches its opener as "luaopen_" + the name with every "." replaced
// by "_" (sproto.core -> luaopen_sproto_core). FindNativeOpener looks the opener up by that name;
// OpenNativeModule does the whole step, protected, and is what a native-module searcher calls.
//
//   module       opener                 what it is
//   lpeg         luaopen_lpeg           parsing expression grammars (Debian's static library; the opener is
//                                       OpenBreakableLpeg, so that a break reaches lpeg.match)
//   socket.core  luaopen_socket_core    sockets (Debian's static library; the opener is OpenBreakableSocket,
//                                       so that a break ends socket.sleep and socket.select)
//   mime.core    luaopen_mime_core      MIME encodings (Debian's static library)
//   utf8         luaopen_utf8           Lua's own utf8 library
//   lz4          luaopen_lz4            lz4.compress(s) / lz4.decompress(s): lz4 frames;
//                                       lz4.compress_block(s) / lz4.decompress_block(s, size): raw blocks
//   aes.core     luaopen_aes_core       aes.encrypt / aes.decrypt (see modules/aes_module.cpp)
//   enet         luaopen_enet           reliable UDP hosts and peers (see modules/enet_module.cpp)
//   sproto.core  luaopen_sproto_core    placeholder: an empty table, so that `require` succeeds
//   hexmap.c     luaopen_hexmap_c       placeholder: an empty table, so that `require` succeeds
//   map_manager  luaopen_map_manager    navigation-mesh queries over data in a string (see map_navmesh.h)
#pragma once

#include <lua.hpp>

#include "engine/lua/map_navmesh.h"

#include <span>
#include <string_view>

extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_lz4(lua_State* L);
int luaopen_aes_core(lua_State* L);
int luaopen_enet(lua_State* L);
int luaopen_sproto_core(lua_State* L);
int luaopen_hexmap_c(lua_State* L);
// luaopen_utf8 comes from lualib.h.
}

namespace engine::lua {

struct NativeModule {
  const char* module_name;  // as given to require
  const char* opener_name;  // "luaopen_..."
  lua_CFunction opener;
};

// Debian's luaopen_lpeg, then lpeg.match replaced by a version that a watchdog break reaches
// (modules/lpeg_module.cpp).
int OpenBreakableLpeg(lua_State* L);
// Debian's luaopen_socket_core, then socket.sleep and socket.select wait in breakable slices
// (modules/socket_module.cpp).
int OpenBreakableSocket(lua_State* L);

// All ten, in a fixed order.
std::span<const NativeModule> NativeModules();

// The opener of exactly that name ("luaopen_lpeg"), or null.
lua_CFunction FindNativeOpener(std::string_view opener_name);

// Opens the module for `module_name` ("sproto.core") in protected mode and leaves its value on the
// stack. Returns the number of values left (1), or 0 when no opener has that name or the opener
// failed (the failure goes to DebugPrint, nothing is left on the stack).
int OpenNativeModule(lua_State* L, std::string_view module_name);

}  // namespace engine::lua
