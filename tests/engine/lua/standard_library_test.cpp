// The standard library as scripts get it: what is left out, text-only loading, os.exit through the
// application's quit, and paths with a NUL byte refused.
#include "engine/lua/standard_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/string_patterns.h"
#include "tests/engine/lua/lua_eval.h"

namespace engine::lua {
namespace {

namespace fs = std::filesystem;

class StandardLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = NewState();
    OpenStandardLibraries(L);
    dir = fs::temp_directory_path() / ("stdlib_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    lua_pushstring(L, dir.string().c_str());
    lua_setglobal(L, "DIR");
  }
  void TearDown() override {
    CloseState(L);
    fs::remove_all(dir);
  }
  std::string Eval(const std::string& code) { return lua_test::Eval(L, code); }
  lua_State* L = nullptr;
  fs::path dir;
};

TEST_F(StandardLibraryTest, ProgramsAndNativeCodeAreOutOfReachTheRestStays) {
  struct Case {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"os.execute", "nil"},
      {"io.popen", "nil"},
      {"package.loadlib", "nil"},
      // preload and the Lua-file searcher; the two C searchers are gone
      {"#package.searchers", "2"},
      {"type(os.time) .. type(os.clock) .. type(os.date) .. type(os.getenv) .. type(os.remove) .. "
       "type(os.rename) .. type(os.tmpname) .. type(os.exit)",
       "functionfunctionfunctionfunctionfunctionfunctionfunctionfunction"},
      {"type(io.open) .. type(io.lines) .. type(io.read) .. type(io.write)", "functionfunctionfunctionfunction"},
      {"os.date('!%Y-%m-%d', 86400)", "1970-01-02"},
      {"os.time({year = 1970, month = 1, day = 2, hour = 0}) - os.time({year = 1970, month = 1, day = 1, hour = 0})",
       "86400"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(std::string("return ") + c.expr), c.expected) << c.expr;

  // io still reads and writes files; os.rename and os.remove still work on them.
  EXPECT_EQ(Eval("local p = DIR .. '/a.txt' local f = assert(io.open(p, 'w')) f:write('line 1\\nline 2\\n') f:close() "
                 "assert(os.rename(p, DIR .. '/b.txt')) local out = {} "
                 "for l in io.lines(DIR .. '/b.txt') do out[#out + 1] = l end "
                 "assert(os.remove(DIR .. '/b.txt')) return table.concat(out, '|') .. ' ' .. tostring(io.open(p) == nil)"),
            "line 1|line 2 true");
}

TEST_F(StandardLibraryTest, RequireStillFindsLuaFilesOnThePathAsText) {
  std::ofstream(dir / "mod_text.lua") << "return 'from text'";
  EXPECT_EQ(Eval("package.path = DIR .. '/?.lua' return require('mod_text')"), "from text");
  // The same module as a binary dump is refused with the loader's reason.
  std::ofstream(dir / "mod_bin.lua", std::ios::binary) << Eval("return string.dump(function() return 1 end)");
  const std::string bin = Eval("package.path = DIR .. '/?.lua' return require('mod_bin')");
  EXPECT_NE(bin.find("error loading module 'mod_bin'"), std::string::npos) << bin;
  EXPECT_NE(bin.find("attempt to load a binary chunk (mode is 't')"), std::string::npos) << bin;
  const std::string none = Eval("package.path = DIR .. '/?.lua' return require('no_such_mod')");
  EXPECT_NE(none.find("no file '" + (dir / "no_such_mod.lua").string() + "'"), std::string::npos) << none;
}

TEST_F(StandardLibraryTest, BinaryChunksAreRefusedEverywhereAScriptLoadsCode) {
  ASSERT_EQ(Eval("DUMP = string.dump(function(a) local t = {} for i = 1, 10 do t[i] = a .. i end return t end) "
                 "return #DUMP > 82"),
            "true");
  {
    std::ofstream(dir / "chunk.bin", std::ios::binary) << Eval("return DUMP");
  }
  const char* const kRefused = "attempt to load a binary chunk (mode is 't')";
  struct Case {
    const char* name;
    const char* code;  // returns the error text
  } cases[] = {
      {"load", "return select(2, load(DUMP))"},
      {"load asking for binary", "return select(2, load(DUMP, 'd', 'b'))"},
      {"load asking for both", "return select(2, load(DUMP, 'd', 'bt', {}))"},
      {"load of a reader function", "local done return select(2, load(function() if not done then done = true "
                                    "return DUMP end end, 'd', 'b'))"},
      {"loadfile", "return select(2, loadfile(DIR .. '/chunk.bin', 'b'))"},
      {"dofile", "return select(2, pcall(dofile, DIR .. '/chunk.bin'))"},
  };
  for (const auto& c : cases) {
    const std::string got = Eval(c.code);
    EXPECT_NE(got.find(kRefused), std::string::npos) << c.name << ": " << got;
  }
  // A dump with one byte changed, which stock Lua runs into a crash: refused, and the state goes on.
  EXPECT_EQ(Eval("local d = DUMP local bad = d:sub(1, 81) .. string.char((d:byte(82) + 0x55) % 256) .. d:sub(83) "
                 "local f, err = load(bad, 'bad', 'b') local ok, e = pcall(f, 'x') return tostring(f) .. ' ' .. err"),
            std::string("nil ") + kRefused);
  // Text loads as before, with env given, absent or an explicit nil.
  EXPECT_EQ(Eval("return load('return x', 'c', 't', {x = 5})()"), "5");
  EXPECT_EQ(Eval("x = 6 return load('return x')()"), "6");
  EXPECT_NE(Eval("return select(2, pcall(load('return x', 'c', 't', nil)))").find("upvalue '_ENV'"), std::string::npos);
  EXPECT_EQ(Eval("local parts = {'return ', '4', '2'} local i = 0 return load(function() i = i + 1 return parts[i] end)()"),
            "42");
  std::ofstream(dir / "chunk.lua") << "return 'text', ...";
  EXPECT_EQ(Eval("return select('#', dofile(DIR .. '/chunk.lua')) .. loadfile(DIR .. '/chunk.lua')('a')"), "1text");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(StandardLibraryTest, OsExitAsksTheApplicationToQuitWithItsStatus) {
  struct Case {
    const char* call;
    int status;
  } cases[] = {{"os.exit()", 0}, {"os.exit(true)", 0}, {"os.exit(false)", 1}, {"os.exit(7)", 7}, {"os.exit(0, true)", 0}};
  for (const auto& c : cases) {
    FrameLoop loop;  // a fresh engine: nothing asked to quit, exit status 0
    loop.Step(0.02f);
    Application::Quit(99);  // a status the call must replace
    // The process goes on: the call returns, and the quit happens at the end of the frame.
    EXPECT_EQ(Eval(std::string(c.call) + " return 'returned'"), "returned") << c.call;
    EXPECT_FALSE(loop.hasQuit()) << c.call;
    loop.Step(0.02f);
    EXPECT_TRUE(loop.hasQuit()) << c.call;
    EXPECT_EQ(Application::exitCode(), c.status) << c.call;
  }
  EXPECT_NE(Eval("return select(2, pcall(os.exit, 'x'))").find("bad argument #1"), std::string::npos);
}

TEST_F(StandardLibraryTest, PathsWithANulByteAreRefused) {
  std::ofstream(dir / "real") << "secret";
  // Each path names a file that exists up to its NUL byte, so a cut path would be found.
  struct Case {
    const char* name;
    const char* code;      // returns what the call gave, as text
    const char* expected;  // "" = an error containing kNulInPath
  } cases[] = {
      {"io.open", "local f, e, n = io.open(DIR .. '/real\\0junk') return tostring(f) .. '|' .. e .. '|' .. n", nullptr},
      {"io.lines", "return select(2, pcall(io.lines, DIR .. '/real\\0junk'))", ""},
      {"io.input", "return select(2, pcall(io.input, DIR .. '/real\\0junk'))", ""},
      {"io.output", "return select(2, pcall(io.output, DIR .. '/real\\0junk'))", ""},
      {"os.remove", "local ok, e, n = os.remove(DIR .. '/real\\0junk') return tostring(ok) .. '|' .. e .. '|' .. n", nullptr},
      {"os.rename source", "local ok, e = os.rename(DIR .. '/real\\0junk', DIR .. '/moved') return tostring(ok) .. '|' .. e",
       nullptr},
      {"os.rename target", "local ok, e = os.rename(DIR .. '/real', DIR .. '/moved\\0junk') return tostring(ok) .. '|' .. e",
       nullptr},
      {"loadfile", "local f, e = loadfile(DIR .. '/real\\0junk') return tostring(f) .. '|' .. e", nullptr},
      {"dofile", "return select(2, pcall(dofile, DIR .. '/real\\0junk'))", ""},
      {"require", "package.path = DIR .. '/?' return select(2, pcall(require, 'real\\0junk'))", ""},
  };
  for (const auto& c : cases) {
    const std::string got = Eval(c.code);
    EXPECT_NE(got.find(kNulInPath), std::string::npos) << c.name << ": " << got;
    if (c.expected == nullptr) {
      EXPECT_EQ(got.rfind("nil|", 0), 0u) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got.find("error:"), std::string::npos) << c.name << ": " << got;
    }
  }
  // Nothing was touched, and io.output still writes where it did.
  EXPECT_TRUE(fs::exists(dir / "real"));
  EXPECT_FALSE(fs::exists(dir / "moved"));
  EXPECT_EQ(Eval("return io.open(DIR .. '/real'):read('a')"), "secret");
  EXPECT_EQ(Eval("return io.output() == io.stdout"), "true");
}

}  // namespace
}  // namespace engine::lua
