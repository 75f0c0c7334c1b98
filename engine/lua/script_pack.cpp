#include "engine/lua/script_pack.h"

#include "engine/lua/lua_runtime.h"

#include <lz4.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace engine::lua {
namespace {

constexpr char kMagic[4] = {'F', 'W', 'L', 'S'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeader = 20;

void PutU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
std::uint32_t GetU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

std::uint32_t Checksum(const char* header16, const char* payload, std::size_t n) {
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(header16), 16);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(payload), static_cast<uInt>(n));
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

bool IsPackedScript(std::string_view bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

std::optional<std::string> PackScript(std::string_view source) {
  // Editors save a UTF-8 byte-order mark that Lua's loader reads as a stray symbol: packs carry the text without it.
  if (source.size() >= 3 && source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  if (source.size() > kMaxScriptText) return std::nullopt;
  if (!source.empty() && source[0] == LUA_SIGNATURE[0]) return std::nullopt;  // a binary chunk
  const int bound = LZ4_compressBound(static_cast<int>(source.size()));
  std::string out(kHeader + static_cast<std::size_t>(bound), '\0');
  const int n = LZ4_compress_default(source.data(), out.data() + kHeader, static_cast<int>(source.size()), bound);
  if (n <= 0 && !source.empty()) return std::nullopt;
  out.resize(kHeader + static_cast<std::size_t>(n));
  std::memcpy(out.data(), kMagic, 4);
  out[4] = static_cast<char>(kVersion);
  PutU32(out.data() + 8, static_cast<std::uint32_t>(source.size()));
  PutU32(out.data() + 12, static_cast<std::uint32_t>(n));
  PutU32(out.data() + 16, Checksum(out.data(), out.data() + kHeader, static_cast<std::size_t>(n)));
  return out;
}

std::optional<std::string> UnpackScript(std::string_view packed, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<std::string> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  if (!IsPackedScript(packed)) return fail("not a packed script");
  if (packed.size() < kHeader) return fail("packed script truncated (header)");
  if (static_cast<std::uint8_t>(packed[4]) != kVersion) return fail("packed script of an unknown version");
  const std::uint32_t text_size = GetU32(packed.data() + 8);
  const std::uint32_t packed_size = GetU32(packed.data() + 12);
  if (text_size > kMaxScriptText) return fail("packed script too large");
  if (packed_size != packed.size() - kHeader) return fail("packed script truncated or overlong");
  if (Checksum(packed.data(), packed.data() + kHeader, packed_size) != GetU32(packed.data() + 16)) {
    return fail("packed script has a bad checksum");
  }
  std::string text(text_size, '\0');
  const int got = LZ4_decompress_safe(packed.data() + kHeader, text.data(), static_cast<int>(packed_size),
                                      static_cast<int>(text_size));
  if (got < 0 || static_cast<std::uint32_t>(got) != text_size) return fail("packed script is corrupt");
  return text;
}

}  // namespace engine::lua

extern "C" {

int luaLS_pack(const char* source, size_t size, char** out, size_t* out_size) {
  if (out == nullptr || out_size == nullptr) return 1;
  *out = nullptr;
  *out_size = 0;
  if (source == nullptr && size != 0) return 1;
  auto packed = engine::lua::PackScript(std::string_view(source ? source : "", size));
  if (!packed) return 2;
  *out = static_cast<char*>(std::malloc(packed->size() ? packed->size() : 1));
  if (*out == nullptr) return 3;
  std::memcpy(*out, packed->data(), packed->size());
  *out_size = packed->size();
  return 0;
}

void luaLS_free(char* packed) { std::free(packed); }

int luaLS_loadbuffer(lua_State* L, const char* buffer, size_t size, const char* chunk_name) {
  const std::string_view bytes(buffer ? buffer : "", buffer ? size : 0);
  if (!engine::lua::IsPackedScript(bytes)) {
    // Text mode: a binary chunk gets Lua's own "attempt to load a binary chunk" error. A byte-order mark
    // is dropped, as for packed text.
    const std::string_view text = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
    return luaL_loadbufferx(L, text.data(), text.size(), chunk_name, "t");
  }
  std::string error;
  auto text = engine::lua::UnpackScript(bytes, &error);
  if (!text) {
    engine::lua::DebugPrint("luaLS_loadbuffer: %s: %s", chunk_name ? chunk_name : "?", error.c_str());
    lua_pushfstring(L, "%s: %s", chunk_name ? chunk_name : "?", error.c_str());
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbufferx(L, text->data(), text->size(), chunk_name, "t");
}

}  // extern "C"
