/*
 * Keeps a fixed table of native Lua modules and opens one by turning its name into an opener name,
 * searching the table for it and running the match under lua_pcall.
 */
#include "engine/lua/native_modules.h"

#include "engine/lua/lua_runtime.h"

#include <array>
#include <string>

namespace engine::lua {
namespace {

// Keep the array size equal to the number of rows: a spare row would be zero-filled, and
// FindNativeOpener would compare against its null opener_name.
constexpr std::array<NativeModule, 10> kModules{{
    {"lpeg", "luaopen_lpeg", OpenBreakableLpeg},
    {"sproto.core", "luaopen_sproto_core", luaopen_sproto_core},
    {"aes.core", "luaopen_aes_core", luaopen_aes_core},
    {"utf8", "luaopen_utf8", luaopen_utf8},
    {"lz4", "luaopen_lz4", luaopen_lz4},
    {"enet", "luaopen_enet", luaopen_enet},
    {"socket.core", "luaopen_socket_core", OpenBreakableSocket},
    {"mime.core", "luaopen_mime_core", luaopen_mime_core},
    {"hexmap.c", "luaopen_hexmap_c", luaopen_hexmap_c},
    {"map_manager", "luaopen_map_manager", luaopen_map_manager},
}};

}  // namespace

std::span<const NativeModule> NativeModules() { return kModules; }

lua_CFunction FindNativeOpener(std::string_view opener_name) {
  for (const auto& m : kModules) {
    if (opener_name == m.opener_name) return m.opener;
  }
  return nullptr;
}

int OpenNativeModule(lua_State* L, std::string_view module_name) {
  if (module_name.empty()) return 0;
  std::string opener_name = "luaopen_";
  // "hexmap.c" becomes "luaopen_hexmap_c"; "hexmap_c" gives the same name, so it finds the same
  // opener.
  for (char c : module_name) opener_name += c == '.' ? '_' : c;
  lua_CFunction opener = FindNativeOpener(opener_name);
  if (opener == nullptr) return 0;
  const int base = lua_gettop(L);
  lua_pushcfunction(L, opener);
  lua_pushlstring(L, module_name.data(), module_name.size());
  if (lua_pcall(L, 1, LUA_MULTRET, 0) != LUA_OK) {
    // Print before lua_settop, which pops the message and leaves its text open to collection.
    DebugPrint("NativeModules.Open: %s failed: %s", opener_name.c_str(), lua_tostring(L, -1));
    lua_settop(L, base);
    return 0;
  }
  return lua_gettop(L) - base;
}

}  // namespace engine::lua
