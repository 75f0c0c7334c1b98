// lz4: compression over liblz4.
//   lz4.compress(s [, level])      -> an lz4 frame (self-describing, readable by the lz4 tools)
//   lz4.decompress(frame)          -> the text, or nil and a message when the frame is bad
//   lz4.compress_block(s)          -> a raw lz4 block
//   lz4.decompress_block(b, size)  -> the text (size = its exact length), or nil and a message
// Outputs larger than kMaxOutput are refused, so hostile input cannot ask for unbounded memory.
#include "engine/lua/native_modules.h"

#include <lz4.h>
#include <lz4frame.h>

#include <cstring>

namespace {

constexpr size_t kMaxOutput = size_t{256} << 20;

int Fail(lua_State* L, const char* what) {
  lua_pushnil(L);
  lua_pushstring(L, what);
  return 2;
}

int Compress(lua_State* L) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  LZ4F_preferences_t prefs;
  std::memset(&prefs, 0, sizeof prefs);
  prefs.compressionLevel = static_cast<int>(luaL_optinteger(L, 2, 0));
  prefs.frameInfo.contentSize = n;
  const size_t bound = LZ4F_compressFrameBound(n, &prefs);
  luaL_Buffer b;
  char* out = luaL_buffinitsize(L, &b, bound);
  const size_t written = LZ4F_compressFrame(out, bound, s, n, &prefs);
  if (LZ4F_isError(written)) return Fail(L, LZ4F_getErrorName(written));
  luaL_pushresultsize(&b, written);
  return 1;
}

void FreeHeld(LZ4F_dctx** ctx) {
  if (ctx != nullptr && *ctx != nullptr) {
    LZ4F_freeDecompressionContext(*ctx);
    *ctx = nullptr;
  }
}

int FreeContext(lua_State* L) {
  FreeHeld(static_cast<LZ4F_dctx**>(lua_touserdata(L, 1)));
  return 0;
}

int Decompress(lua_State* L) {
  size_t n = 0;
  const char* src = luaL_checklstring(L, 1, &n);
  lua_settop(L, 1);
  // The context is held by a userdata whose finalizer frees it: a memory error of the buffer below
  // leaves this function by longjmp, mid-way.
  auto** holder = static_cast<LZ4F_dctx**>(lua_newuserdatauv(L, sizeof(LZ4F_dctx*), 0));
  *holder = nullptr;
  if (luaL_newmetatable(L, "lz4.decompression_context")) {
    lua_pushcfunction(L, FreeContext);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  if (LZ4F_isError(LZ4F_createDecompressionContext(holder, LZ4F_VERSION))) return Fail(L, "no context");
  LZ4F_dctx* const ctx = *holder;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  const char* error = nullptr;
  size_t total = 0;
  size_t pos = 0;
  while (true) {
    char* out = luaL_prepbuffsize(&b, 64 * 1024);
    size_t out_size = 64 * 1024;
    size_t in_size = n - pos;
    const size_t hint = LZ4F_decompress(ctx, out, &out_size, src + pos, &in_size, nullptr);
    if (LZ4F_isError(hint)) {
      error = LZ4F_getErrorName(hint);
      break;
    }
    luaL_addsize(&b, out_size);
    total += out_size;
    pos += in_size;
    if (hint == 0) break;  // frame complete
    if (total > kMaxOutput) {
      error = "lz4.decompress: output too large";
      break;
    }
    if (in_size == 0 && out_size == 0) {
      error = "lz4.decompress: truncated frame";
      break;
    }
  }
  FreeHeld(holder);
  if (error != nullptr) return Fail(L, error);
  luaL_pushresult(&b);
  return 1;
}

int CompressBlock(lua_State* L) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  if (n > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) return Fail(L, "lz4.compress_block: input too large");
  const int bound = LZ4_compressBound(static_cast<int>(n));
  luaL_Buffer b;
  char* out = luaL_buffinitsize(L, &b, static_cast<size_t>(bound));
  const int written = LZ4_compress_default(s, out, static_cast<int>(n), bound);
  if (written <= 0 && n > 0) return Fail(L, "lz4.compress_block: failed");
  luaL_pushresultsize(&b, static_cast<size_t>(written));
  return 1;
}

int DecompressBlock(lua_State* L) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  const lua_Integer size = luaL_checkinteger(L, 2);
  if (size < 0 || static_cast<size_t>(size) > kMaxOutput || n > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) {
    return Fail(L, "lz4.decompress_block: bad size");
  }
  luaL_Buffer b;
  char* out = luaL_buffinitsize(L, &b, static_cast<size_t>(size));
  const int got = LZ4_decompress_safe(s, out, static_cast<int>(n), static_cast<int>(size));
  if (got != size) return Fail(L, "lz4.decompress_block: corrupt block");
  luaL_pushresultsize(&b, static_cast<size_t>(got));
  return 1;
}

}  // namespace

extern "C" int luaopen_lz4(lua_State* L) {
  const luaL_Reg funcs[] = {{"compress", Compress},
                            {"decompress", Decompress},
                            {"compress_block", CompressBlock},
                            {"decompress_block", DecompressBlock},
                            {nullptr, nullptr}};
  luaL_newlib(L, funcs);
  lua_pushstring(L, LZ4_versionString());
  lua_setfield(L, -2, "version");
  return 1;
}
