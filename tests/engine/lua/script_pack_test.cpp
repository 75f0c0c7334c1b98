/*
 * Packs Lua source, loads it back and checks both the result and the errors for damaged input.
 * Pack produces the bytes through the C interface, and LoadAndRun feeds packed, plain or broken
 * bytes to the same loader, returning a result or an "error: " text. The damage tests start from a
 * valid pack and change one thing, so each message can be tied to one cause.
 */
#include "engine/lua/script_pack.h"

#include "engine/lua/lua_runtime.h"

#include <gtest/gtest.h>

#include <string>

namespace engine::lua {
namespace {

struct State {
  State() : L(NewState()) { luaL_openlibs(L); }
  ~State() { CloseState(L); }
  lua_State* L;
};

std::string Pack(const std::string& source) {
  char* out = nullptr;
  size_t n = 0;
  // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_EQ(luaLS_pack(source.data(), source.size(), &out, &n), 0);
  // The explicit length keeps any zero bytes in the pack. The copy must come before luaLS_free
  // releases the buffer.
  std::string packed(out, n);
  luaLS_free(out);
  return packed;
}

// Loads and runs; returns the chunk's first result as text, or "error: <message>".
std::string LoadAndRun(lua_State* L, const std::string& bytes) {
  if (luaLS_loadbuffer(L, bytes.data(), bytes.size(), "@test.lua") != LUA_OK ||
      lua_pcall(L, 0, 1, 0) != LUA_OK) {
    std::string e = std::string("error: ") + lua_tostring(L, -1);
    lua_pop(L, 1);
    return e;
  }
  // lua_tostring gives null for anything but strings and numbers, so an empty script, padded to
  // one nil by lua_pcall, reads as "nil".
  std::string r = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
  lua_pop(L, 1);
  return r;
}

TEST(ScriptPack, RoundTripLoadsTheSameScript) {
  State s;
  const std::string source = "local t = {} for i = 1, 3 do t[i] = i * 2 end return table.concat(t, ',')";
  const std::string packed = Pack(source);
  EXPECT_TRUE(IsPackedScript(packed));
  EXPECT_EQ(LoadAndRun(s.L, packed), "2,4,6");
  EXPECT_EQ(LoadAndRun(s.L, source), "2,4,6") << "plain source loads too";
  EXPECT_EQ(LoadAndRun(s.L, Pack("")), "nil") << "an empty script packs and loads";
  std::string error;
  EXPECT_EQ(UnpackScript(packed, &error), source);
}

// Editors may save a UTF-8 byte-order mark: it is dropped before packing, and by the loader for plain text.
TEST(ScriptPack, ByteOrderMarkIsDroppedBeforePackingAndLoading) {
  State s;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string packed = Pack(bom + "return 'marked'");
  std::string error;
  EXPECT_EQ(UnpackScript(packed, &error), "return 'marked'");
  EXPECT_EQ(LoadAndRun(s.L, packed), "marked");
  EXPECT_EQ(LoadAndRun(s.L, bom + "return 'plain'"), "plain");
  EXPECT_EQ(UnpackScript(Pack(bom), &error), "");
  // Only a leading mark: one inside the text is the script's own.
  EXPECT_NE(LoadAndRun(s.L, "return 1 " + bom).find("error: "), std::string::npos);
  // The binary signature is still recognised behind a mark, so a mark cannot carry a precompiled
  // chunk through the packer.
  EXPECT_FALSE(PackScript(bom + "\x1bLua"));
}

TEST(ScriptPack, BadInputGivesAClearError) {
  State s;
  const std::string packed = Pack("return 42");
  std::string flipped = packed;
  // XOR always changes the byte, whatever it held, so the checksum has a real difference to find.
  flipped[flipped.size() - 1] ^= 0x20;
  std::string big_length = packed;
  big_length[11] = '\x7f';
  std::string wrong_version = packed;
  wrong_version[4] = 9;
  // A precompiled chunk of the same script.
  luaL_loadstring(s.L, "return 42");
  std::string binary;
  // lua_dump may call the writer several times, so pieces are appended; returning 0 lets it go on.
  // It leaves the function on the stack, hence the pop afterwards.
  lua_dump(s.L, [](lua_State*, const void* p, size_t n, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 0;
  }, &binary, 0);
  lua_pop(s.L, 1);
  // The 10-byte row ends inside the header, before the length byte at index 11. The syntax error
  // row packs without complaint and fails only when the loader compiles it.
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"corrupted payload", flipped, "bad checksum"},
      {"truncated", packed.substr(0, packed.size() - 2), "truncated"},
      {"header only", packed.substr(0, 10), "truncated"},
      {"hostile text length", big_length, "too large"},
      {"unknown version", wrong_version, "unknown version"},
      {"binary chunk", binary, "binary chunk"},
      {"syntax error", Pack("return +"), "unexpected symbol"},
  };
  for (const auto& c : cases) {
    const std::string r = LoadAndRun(s.L, c.bytes);
    EXPECT_NE(r.find("error: "), std::string::npos) << c.name << ": " << r;
    EXPECT_NE(r.find(c.message), std::string::npos) << c.name << ": " << r;
    // LoadAndRun pops one message, so anything extra the loader left behind would show here.
    EXPECT_EQ(lua_gettop(s.L), 0) << c.name;
  }
}

TEST(ScriptPack, PackerRefusesBinaryChunks) {
  // Starts from a junk pointer and a nonzero size, so the checks below prove that a refusal resets
  // both outputs.
  char* out = reinterpret_cast<char*>(1);
  size_t n = 5;
  const std::string binary = std::string(LUA_SIGNATURE) + "rest";
  EXPECT_NE(luaLS_pack(binary.data(), binary.size(), &out, &n), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace engine::lua
