/*
 * Runs short Lua snippets against the native modules and compares the first result, as text, with
 * an expected string. A State opens the standard libraries and then the extension ones, and its
 * Eval turns load and run failures alike into text starting with "error: ", so a Lua error shows
 * up as a mismatch with the module's name. The opener test goes through the C++ lookup functions
 * instead and watches the Lua stack itself.
 */
#include "engine/lua/native_modules.h"

#include "engine/lua/lua_runtime.h"

#include <gtest/gtest.h>

#include <string>

namespace engine::lua {
namespace {

// Owns its lua_State and closes it at scope exit. Pass it by reference: a copy would close the
// same pointer a second time.
struct State {
  State() : L(NewState()) {
    luaL_openlibs(L);
    luaS_openextlibs(L);
  }
  ~State() { CloseState(L); }
  // Runs code; returns its first result as a string, or "error: ...".
  std::string Eval(const std::string& code) {
    // A failed load skips the call, and either failure leaves one message on the stack. Asking for
    // exactly one result drops extras and turns none into nil.
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      std::string e = std::string("error: ") + lua_tostring(L, -1);
      lua_pop(L, 1);
      return e;
    }
    // luaL_tolstring pushes the text above the original value, so two slots are popped, after the
    // text has been copied out.
    std::string r = luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 2);
    return r;
  }
  lua_State* L;
};

TEST(NativeModules, EachOpensAndDoesOneRealThing) {
  // Expected values pin down real work. The three utf8 code points take 1 + 2 + 3 = 6 bytes yet
  // count as 3 characters. The enet loop waits at most 200 rounds of two 5 ms services, about 2
  // seconds, and its final false comes from sending on a peer whose host is already destroyed.
  struct Case {
    const char* module;
    const char* code;
    const char* expected;
  } cases[] = {
      {"lpeg", "local lpeg = require('lpeg') local p = lpeg.C(lpeg.R('09')^1) * '-' * lpeg.C(lpeg.R('az')^1)"
               " local a, b = p:match('123-abc') return a .. '|' .. b", "123|abc"},
      {"lz4", "local lz4 = require('lz4') local s = string.rep('hello lz4 ', 1000)"
              " local c = lz4.compress(s) assert(#c < #s)"
              " local b = lz4.compress_block(s)"
              " return tostring(lz4.decompress(c) == s and lz4.decompress_block(b, #s) == s)", "true"},
      {"aes.core", "local aes = require('aes.core')"
                   " local function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end"
                   " local function bin(h) return (h:gsub('..', function(x) return string.char(tonumber(x, 16)) end)) end"
                   " local key, iv = bin('2b7e151628aed2a6abf7158809cf4f3c'), bin('000102030405060708090a0b0c0d0e0f')"
                   " local pt = bin('6bc1bee22e409f96e93d7e117393172a')"
                   " local cbc = aes.encrypt(key, pt, iv, 'cbc', 'none')"
                   " local ecb = aes.encrypt(key, pt, nil, 'ecb', 'none')"
                   " assert(aes.decrypt(key, aes.encrypt(key, 'any text', iv), iv) == 'any text')"
                   " return hex(cbc) .. ' ' .. hex(ecb) .. ' ' .. tostring(aes.decrypt(key, cbc, iv, 'cbc', 'none') == pt)",
       "7649abac8119b246cee98e9b12e9197d 3ad77bb40d7a3660a89ecaf32466ef97 true"},
      {"utf8", "return utf8.len(require('utf8').char(72, 228, 8364))", "3"},
      {"socket.core", "local socket = require('socket.core') local s = assert(socket.tcp())"
                      " assert(s:bind('127.0.0.1', 0)) assert(s:listen(1)) local ip, port = s:getsockname()"
                      " s:close() return ip .. ' ' .. tostring(tonumber(port) > 0) .. ' ' .. tostring(s:getfd() == -1)",
       "127.0.0.1 true true"},
      {"mime.core", "return (require('mime.core').b64('hello'))", "aGVsbG8="},
      {"enet", "local enet = require('enet') local server = assert(enet.host_create('127.0.0.1:0'))"
               " local client = assert(enet.host_create()) local peer = client:connect(server:get_socket_address())"
               " local got for i = 1, 200 do"
               "   local ev = client:service(5) if ev and ev.type == 'connect' then peer:send('ping') end"
               "   ev = server:service(5) if ev and ev.type == 'receive' then got = ev.data break end"
               " end client:destroy() server:destroy()"
               " local ok = pcall(peer.send, peer, 'x') return tostring(got) .. ' ' .. tostring(ok)", "ping false"},
      {"sproto.core", "return type(require('sproto.core'))", "table"},
      {"hexmap.c", "return type(require('hexmap.c'))", "table"},
      {"map_manager", "return select(2, require('map_manager').CheckNavData('not navigation data'))",
       "map_manager.CheckNavData: bad navigation data"},
  };
  for (const auto& c : cases) {
    // A fresh state for each row keeps one module's globals and loaded packages from helping or
    // breaking the next.
    State s;
    EXPECT_EQ(s.Eval(c.code), c.expected) << c.module;
  }
}

TEST(NativeModules, OpenersAreFoundByName) {
  State s;
  for (const auto& m : NativeModules()) {
    EXPECT_EQ(FindNativeOpener(m.opener_name), m.opener) << m.opener_name;
    EXPECT_EQ(OpenNativeModule(s.L, m.module_name), 1) << m.module_name;
    // Drops what the opener left, so the final stack check also proves that the two failed lookups
    // pushed nothing.
    lua_settop(s.L, 0);
  }
  EXPECT_EQ(FindNativeOpener("luaopen_nothing"), nullptr);
  EXPECT_EQ(OpenNativeModule(s.L, "no.such"), 0);
  EXPECT_EQ(OpenNativeModule(s.L, ""), 0);
  EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(NativeModules, BadInputIsRefusedCleanly) {
  State s;
  EXPECT_EQ(s.Eval("return tostring((require('lz4').decompress('not a frame')))"), "nil");
  EXPECT_EQ(s.Eval("return tostring(require('lz4').decompress_block('\\255\\255', 10))"), "nil");
  // Eval keeps only the first result, so a nil followed by this message would not pass: the text
  // has to be raised as an error.
  EXPECT_NE(s.Eval("return require('aes.core').encrypt('short', 'x')").find("key must be 16, 24 or 32 bytes"),
            std::string::npos);
  // Key and text are 16 bytes each, a permitted key size and one whole AES block, so neither
  // length is what gets refused.
  EXPECT_EQ(s.Eval("local aes = require('aes.core') local k = string.rep('k', 16)"
                   " return tostring(aes.decrypt(k, string.rep('z', 16)))"), "nil");
  EXPECT_NE(s.Eval("return require('enet').host_create('nonsense')").find("nil"), std::string::npos);
}

}  // namespace
}  // namespace engine::lua
