// Feeds arbitrary bytes to the script loader, packed (the fuzzer's bytes wrapped in a valid pack
// whose fields it may still break) and raw. Any outcome but a crash or a leak is fine.
#include "engine/lua/lua_runtime.h"
#include "engine/lua/script_pack.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lua_State* L = [] {
    lua_State* s = engine::lua::NewState();
    luaL_openlibs(s);
    return s;
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (luaLS_loadbuffer(L, bytes.data(), bytes.size(), "=fuzz") == LUA_OK) {
    lua_pop(L, 1);  // never run: the input could loop forever
  } else {
    lua_pop(L, 1);
  }
  if (auto packed = engine::lua::PackScript(bytes)) {
    // Damage one byte chosen by the input, so header fields get broken as well as payload.
    if (!bytes.empty()) (*packed)[data[0] % packed->size()] ^= static_cast<char>(data[size - 1] | 1);
    luaLS_loadbuffer(L, packed->data(), packed->size(), "=fuzz");
    lua_pop(L, 1);
  }
  return 0;
}
