// The standard library as scripts get it: what is left out, text-only loading, the library's own
// functions out of reach, os.exit through the application's quit, file access kept to the game's
// folders, paths with a NUL byte refused, and the C loops that would not end.
#include "engine/lua/standard_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    // Inside the bare state's own temporary folder, the one folder it may use.
    dir = fs::path(BareTemporaryFolder()) / "stdlib_test";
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

// As Lua's own dofile, the text-only one lets a chunk run inside a coroutine yield.
TEST_F(StandardLibraryTest, DofileOfAChunkThatYieldsResumes) {
  std::ofstream(dir / "wait.lua") << "local v = coroutine.yield('waiting') return v * 2, 'done'";
  EXPECT_EQ(Eval("local co = coroutine.wrap(function() return dofile(DIR .. '/wait.lua') end) "
                 "local first = co() local a, b = co(21) return first .. ' ' .. a .. ' ' .. b"),
            "waiting 42 done");
}

TEST_F(StandardLibraryTest, OsExitAsksTheApplicationToQuitWithItsStatus) {
  struct Case {
    const char* call;
    int status;
  } cases[] = {{"os.exit()", 0},          {"os.exit(true)", 0}, {"os.exit(false)", 1},   {"os.exit(7)", 7},
               {"os.exit(0, true)", 0},   {"os.exit(255)", 255},
               // The system keeps only the low byte of a status: these would end as 0, 0 and 255.
               {"os.exit(256)", 1},       {"os.exit(2^40)", 1}, {"os.exit(-1)", 1},      {"os.exit(-256)", 1},
               {"os.exit(math.maxinteger)", 1},
               // A number with no integer form quits with 1 as well, instead of raising every frame.
               {"os.exit(2.5)", 1},       {"os.exit(0/0)", 1},  {"os.exit(math.huge)", 1}, {"os.exit(2^70)", 1},
               {"os.exit('2.5')", 1},     {"os.exit(7.0)", 7},  {"os.exit('7')", 7}};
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

// Every C function a script can name (the globals and the libraries' tables) shows no upvalues to the
// debug library, so neither the library's own load and io.open nor any C closure's state can be read
// or replaced; a Lua function's upvalues still can.
TEST_F(StandardLibraryTest, TheLibrarysOwnFunctionsAreOutOfTheScriptsReach) {
  EXPECT_EQ(Eval(R"(
    local seen, found, count = {}, {}, 0
    local function walk(t)
      for k, v in pairs(t) do
        if type(v) == 'function' and not seen[v] then
          seen[v] = true
          if debug.getinfo(v, 'S').what == 'C' then
            count = count + 1
            for i = 1, 3 do
              if debug.getupvalue(v, i) ~= nil or debug.upvalueid(v, i) ~= nil then
                found[#found + 1] = tostring(k) .. ' #' .. i
              end
              if select('#', debug.setupvalue(v, i, 'x')) ~= 0 then found[#found + 1] = 'set ' .. tostring(k) end
            end
          end
        elseif type(v) == 'table' and not seen[v] then
          seen[v] = true
          walk(v)
        end
      end
    end
    walk(_G)
    walk(package.loaded)
    local up = 1
    local function lua_fn() return up end
    local name, value = debug.getupvalue(lua_fn, 1)
    debug.setupvalue(lua_fn, 1, 2)
    return (count > 100 and 'many' or tostring(count)) .. ' [' .. table.concat(found, ',') .. '] ' ..
           name .. '=' .. value .. ' ' .. lua_fn()
  )"),
            "many [] up=1 2");
}

// The damaged dump of a script cannot be loaded through any function a load or a hook can reach: the
// wrappers call the library's functions on their own frame, so a call hook or a reader sees only what
// the script could name anyway.
TEST_F(StandardLibraryTest, NoRouteLoadsADamagedDump) {
  ASSERT_EQ(Eval("local d = string.dump(function(a) local t = {} for i = 1, 10 do t[i] = a .. i end return t end) "
                 "BAD = d:sub(1, 81) .. string.char((d:byte(82) + 0x55) % 256) .. d:sub(83) return #BAD > 82"),
            "true");
  std::ofstream(dir / "bad.lua", std::ios::binary) << Eval("return BAD");
  // Every function that runs while load, loadfile, dofile and require work, seen by a call hook.
  EXPECT_EQ(Eval(R"(
    local known = {}
    local function note(t) for _, v in pairs(t) do if type(v) == 'function' then known[v] = true end end end
    for _, t in ipairs({_G, string, table, io, os, debug, package, math, coroutine, utf8, package.searchers}) do
      note(t)
    end
    local strangers = 0
    local function hook()
      local f = debug.getinfo(2, 'f').func
      if f ~= nil and debug.getinfo(f, 'S').what == 'C' and not known[f] then strangers = strangers + 1 end
    end
    local sent = false
    local function reader() if not sent then sent = true return BAD end end
    package.path = DIR .. '/?.lua'
    debug.sethook(hook, 'c')
    local r = {load(BAD, 'b', 'b'), load(reader, 'r', 'bt'), loadfile(DIR .. '/bad.lua', 'b'),
               pcall(dofile, DIR .. '/bad.lua'), pcall(require, 'bad')}
    debug.sethook()
    local out = {}
    for _, v in ipairs(r) do if type(v) == 'function' then out[#out + 1] = 'LOADED' end end
    return strangers .. ' ' .. #out
  )"),
            "0 0");
}

// Scripts' file access: the data folder to read and write, the game folder to read, nothing else; judged
// after links and ".." are resolved.
class ScriptFoldersTest : public StandardLibraryTest {
 protected:
  void SetUp() override {
    StandardLibraryTest::SetUp();
    fs::create_directories(dir / "data" / "sub");
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "game" / "config.txt") << "from the game";
    std::ofstream(dir / "game" / "mod.lua") << "return 'game module'";
    std::ofstream(dir / "outside" / "secret.txt") << "secret";
    std::ofstream(dir / "outside" / "mod.lua") << "return 'outside module'";
    fs::create_directory_symlink(dir / "outside", dir / "data" / "out_dir");
    fs::create_symlink(dir / "outside" / "secret.txt", dir / "data" / "out_file");
    fs::create_symlink(dir / "outside" / "planted.txt", dir / "data" / "dangling");
    folders_ = {{(dir / "data").string()}, {(dir / "game").string()}};
    SetScriptFoldersSource([] { return folders_; });
  }
  void TearDown() override {
    SetScriptFoldersSource(nullptr);
    StandardLibraryTest::TearDown();
  }
  static inline ScriptFolders folders_;
};

TEST_F(ScriptFoldersTest, FileAccessStaysInTheGamesFolders) {
  const std::string out = std::string(" ") + kOutsideFolders;
  const std::string ro = std::string(" ") + kReadOnlyFolder;
  const std::string d = dir.string();
  struct Case {
    const char* name;
    std::string code;      // returns what the call gave, as text
    std::string expected;  // exactly
  } cases[] = {
      {"write and read in the data folder",
       "local f = assert(io.open(DIR .. '/data/sub/a.txt', 'w')) f:write('kept') f:close() "
       "return io.open(DIR .. '/data/sub/../sub/./a.txt'):read('a')",
       "kept"},
      {"a missing folder in the data folder fails as the system says",
       "return select(2, io.open(DIR .. '/data/none/a.txt', 'w'))", d + "/data/none/a.txt: No such file or directory"},
      {"read the game folder", "return io.open(DIR .. '/game/config.txt'):read('a')", "from the game"},
      {"the process's memory", "local f, e, n = io.open('/proc/self/mem', 'r+b') return tostring(f) .. '|' .. e .. '|' .. n",
       "nil|io.open: /proc/self/mem" + out + "|" + std::to_string(EACCES)},
      {"read outside", "return select(2, io.open(DIR .. '/outside/secret.txt'))",
       "io.open: " + d + "/outside/secret.txt" + out},
      {"write outside", "return select(2, io.open(DIR .. '/outside/new.txt', 'w'))", "io.open: " + d + "/outside/new.txt" + out},
      {"up and out of the data folder", "return select(2, io.open(DIR .. '/data/sub/../../outside/new.txt', 'a'))",
       "io.open: " + d + "/data/sub/../../outside/new.txt" + out},
      {"through a missing folder and up", "return select(2, io.open(DIR .. '/data/none/../../outside/new.txt', 'w'))",
       "io.open: " + d + "/data/none/../../outside/new.txt" + out},
      {"a linked folder pointing out", "return select(2, io.open(DIR .. '/data/out_dir/new.txt', 'w'))",
       "io.open: " + d + "/data/out_dir/new.txt" + out},
      {"a linked file pointing out", "return select(2, io.open(DIR .. '/data/out_file'))", "io.open: " + d + "/data/out_file" + out},
      {"a link pointing nowhere", "return select(2, io.open(DIR .. '/data/dangling', 'w'))",
       "io.open: " + d + "/data/dangling" + out},
      {"relative to the current directory", "return select(2, io.open('stray.txt', 'w'))", "io.open: stray.txt" + out},
      {"write the game folder", "return select(2, io.open(DIR .. '/game/config.txt', 'r+'))",
       "io.open: " + d + "/game/config.txt" + ro},
      {"io.lines", "return select(2, pcall(io.lines, DIR .. '/outside/secret.txt'))",
       "io.lines: " + d + "/outside/secret.txt" + out},
      {"io.input", "return select(2, pcall(io.input, '/etc/passwd'))", "io.input: /etc/passwd" + out},
      {"io.output", "return select(2, pcall(io.output, DIR .. '/game/new.txt'))", "io.output: " + d + "/game/new.txt" + ro},
      {"os.remove", "return select(2, os.remove(DIR .. '/outside/secret.txt'))", "os.remove: " + d + "/outside/secret.txt" + out},
      {"os.remove in the game folder", "return select(2, os.remove(DIR .. '/game/config.txt'))",
       "os.remove: " + d + "/game/config.txt" + ro},
      {"os.rename out", "return select(2, os.rename(DIR .. '/game/config.txt', DIR .. '/data/moved'))",
       "os.rename: " + d + "/game/config.txt" + ro},
      {"os.rename in", "return select(2, os.rename(DIR .. '/outside/secret.txt', DIR .. '/data/moved'))",
       "os.rename: " + d + "/outside/secret.txt" + out},
      {"loadfile", "return select(2, loadfile(DIR .. '/outside/mod.lua'))", "loadfile: " + d + "/outside/mod.lua" + out},
      {"dofile", "return select(2, pcall(dofile, DIR .. '/outside/mod.lua'))", "dofile: " + d + "/outside/mod.lua" + out},
      {"require from the game folder", "package.path = DIR .. '/game/?.lua' return require('mod')", "game module"},
      // package.searchpath counts a file it may not judge as absent: nothing tells what lies outside
      {"require from outside",
       "package.path = DIR .. '/outside/?.lua' package.loaded.mod = nil return select(2, pcall(require, 'mod'))",
       "module 'mod' not found:\n\tno field package.preload['mod']\n\tno file '" + d + "/outside/mod.lua'"},
      {"package.searchpath outside and inside",
       "return table.concat({tostring(package.searchpath('secret', DIR .. '/outside/?.txt'))}, '|') .. '|' .. "
       "package.searchpath('config', DIR .. '/outside/?.txt;' .. DIR .. '/game/?.txt')",
       "nil|" + d + "/game/config.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.code), c.expected) << c.name;
  // Nothing outside was made or changed, and the game folder is as it was.
  EXPECT_FALSE(fs::exists(dir / "outside" / "new.txt"));
  EXPECT_FALSE(fs::exists(dir / "outside" / "planted.txt"));
  EXPECT_FALSE(fs::exists("stray.txt"));
  EXPECT_FALSE(fs::exists(dir / "game" / "new.txt"));
  EXPECT_FALSE(fs::exists(dir / "data" / "moved"));
  EXPECT_TRUE(fs::exists(dir / "outside" / "secret.txt"));
  EXPECT_EQ(Eval("return io.open(DIR .. '/game/config.txt'):read('a')"), "from the game");
  EXPECT_EQ(Eval("return io.output() == io.stdout and io.input() == io.stdin"), "true");
}

TEST_F(ScriptFoldersTest, TheRuleJudgesPathsForEveryCaller) {
  const std::string d = dir.string();
  struct Case {
    std::string path;
    FileAccess access;
    std::string expected;
  } cases[] = {
      {d + "/data", FileAccess::kWrite, ""},
      {d + "/data/", FileAccess::kWrite, ""},
      {d + "/data/sub//x/y/z", FileAccess::kWrite, ""},
      {d + "/dataX/y", FileAccess::kWrite, d + "/dataX/y " + kOutsideFolders},
      {d + "/game/../data/a", FileAccess::kWrite, ""},
      {d + "/game/config.txt", FileAccess::kRead, ""},
      {d + "/game/config.txt", FileAccess::kWrite, d + "/game/config.txt " + kReadOnlyFolder},
      {d + "/data/out_dir/secret.txt", FileAccess::kRead, d + "/data/out_dir/secret.txt " + kOutsideFolders},
      {"/", FileAccess::kRead, std::string("/ ") + kOutsideFolders},
      {"", FileAccess::kRead, kEmptyPath},
      {d + "/data/a\0b", FileAccess::kRead, d + "/data/a: " + kNulInPath},
      {d + "/data/" + std::string(5000, 'a'), FileAccess::kWrite, d + "/data/" + std::string(5000, 'a') + ": " + kNameTooLong},
  };
  cases[10].path = d + std::string("/data/a\0b", 9);
  for (const auto& c : cases) EXPECT_EQ(ScriptPathRefusal(c.path, c.access), c.expected) << c.path.substr(0, 200);
}

// A judged path is opened beneath its allowed folder: a folder swapped for a link to the outside after
// the check leads nowhere, for opening, creating and the folder of a removal alike.
TEST_F(ScriptFoldersTest, APathSwappedForALinkAfterItsCheckDoesNotOpen) {
  fs::create_directories(dir / "data" / "swap");
  const WritePath create = WritePath::Judge((dir / "data" / "swap" / "new.txt").string());
  const ReadPath read = ReadPath::Judge((dir / "data" / "swap" / "secret.txt").string());
  const WritePath remove = WritePath::Judge((dir / "data" / "swap" / "secret.txt").string());
  fs::rename(dir / "data" / "swap", dir / "data" / "swap_old");
  fs::create_directory_symlink(dir / "outside", dir / "data" / "swap");
  errno = 0;
  EXPECT_EQ(create.Open(O_WRONLY | O_CREAT, 0644), -1);
  EXPECT_TRUE(errno == ELOOP || errno == EXDEV) << std::strerror(errno);
  EXPECT_EQ(read.Open(O_RDONLY), -1);
  std::string last;
  EXPECT_EQ(remove.OpenParent(&last), -1);
  EXPECT_FALSE(fs::exists(dir / "outside" / "new.txt"));
  EXPECT_TRUE(fs::exists(dir / "outside" / "secret.txt"));
  // Where nothing changed, it opens; a path judged for reading opens for reading only.
  const int fd = WritePath::Judge((dir / "data" / "kept.txt").string()).Open(O_WRONLY | O_CREAT, 0644);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(ReadPath::Judge((dir / "game" / "config.txt").string()).Open(O_WRONLY), -1);
  EXPECT_EQ(errno, EACCES);
  // os.remove and os.rename of a link inside the folder act on the link, not on what it points to.
  std::ofstream(dir / "data" / "sub" / "target.txt") << "kept";
  fs::create_symlink(dir / "data" / "sub" / "target.txt", dir / "data" / "l1");
  fs::create_symlink(dir / "data" / "sub" / "target.txt", dir / "data" / "l2");
  EXPECT_EQ(Eval("return tostring(os.remove(DIR .. '/data/l1')) .. ' ' .. "
                 "tostring(os.rename(DIR .. '/data/l2', DIR .. '/data/sub/l3'))"),
            "true true");
  EXPECT_FALSE(fs::is_symlink(dir / "data" / "l1"));
  EXPECT_TRUE(fs::is_symlink(dir / "data" / "sub" / "l3"));
  EXPECT_EQ(Eval("return io.open(DIR .. '/data/sub/target.txt'):read('a')"), "kept");
}

// A bare state (tests, tools) has a temporary folder of its own and nothing else: not the system's,
// where other programs keep their files. os.tmpname makes its files there.
// A tree's removal keeps the client's own entries without calling that a failure, and tells a file
// the system would not remove from them.
TEST_F(ScriptFoldersTest, ARemovedTreeKeepsTheClientsOwnEntriesAndSaysWhatCouldNotGo) {
  const fs::path tree = dir / "data" / "tree";
  fs::create_directories(tree / "sub");
  std::ofstream(tree / "keep.txt") << "own";
  std::ofstream(tree / "sub" / "x.txt") << "x";
  folders_.own = {{(tree / "keep.txt").string(), false}};
  EXPECT_TRUE(WritePath::Judge(tree.string()).RemoveTree());
  EXPECT_TRUE(fs::exists(tree / "keep.txt"));
  EXPECT_FALSE(fs::exists(tree / "sub"));
  folders_.own.clear();

  const fs::path stuck_tree = dir / "data" / "stuck";
  fs::create_directories(stuck_tree / "sub");
  std::ofstream(stuck_tree / "sub" / "stuck.txt") << "stuck";
  std::ofstream(stuck_tree / "other.txt") << "other";
  // An immutable file: even root cannot remove it.
  const int fd = ::open((stuck_tree / "sub" / "stuck.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags |= FS_IMMUTABLE_FL;
  if (!got || ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "this file system or user cannot make a file immutable: " << std::strerror(errno);
  }
  const bool removed = WritePath::Judge(stuck_tree.string()).RemoveTree();
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_FALSE(removed);
  EXPECT_TRUE(fs::exists(stuck_tree / "sub" / "stuck.txt"));
  EXPECT_FALSE(fs::exists(stuck_tree / "other.txt"));
}

TEST_F(StandardLibraryTest, ABareStateUsesTheTemporaryFolderOnly) {
  const std::string own = BareTemporaryFolder();
  EXPECT_EQ(own.rfind(fs::temp_directory_path().string() + "/lua-" + std::to_string(::getpid()) + "-", 0), 0u) << own;
  EXPECT_EQ(ScriptPathRefusal("/tmp/x.txt", FileAccess::kWrite), std::string("/tmp/x.txt ") + kOutsideFolders);
  EXPECT_EQ(ScriptPathRefusal((dir / "x.txt").string(), FileAccess::kWrite), "");
  EXPECT_EQ(ScriptPathRefusal("/etc/hostname", FileAccess::kRead), std::string("/etc/hostname ") + kOutsideFolders);
  EXPECT_EQ(Eval("local f = os.tmpname() local h = assert(io.open(f, 'w')) h:write('t') h:close() "
                 "local back = io.open(f):read('a') os.remove(f) return back .. ' ' .. f:sub(1, #DIR - #'/stdlib_test')"),
            "t " + own);
}

// The replaced functions that take many arguments or make long lists give what Lua's own give: the
// library itself, in a plain state of its own, is the reference.
TEST_F(StandardLibraryTest, ReplacedFunctionsAnswerAsTheLibrarysOwn) {
  std::ofstream(dir / "f.txt") << "a\nb\nc\n";
  std::ofstream(dir / "s.lua") << "#!/usr/bin/lua\nreturn 1 + 1, debug.getinfo(1, 'l').currentline";
  std::ofstream(dir / "bom.lua") << "\xEF\xBB\xBFreturn 'bom'";
  std::ofstream(dir / "env.lua") << "return x";
  std::ofstream(dir / "bad.lua") << "return +";
  lua_State* plain = luaL_newstate();
  luaL_openlibs(plain);
  lua_pushstring(plain, dir.string().c_str());
  lua_setglobal(plain, "DIR");
  const char* cases[] = {
      // io.lines with Lua's own files.lua count of formats, one past the bound, and far past it.
      "local f = {} for i = 1, 250 do f[i] = 'l' end local it = io.lines(DIR .. '/f.txt', table.unpack(f)) "
      "local r = {it()} return #r .. r[1] .. r[3] .. tostring(r[4])",
      "local f = {} for i = 1, 251 do f[i] = 'l' end return select(2, pcall(io.lines, DIR .. '/f.txt', table.unpack(f)))",
      "local f = {} for i = 1, 5000 do f[i] = 'n' end return select(2, pcall(io.lines, DIR .. '/f.txt', table.unpack(f)))",
      // package.searchpath: empty templates are candidates and listed; marks replaced before the cut.
      "return select(2, package.searchpath('x', ''))",
      "return select(2, package.searchpath('x', ';'))",
      "return select(2, package.searchpath('m.n', DIR .. '/?.lua;;' .. DIR .. '/?/init.lua;'))",
      "return select(2, package.searchpath('a;b', DIR .. '/?.txt'))",
      "return select(2, package.searchpath('a.b', DIR .. '/?', '', '_'))",
      "return package.searchpath('f', DIR .. '/none/?.txt;' .. DIR .. '/?.txt')",
      "return select(2, package.searchpath('a.b', DIR .. '/?.x', '.', '/'))",
      // Separators that overlap themselves: replaced left to right, no match overlapping the last.
      "return select(2, package.searchpath('aaaa', DIR .. '/?', 'aa', 'b'))",
      "return select(2, package.searchpath('aaa', DIR .. '/?', 'aa', 'b'))",
      "return select(2, package.searchpath('abaabab', DIR .. '/?', 'abab', 'X'))",
      "return select(2, package.searchpath('xyxyxz', DIR .. '/?', 'xyxz', '-'))",
      "return select(2, package.searchpath('a.b', DIR .. '/??;?' .. DIR, '.', ''))",
      // loadfile and dofile read the judged file through its descriptor, as luaL_loadfilex reads one.
      "return table.concat({loadfile(DIR .. '/s.lua')()}, ' ')",
      "return dofile(DIR .. '/bom.lua')",
      "return loadfile(DIR .. '/env.lua', 't', {x = 'e'})()",
      "return select(2, loadfile(DIR .. '/none.lua'))",
      "return select(2, loadfile(DIR))",
      "return select(2, loadfile(DIR .. '/bad.lua'))",
      "return select(2, pcall(dofile, DIR .. '/none.lua'))",
      "return select(2, pcall(dofile, DIR .. '/bad.lua'))",
  };
  for (const char* c : cases) {
    EXPECT_EQ(Eval(c), lua_test::Eval(plain, c)) << c;
  }
  lua_close(plain);
  // Without a name they would wait on the standard input.
  EXPECT_EQ(Eval("return select(2, loadfile())"), "loadfile: the standard input is not one of the game's files");
  EXPECT_EQ(Eval("return select(2, pcall(dofile))"), "dofile: the standard input is not one of the game's files");
}

// package.searchpath in time linear in its texts: a name of a million separators, a path of many
// templates and a separator that almost matches everywhere each end at once (through the library's
// strstr loop under the sanitizers, or a plain search, they took hours), with the answer built by hand.
TEST_F(StandardLibraryTest, SearchPathIsLinearInItsTexts) {
  EXPECT_EQ(Eval("local _, msg = package.searchpath(string.rep('x', 1 << 20), '?', 'x', 'y') "
                 "return tostring(msg == \"no file '\" .. string.rep('y', 1 << 20) .. \"'\")"),
            "true");
  EXPECT_EQ(Eval("local _, msg = package.searchpath('n', string.rep(';', 1 << 16)) "
                 "return select(2, msg:gsub(\"no file ''\", ''))"),
            std::to_string((1 << 16) + 1));
  EXPECT_EQ(Eval("local name = string.rep('a', 1 << 20) "
                 "local _, msg = package.searchpath(name, '?', string.rep('a', 1 << 19) .. 'b', '/') "
                 "return tostring(msg == \"no file '\" .. name .. \"'\")"),
            "true");
}

// string.rep with an empty result and table.move over a huge range end at once; the rest is the library's.
TEST_F(StandardLibraryTest, CLoopsOverHugeCountsEndAtOnce) {
  struct Case {
    const char* code;
    const char* expected;  // a leading "~": the error contains the rest
  } cases[] = {
      {"return string.rep('', 2^62)", ""},
      {"return string.rep('', 2^62, '')", ""},
      {"return string.rep('', math.maxinteger, '')", ""},
      {"return string.rep('', 1, 'sep')", ""},
      {"return string.rep('ab', 3, ',')", "ab,ab,ab"},
      {"return string.rep('', 4, 'x')", "xxx"},
      {"return string.rep('x', 0)", ""},
      {"return string.rep('x', -3, 'y')", ""},
      {"return select(2, pcall(string.rep, '', 2^62, 'x'))", "~resulting string too large"},
      {"return select(2, pcall(string.rep, 'x', 2^62))", "~resulting string too large"},
      {"return select(2, pcall(string.rep))", "~bad argument #1 to 'string.rep'"},
      {"return select(2, pcall(table.move, {}, 1, 2^62, 2))",
       "~bad argument #3 to 'table.move' (too many elements to move)"},
      {"return select(2, pcall(table.move, {}, 1, math.maxinteger, 1, {}))", "~too many elements to move"},
      {"return select(2, pcall(table.move, {}, math.mininteger, -1, 1))", "~too many elements to move"},
      {"return select(2, pcall(table.move, {}, 1, 2, math.maxinteger))", "~destination wrap around"},
      {"return table.concat(table.move({1, 2, 3}, 1, 3, 2), ',')", "1,1,2,3"},
      {"return table.concat(table.move({1, 2, 3, 4}, 2, 4, 1), ',')", "2,3,4,4"},
      {"local t = table.move({1, 2, 3}, 1, 3, 3, {9}) return t[1] .. t[3] .. t[5] .. tostring(t[2])",
       "913nil"},
      {"local t = table.move({1, 2, 3}, 1, 3, 2, {}) return tostring(t[1]) .. t[2] .. t[4]", "nil13"},
      {"local t = {} return tostring(table.move(t, 1, 0, 5) == t)", "true"},
      {"return select(2, pcall(table.move, 1, 1, 1, 1))", "~bad argument #1 to 'table.move' (table expected"},
      // Called through its field, the library would name it by the field alone ("to 'move'").
      {"local ok, e = pcall(function() return table.move({}, 1, 2^62, 2) end) return e",
       "~bad argument #3 to 'table.move' (too many elements to move)"},
  };
  for (const auto& c : cases) {
    const std::string got = Eval(c.code);
    if (c.expected[0] == '~') {
      EXPECT_NE(got.find(c.expected + 1), std::string::npos) << c.code << ": " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.code;
    }
  }
  // A move just inside the bound is the library's (over a proxy, so nothing is stored).
  EXPECT_EQ(Eval("local n = 0 local src = setmetatable({}, {__index = function() n = n + 1 return nil end}) "
                 "table.move(src, 1, 1000, 1, {}) return n"),
            "1000");
}

// table.insert, table.remove and table.concat, whose loops look at the break, give the library's
// results and errors: each case runs in a state with the library as Lua has it and in ours.
TEST_F(StandardLibraryTest, TheTableLoopsThatLookAtTheBreakKeepTheLibrarysResults) {
  lua_State* plain = luaL_newstate();
  luaL_openlibs(plain);
  const std::string proxy =
      "local log = {} local p = setmetatable({}, {__len = function() return 3 end, "
      "__index = function(_, k) log[#log + 1] = 'get' .. k return k * 10 end, "
      "__newindex = function(_, k, v) log[#log + 1] = 'set' .. k .. '=' .. tostring(v) end}) ";
  const std::string cases[] = {
      "local t = {1, 2, 3} table.insert(t, 'x') return table.concat(t, ',')",
      "local t = {1, 2, 3} table.insert(t, 1, 'x') return table.concat(t, ',')",
      "local t = {1, 2, 3} table.insert(t, 4, 'x') return table.concat(t, ',')",
      "local t = {} table.insert(t, 1, 'x') return table.concat(t, ',')",
      "return select(2, pcall(table.insert, {1, 2, 3}, 5, 'x'))",
      "return select(2, pcall(table.insert, {1, 2, 3}, 0, 'x'))",
      "return select(2, pcall(table.insert, {1, 2, 3}, 1.5, 'x'))",
      "return select(2, pcall(table.insert, {1}, 1, 2, 3))",
      "return select(2, pcall(table.insert, {}))",
      "return select(2, pcall(table.insert, 1, 2))",
      "return select(2, pcall(table.insert, 'abc', 'x'))",
      "local t = {1, 2, 3} local r = table.remove(t) return r .. #t",
      "local t = {1, 2, 3} local r = table.remove(t, 1) return r .. table.concat(t, ',')",
      "local t = {1, 2, 3} local r = table.remove(t, 2) return r .. table.concat(t, ',') .. #t",
      "local t = {} return tostring(table.remove(t)) .. #t",
      "local t = {} return tostring(table.remove(t, 0))",
      "local t = {1} return tostring(table.remove(t, 2)) .. #t",
      "return select(2, pcall(table.remove, {1, 2}, 5))",
      "return select(2, pcall(table.remove, {1, 2}, -1))",
      "return select(2, pcall(table.remove, nil))",
      "return table.concat({1, 2.5, 'x'}, ', ')",
      "return table.concat({1, 2, 3}, '-', 2, 3)",
      "return table.concat({1, 2, 3}, '-', 3, 2)",
      "return table.concat({1, 2, 3}, '-', 2)",
      "return table.concat({}, 'x')",
      "return table.concat({'a', 'b'}, 'ab\0c')",
      "return select(2, pcall(table.concat, {1, {}, 3}))",
      "return select(2, pcall(table.concat, {1, 2}, ',', 1, 3))",
      "return select(2, pcall(table.concat, {1, 2}, {}))",
      "return select(2, pcall(table.concat, 'abc'))",
      proxy + "table.insert(p, 2, 'v') return table.concat(log, ' ')",
      proxy + "local r = table.remove(p, 1) return r .. ' ' .. table.concat(log, ' ')",
      proxy + "return table.concat(p, '+', 1) .. ' ' .. table.concat(log, ' ')",
      // Through every element of a big proxy, past several looks at the break.
      "local n = 0 local p = setmetatable({}, {__len = function() return 100000 end, __index = function() n "
      "= n + 1 "
      "return 'a' end, __newindex = function() n = n + 1 end}) table.insert(p, 1, 'x') table.remove(p, 1) "
      "return n .. ' ' .. #table.concat(p)",
  };
  for (const std::string& code : cases) {
    EXPECT_EQ(Eval(code), lua_test::Eval(plain, code)) << code;
  }
  lua_close(plain);
}

// A name inside a judged folder (a set's file, a pack name its catalogue holds) cannot lead out of the
// folder: a name that would is refused naming the cause, and what is accepted is reached beneath the
// folder only, so a link on the way leads nowhere.
TEST_F(ScriptFoldersTest, ANameInsideAJudgedFolderStaysInsideIt) {
  fs::create_directories(dir / "data" / "set" / "data" / "AB");
  std::ofstream(dir / "data" / "set" / "a.ast") << "pack";
  fs::create_symlink(dir / "outside" / "secret.txt", dir / "data" / "set" / "link.ast");
  const std::string set = (dir / "data" / "set").string();
  const WritePath folder = WritePath::Judge(set + "/");
  const std::string out = std::string(" ") + kOutsideFolder + " " + set + "/";
  const struct {
    std::string name;
    std::string refusal;  // "" = accepted
  } cases[] = {
      {"a.ast", ""},
      {"data/AB/x.abd", ""},
      {"link.ast", ""},  // accepted as a name; its open below fails
      {"", kEmptyPath},
      {"../outside/secret.txt", "../outside/secret.txt" + out},
      {"data/../../x", "data/../../x" + out},
      {"./a.ast", "./a.ast" + out},
      {"data//AB", "data//AB" + out},
      {"data/AB/", "data/AB/" + out},
      {(dir / "outside" / "secret.txt").string(), (dir / "outside" / "secret.txt").string() + out},
      {std::string(300, 'p'), std::string(300, 'p') + ": " + kNameTooLong},
      {std::string("a\0b", 3), std::string("a: ") + kNulInPath},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      const ReadPath child = folder.Child<FileAccess::kRead>(c.name);
      EXPECT_EQ(child.str(), set + "/" + c.name);
    } catch (const PathRefused& e) {
      got = e.why;
    }
    EXPECT_EQ(got, c.refusal) << c.name.substr(0, 80);
  }
  EXPECT_EQ(folder.Child<FileAccess::kRead>("a.ast").ReadAll(), "pack");
  errno = 0;
  EXPECT_EQ(folder.Child<FileAccess::kRead>("link.ast").ReadAll(), std::nullopt);
  EXPECT_TRUE(errno == ELOOP || errno == EXDEV) << std::strerror(errno);
  // A write child is judged as a write: the client's own files stay out of reach.
  folders_.own = {{set + "/_AssetBundleSet.txt", false}};
  std::string own;
  try {
    folder.Child<FileAccess::kWrite>("_AssetBundleSet.txt");
  } catch (const PathRefused& e) {
    own = e.why;
  }
  EXPECT_EQ(own, set + "/_AssetBundleSet.txt " + kClientsOwn);
  EXPECT_NO_THROW(folder.Child<FileAccess::kRead>("_AssetBundleSet.txt"));
  folders_.own.clear();
  std::ifstream secret(dir / "outside" / "secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
}

}  // namespace
}  // namespace engine::lua
