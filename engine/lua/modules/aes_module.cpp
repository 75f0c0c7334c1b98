// aes.core: AES over OpenSSL.
//   aes.encrypt(key, data [, iv [, mode [, padding]]]) -> ciphertext
//   aes.decrypt(key, data [, iv [, mode [, padding]]]) -> plaintext, or nil and a message
// key: 16, 24 or 32 bytes (AES-128/192/256). mode: "cbc" (needs a 16-byte iv) or "ecb"; without a
// mode it is "cbc" when an iv is given, else "ecb". padding: "pkcs7" (default) or "none" (the data
// must then be a multiple of 16 bytes). A wrong key, iv, mode or padding name is an argument error.
#include "engine/lua/native_modules.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

struct Request {
  const EVP_CIPHER* cipher = nullptr;
  const unsigned char* key = nullptr;
  const unsigned char* iv = nullptr;
  const unsigned char* data = nullptr;
  size_t size = 0;
  bool pad = true;
};

Request ReadArgs(lua_State* L) {
  Request r;
  size_t key_size = 0;
  r.key = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 1, &key_size));
  r.data = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 2, &r.size));
  size_t iv_size = 0;
  r.iv = reinterpret_cast<const unsigned char*>(luaL_optlstring(L, 3, nullptr, &iv_size));
  const char* mode = luaL_optstring(L, 4, r.iv != nullptr ? "cbc" : "ecb");
  const char* padding = luaL_optstring(L, 5, "pkcs7");
  const bool cbc = std::strcmp(mode, "cbc") == 0;
  luaL_argcheck(L, cbc || std::strcmp(mode, "ecb") == 0, 4, "mode must be \"cbc\" or \"ecb\"");
  luaL_argcheck(L, std::strcmp(padding, "pkcs7") == 0 || std::strcmp(padding, "none") == 0, 5,
                "padding must be \"pkcs7\" or \"none\"");
  r.pad = std::strcmp(padding, "pkcs7") == 0;
  luaL_argcheck(L, !cbc || (r.iv != nullptr && iv_size == 16), 3, "cbc needs a 16-byte iv");
  switch (key_size) {
    case 16: r.cipher = cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb(); break;
    case 24: r.cipher = cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb(); break;
    case 32: r.cipher = cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb(); break;
    default: luaL_argerror(L, 1, "key must be 16, 24 or 32 bytes");
  }
  if (!cbc) r.iv = nullptr;
  return r;
}

// The cipher work touches no Lua API that can raise, so the context is always freed.
int Run(lua_State* L, bool encrypt) {
  const Request r = ReadArgs(L);
  if (!r.pad && r.size % 16 != 0) {
    lua_pushnil(L);
    lua_pushstring(L, "aes: data is not a multiple of 16 bytes and padding is \"none\"");
    return 2;
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  luaL_Buffer b;
  unsigned char* out = reinterpret_cast<unsigned char*>(luaL_buffinitsize(L, &b, r.size + 32));
  int n1 = 0;
  int n2 = 0;
  bool ok = EVP_CipherInit_ex(ctx, r.cipher, nullptr, r.key, r.iv, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, r.pad ? 1 : 0) == 1 &&
            EVP_CipherUpdate(ctx, out, &n1, r.data, static_cast<int>(r.size)) == 1 &&
            EVP_CipherFinal_ex(ctx, out + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) {
    lua_pushnil(L);
    lua_pushstring(L, encrypt ? "aes.encrypt: failed" : "aes.decrypt: bad data or padding");
    return 2;
  }
  luaL_pushresultsize(&b, static_cast<size_t>(n1 + n2));
  return 1;
}

int Encrypt(lua_State* L) { return Run(L, true); }
int Decrypt(lua_State* L) { return Run(L, false); }

}  // namespace

extern "C" int luaopen_aes_core(lua_State* L) {
  const luaL_Reg funcs[] = {{"encrypt", Encrypt}, {"decrypt", Decrypt}, {nullptr, nullptr}};
  luaL_newlib(L, funcs);
  return 1;
}
