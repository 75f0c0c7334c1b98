// The packed script form: our own container of Lua source text.
//
//   offset  size  field
//   0       4     magic "FWLS"
//   4       1     format version (1)
//   5       3     zero
//   8       4     text length, unsigned 32-bit little-endian (at most kMaxScriptText)
//   12      4     compressed length, unsigned 32-bit little-endian
//   16      4     CRC-32 of bytes 0..15 and of the compressed text
//   20      ...   the text as one lz4 block
//
// luaLS_pack writes it; luaLS_loadbuffer loads it, and plain source too (a leading byte-order mark dropped). Binary (precompiled) chunks
// are never loaded, packed or not: every load runs in text mode. A corrupted or hostile pack fails with
// a clear message ("... bad checksum", "... truncated", ...), never a crash or an oversized allocation.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::lua {

inline constexpr std::size_t kMaxScriptText = std::size_t{64} << 20;

// Packs source text, without a leading UTF-8 byte-order mark. Refuses (nullopt) a binary chunk and text
// over kMaxScriptText.
std::optional<std::string> PackScript(std::string_view source);
// The source text of a pack, or nullopt with the reason in *error.
std::optional<std::string> UnpackScript(std::string_view packed, std::string* error);
// True when the bytes start with the pack magic.
bool IsPackedScript(std::string_view bytes);

}  // namespace engine::lua

extern "C" {
// Packs `size` bytes of source. On success returns 0 and sets *out (malloc'ed; free it with
// luaLS_free) and *out_size. On failure returns nonzero and sets *out to null.
int luaLS_pack(const char* source, size_t size, char** out, size_t* out_size);
void luaLS_free(char* packed);
// Loads a packed or plain chunk in text mode. Returns 0 with the function pushed, or a nonzero Lua
// status (LUA_ERRSYNTAX for a bad pack) with the message pushed. Never raises.
int luaLS_loadbuffer(lua_State* L, const char* buffer, size_t size, const char* chunk_name);
}
