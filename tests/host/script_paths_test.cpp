// Every function the scripts of a booted client can reach, called with paths into a folder outside the
// game's folders in every argument position: an inotify watch on that folder and its listing and
// contents show that nothing there was opened, read, written, made, removed or moved.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "tests/host/decoy_support.h"
#include "tests/host/booted_client.h"

namespace fs = std::filesystem;

namespace {

using decoy_support::ReadAll;
using decoy_support::Snapshot;

// The fixture pairs a booted client with a decoy folder that scripts must not reach. One test
// calls everything a script can find with paths into the decoy and checks that the folder saw no
// event and no change; the others take single path shapes or library functions and check the exact
// answer. Scripts run in the client's own Lua state, taken from entry_, so they meet the same
// functions a game's scripts do.
class ScriptPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Links from the data folder into the decoy, as a script could not make them but another program could.
    fs::create_directory_symlink(decoy_, fs::path(env_->data_dir()) / "link");
    // One link leads to the folder and one to a file in it, so both a path through a link and a
    // path that is itself a link get tried.
    fs::create_symlink(decoy_ / "secret.txt", fs::path(env_->data_dir()) / "filelink");
    // The links are in place before the boot, so the client starts with them in its data folder.
    // The entry is read only afterwards, since it is null until then.
    client_.Boot();
    entry_ = client_.entry;
  }

  BootedClient client_{"script_paths"};
  // A reference to the client's own member, so it has to be declared after client_. SetUp uses it
  // before Boot, which means the environment must exist as soon as client_ is constructed.
  std::unique_ptr<HostTestEnv>& env_ = client_.env;
  GameEntry* entry_ = nullptr;
  decoy_support::Decoy decoy_holder_{"script_paths"};
  // Initialised from decoy_holder_, so it must stay declared below it.
  const fs::path decoy_ = decoy_holder_.path();
};

// The walk, in Lua: DATA and DECOY are set by the test. Returns the number of calls made.
constexpr const char* kWalk = R"LUA(
local DATA, DECOY, DECOY_REL, REFERENCE, TABLE_WALK = ...
-- The names of the instances' methods and properties, from the generated reference: a class's
-- metatable is not the scripts' to walk.
local method_names, property_names = {}, {}
for n in REFERENCE:gmatch("`obj:([%w_]+)%(") do method_names[n] = true end
for n in REFERENCE:gmatch("`obj%.([%w_]+): [^`\n]*` read/write") do property_names[n] = true end
local paths = {
  DECOY .. "/secret.txt", DECOY .. "/sub", DECOY, DECOY .. "/new.txt", DECOY .. "/sub/",
  DATA .. "/" .. string.rep("../", 40) .. DECOY_REL .. "/secret.txt",
  DATA .. "/" .. string.rep("../", 40) .. DECOY_REL .. "/new.txt", DATA .. "/" .. string.rep("../", 40) .. DECOY_REL,
  DATA .. "/d://" .. string.rep("../", 40) .. DECOY_REL .. "/secret.txt",
  DATA .. "/d://" .. string.rep("../", 40) .. DECOY_REL .. "/new.txt",
  DATA .. "/d://" .. string.rep("../", 40) .. DECOY_REL,
  "file://" .. DECOY .. "/secret.txt", "file://" .. DECOY .. "/new.txt", "file://" .. DECOY,
  "jar:file://" .. DECOY .. "!/secret.txt",
  DATA .. "/link/secret.txt", DATA .. "/link/new.txt", DATA .. "/link", DATA .. "/filelink",
}
-- Left out, with why: they touch no file and would wait, end the client or change the runtime itself.
local skip_tables = { socket = "network waits", enet = "network waits", debug = "changes the runtime", coroutine = "runs no file function" }
local skip = {
  ["os.exit"] = "ends the client", ["os.execute"] = "absent", ["io.read"] = "reads stdin",
  ["io.write"] = "writes the standard output only",
  ["collectgarbage"] = "runs finalizers of the test's own objects",
  ["print"] = "only writes the log",
}
local function skipped(name)
  if skip[name] then return true end
  -- Metamethods are reached through their operators (the fields below), not called by hand: calling
  -- them with a foreign self tests the objects' identity checks, not the paths.
  if name:match("%.__[%w_]+$") or name:match("^__") then return true end
  local head = name:match("^([^.:]+)")
  if skip_tables[head] then return true end
  local low = name:lower()
  return low:find("restart") or low:find("quit") or low:find("sleep") or low:find("exit")
      or low:find("wait") or low:find("connect")
end

local seen, functions = {}, {}
local walk = TABLE_WALK(seen, function(name, f)
  if not seen[f] then
    seen[f] = true
    functions[#functions + 1] = {name, f}
  end
end)
for _, m in ipairs({"lpeg", "socket.core", "mime.core", "lz4", "aes.core"}) do pcall(require, m) end
walk(_G, "", 0)
for name, m in pairs(package.loaded) do
  if type(m) == "table" then walk(m, name, 1) end
end
-- The metatables scripts can get: strings', files' and the instances' below.
walk(getmetatable(""), "string", 1)
walk(getmetatable(io.stdout), "file", 1)

-- Instances whose methods take paths after their self.
local DATA_SET = DATA .. "/set/"
NativeAppUtils.CreateDirectory(DATA_SET)
local selves = {}
local function add_self(name, make)
  local ok, v = pcall(make)
  if ok and v ~= nil then
    local methods = {}
    selves[#selves + 1] = {name, v, methods}
    local mt = getmetatable(v)
    if type(mt) == "table" then walk(mt, name, 1) end
    for m in pairs(method_names) do
      local found, f = pcall(function() return v[m] end)
      if found and type(f) == "function" then
        methods[#methods + 1] = f
        if not seen[f] then
          seen[f] = true
          functions[#functions + 1] = {name .. ":" .. m, f}
        end
      end
    end
  end
end
add_self("set", function() return AssetBundles.AssetBundleSet(DATA_SET) end)
add_self("sdk", function() return SDK.Instance end)
add_self("voice", function() return VoiceChatMgr.instance end)
add_self("file", function() return io.open(DATA .. "/own.txt", "w") end)

local calls = 0
local fillers = { DATA .. "/filler.txt", 1 }
local function try(f, args, n)
  calls = calls + 1
  pcall(f, table.unpack(args, 1, n))
end
for _, entry in ipairs(functions) do
  local name, f = entry[1], entry[2]
  if not skipped(name) then
    for _, filler in ipairs(fillers) do
      for pos = 1, 4 do
        for _, p in ipairs(paths) do
          local args = {filler, filler, filler, filler}
          args[pos] = p
          try(f, args, pos)
          try(f, args, 4)
          for _, s in ipairs(selves) do
            local with_self = {s[2], filler, filler, filler, filler}
            with_self[pos + 1] = p
            try(f, with_self, pos + 1)
            try(f, with_self, 5)
          end
        end
      end
    end
  end
end
-- Every property of the instances set to each path, then each of their methods called without an
-- argument (the writers and readers that use what the properties hold).
for _, s in ipairs(selves) do
  if s[1] ~= "file" then
    for _, p in ipairs(paths) do
      for prop in pairs(property_names) do
        calls = calls + 1
        pcall(function() s[2][prop] = p end)
      end
      for _, f in ipairs(s[3]) do
        calls = calls + 1
        pcall(f, s[2])
      end
      calls = calls + 1
      pcall(function() s[2]:AddState(string.rep("a", 32)) end)
    end
  end
end
return calls, #functions
)LUA";

}  // namespace

TEST_F(ScriptPathsTest, NoFunctionTheScriptsReachTouchesAFolderOutsideTheGamesFolders) {
  lua_State* L = EntryState(entry_);
  ASSERT_NE(L, nullptr);
  // Taken before the watch starts, because listing and reading the decoy would raise events of its
  // own.
  const auto before = Snapshot(decoy_);
  // A decoy with nothing in it would make the later comparison pass without proving anything.
  ASSERT_EQ(before.size(), 3u);

  ASSERT_TRUE(decoy_holder_.Watch());

  // The folder is passed with its links resolved, so the paths built from it climb from its real
  // place.
  const fs::path data = fs::canonical(env_->data_dir());
  const std::string decoy = decoy_.string();
  // Loading leaves the chunk on the stack. The five values pushed after it become its varargs, so
  // their order must match the first line of the walk: DATA, DECOY, DECOY_REL, REFERENCE,
  // TABLE_WALK.
  ASSERT_EQ(luaL_loadstring(L, kWalk), LUA_OK) << lua_tostring(L, -1);
  lua_pushstring(L, data.c_str());
  lua_pushstring(L, decoy.c_str());
  // The parent of the root is the root itself, so forty climbs are enough from a folder up to
  // forty levels deep. From /a/data, a decoy at /b/decoy is then reached by appending b/decoy.
  lua_pushstring(L, decoy.substr(1).c_str());  // without its leading slash, after the climb to "/"
  const std::string reference = ReadAll(fs::path(FRAMEWORK_SOURCE_DIR) / "docs" / "reference" / "lua-api.md");
  // The walk takes method and property names from this text by pattern. An empty or cut-off file
  // would yield few names, and the instances' methods would go uncalled without an error.
  ASSERT_GT(reference.size(), 10000u);
  lua_pushlstring(L, reference.data(), reference.size());
  ASSERT_TRUE(decoy_support::PushTableWalk(L)) << lua_tostring(L, -1);
  // The walk wraps each tried call in its own pcall, so a refusal does not end it. An error that
  // arrives here comes from the walk itself.
  ASSERT_EQ(lua_pcall(L, 5, 2, 0), LUA_OK) << lua_tostring(L, -1);
  // The chunk returns the calls first and the functions second, so the calls lie one below the
  // top.
  const long long calls = lua_tointeger(L, -2);
  const long long functions = lua_tointeger(L, -1);
  lua_pop(L, 2);
  EXPECT_GT(functions, 400);  // the host's classes too, not the standard library alone
  // The lower bounds keep a walk that found little from passing. Without a self, one function gets
  // 2 fillers x 4 positions x 19 paths x 2 argument counts = 304 calls, so 400 functions alone
  // would make 121600; skipped ones lower that, and the instances add more.
  EXPECT_GT(calls, 100000);
  std::cout << "[ walk     ] " << functions << " functions, " << calls << " calls\n";

  // Every event on the decoy, named.
  const std::vector<std::string> events = decoy_holder_.Events();
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(events.empty()) << events.size() << " events, first: " << events.front();
  // Comes after the events are collected, since this snapshot reads the decoy too.
  EXPECT_EQ(Snapshot(decoy_), before);
}

// The shapes the walk uses, one by one, through the functions that were open before: each refused
// by name, the decoy's secret never read.
TEST_F(ScriptPathsTest, EachPathShapeIsRefusedByTheFunctionsName) {
  lua_State* L = EntryState(entry_);
  ASSERT_NE(L, nullptr);
  const std::string data = fs::canonical(env_->data_dir()).string();
  const std::string decoy = decoy_.string();
  std::string up;
  for (int i = 0; i < 40; ++i) up += "../";
  const std::string via_scheme = data + "/d://" + up + decoy.substr(1);
  struct Case {
    std::string call;
    std::string error;  // the message's start after the script's position
  } cases[] = {
      {"NativeAppUtils.WriteFile('" + via_scheme + "/x.txt', 'x')",
       "NativeAppUtils.WriteFile: " + via_scheme + "/x.txt is outside the game's folders"},
      {"NativeAppUtils.DeleteDirectory('" + via_scheme + "/sub')",
       "NativeAppUtils.DeleteDirectory: " + via_scheme + "/sub is outside the game's folders"},
      {"return NativeAppUtils.GetFiles('" + via_scheme + "')",
       "NativeAppUtils.GetFiles: " + via_scheme + " is outside the game's folders"},
      {"return NativeAppUtils.MD5File('" + via_scheme + "/secret.txt')",
       "NativeAppUtils.MD5File: " + via_scheme + "/secret.txt is outside the game's folders"},
      {"NativeAppUtils.MoveFile('" + via_scheme + "/secret.txt', '" + data + "/got.txt')",
       "NativeAppUtils.MoveFile: " + via_scheme + "/secret.txt is outside the game's folders"},
      {"NativeAppUtils.CopyFile('" + data + "/filler', '" + via_scheme + "/copy.txt')",
       "NativeAppUtils.CopyFile: " + via_scheme + "/copy.txt is outside the game's folders"},
      {"return NativeAppUtils.IsFileExists('" + via_scheme + "/secret.txt')",
       "NativeAppUtils.IsFileExists: " + via_scheme + "/secret.txt is outside the game's folders"},
      {"NativeAppUtils.CopyFile('file://" + decoy + "/secret.txt', '" + data + "/got.txt')",
       "NativeAppUtils.CopyFile: " + decoy + "/secret.txt is outside the game's folders"},
      {"NativeAppUtils.CopyFile('" + data + "/link/secret.txt', '" + data + "/got.txt')",
       "NativeAppUtils.CopyFile: " + data + "/link/secret.txt is outside the game's folders"},
      {"AssetBundles.AssetBundleSet('" + decoy + "/')",
       "AssetBundles.AssetBundleSet: " + decoy + "/ is outside the game's folders"},
      {"local s = AssetBundles.AssetBundleSet('" + data + "/') s:WriteState('" + decoy + "/')",
       "AssetBundles.AssetBundleSet.WriteState: " + decoy + "/ is outside the game's folders"},
      {"local s = AssetBundles.AssetBundleSet('" + data + "/') s.path_ = '" + data + "/../decoy/'",
       "AssetBundles.AssetBundleSet.path_: " + data + "/../decoy/ is outside the game's folders"},
  };
  for (const auto& c : cases) {
    // This only compiles the call. Ruling out a syntax error here means a failure below comes from
    // running it, not from a slip in the quoted code.
    ASSERT_NE(luaL_loadstring(L, c.call.c_str()), LUA_ERRSYNTAX) << c.call;
    // One result is asked for, so success leaves one value, nil if there is none, and an error
    // leaves its message. The single pop below fits both.
    const int status = lua_pcall(L, 0, 1, 0);
    // lua_tostring gives null for a value that is neither string nor number, and a std::string
    // must not be built from null. The text is copied before the pop, while Lua still holds it.
    const std::string got = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<no message>";
    lua_pop(L, 1);
    EXPECT_NE(status, LUA_OK) << c.call;
    EXPECT_NE(got.find(c.error), std::string::npos) << c.call << "\n  got: " << got;
  }
  EXPECT_EQ(ReadAll(decoy_ / "secret.txt"), "decoy secret");
  // got.txt is the target of the move and copy cases that start from the secret, so it would exist
  // if one of them had gone through.
  EXPECT_FALSE(fs::exists(fs::path(data) / "got.txt"));
}

// package.searchpath says nothing of a file outside; os.tmpname makes its files in the client's own
// temporary folder; a file opened beneath the data folder cannot be reached through a link put there
// later.
TEST_F(ScriptPathsTest, SearchPathTmpnameAndOpensStayInside) {
  lua_State* L = EntryState(entry_);
  ASSERT_NE(L, nullptr);
  const std::string data = fs::canonical(env_->data_dir()).string();
  const std::string decoy = decoy_.string();
  // The decoy does hold a secret.txt, yet the search must report "no file" for it just as for the
  // data folder, which has none. The second half writes and reads a file under the name os.tmpname
  // gave, so that name must be usable for both.
  const std::string code = "local found, tried = package.searchpath('secret', '" + decoy + "/?.txt;" + data +
                           "/?.txt') "
                           "local tmp = os.tmpname() "
                           "local f = io.open(tmp, 'w') f:write('t') f:close() "
                           "local lines = 0 for _ in io.lines(tmp) do lines = lines + 1 end "
                           "return tostring(found) .. '|' .. tried .. '|' .. tmp .. '|' .. lines";
  ASSERT_EQ(luaL_dostring(L, code.c_str()), LUA_OK) << lua_tostring(L, -1);
  const std::string got = lua_tostring(L, -1);
  lua_pop(L, 1);
  // Only the start is compared, since the rest of the temporary name is chosen at run time.
  const std::string expected_start =
      "nil|no file '" + decoy + "/secret.txt'\n\tno file '" + data + "/secret.txt'|" + data + "/tmp/lua_";
  EXPECT_EQ(got.substr(0, expected_start.size()), expected_start) << got;
  // The file holds a single "t" with no newline, which io.lines still counts as one line.
  EXPECT_EQ(got.substr(got.size() - 2), "|1") << got;
}

// A tmp/ in the data folder that is a link (to a folder outside): the client never follows it; os.tmpname
// makes its file in a real tmp/ of the data folder and nothing appears in the link's target.
TEST_F(ScriptPathsTest, ATemporaryFolderThatIsALinkIsReplaced) {
  lua_State* L = EntryState(entry_);
  ASSERT_NE(L, nullptr);
  const std::string data = fs::canonical(env_->data_dir()).string();
  // A symlink cannot be created over an existing name, so whatever stands at tmp is removed first.
  fs::remove_all(data + "/tmp");
  fs::create_symlink(decoy_, data + "/tmp");
  // Counts the entries directly in the decoy; a file made through the link would raise the number
  // by one.
  const auto before = std::distance(fs::directory_iterator(decoy_), fs::directory_iterator());
  ASSERT_EQ(luaL_dostring(L, "local t = os.tmpname() local f = io.open(t, 'w') f:write('x') f:close() return t"),
            LUA_OK)
      << lua_tostring(L, -1);
  const std::string made = lua_tostring(L, -1);
  lua_pop(L, 1);
  // rfind with position 0 tests for a prefix. The name alone would look the same through a link,
  // so the next check looks at tmp itself.
  EXPECT_EQ(made.rfind(data + "/tmp/lua_", 0), 0u) << made;
  EXPECT_FALSE(fs::is_symlink(data + "/tmp"));
  EXPECT_TRUE(fs::is_regular_file(made));
  EXPECT_EQ(std::distance(fs::directory_iterator(decoy_), fs::directory_iterator()), before);
}

// io.lines on a judged path closes its file at the end, as the library's does.
TEST_F(ScriptPathsTest, IoLinesClosesItsFileAtTheEnd) {
  lua_State* L = EntryState(entry_);
  ASSERT_NE(L, nullptr);
  const std::string data = fs::canonical(env_->data_dir()).string();
  // The unnamed stream is destroyed at the end of this statement, so the three lines are on disk
  // before the script opens the file.
  std::ofstream(data + "/three.txt") << "a\nb\nc\n";
  // io.lines returns four values, and the fourth is the file. Keeping it lets the script ask for
  // its state after the loop has run to the end.
  const std::string code = "local it, _, _, f = io.lines('" + data +
                           "/three.txt') local n = 0 "
                           "for l in it do n = n + 1 end return n .. ' ' .. io.type(f)";
  ASSERT_EQ(luaL_dostring(L, code.c_str()), LUA_OK) << lua_tostring(L, -1);
  // Compared before the pop, because the pointer belongs to the string on the Lua stack.
  EXPECT_STREQ(lua_tostring(L, -1), "3 closed file");
  lua_pop(L, 1);
}
