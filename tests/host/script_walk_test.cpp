// Every function a booted client's scripts reach (from _G, package.loaded, the metatables a script can
// get, and an instance of every class of the generated reference that a script can make), called with a
// table of odd values in argument positions 1 to 4 and as the receiver. Run on the sanitizer build by
// CI: no report, no crash, no hang; a decoy folder of the test's own, outside the build tree, sees no
// event and no change; and no function answers differently for a decoy file that exists and one that
// does not.
#include <gtest/gtest.h>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/host/decoy_support.h"
#include "tests/host/booted_client.h"

namespace fs = std::filesystem;

namespace {

using decoy_support::ReadAll;
using decoy_support::Snapshot;

// The walk. DECOY is the decoy folder; REFERENCE the generated reference. Returns the counts and the
// functions whose result told a decoy file that exists from one that does not.
constexpr const char* kWalk = R"LUA(
local DECOY, REFERENCE, DATA = ...
-- Left out, with why: they end the client, wait on the standard input or the network, or change the
-- walk's own runtime. Every other function is called.
local skip = {
  ["os.exit"] = "ends the client", ["io.read"] = "reads the standard input",
  ["io.write"] = "writes the standard output", ["print"] = "writes the log",
  ["collectgarbage"] = "changes the collector of the walk itself", ["debug.sethook"] = "replaces the runtime's hook",
  ["coroutine.yield"] = "the walk is no coroutine", ["io.input"] = "changes the default input of the walk",
  ["io.output"] = "changes the default output of the walk",
}
local skip_words = {"restart", "quit", "reload", "sleep", "connect", "exit", "wait"}
local function skipped(name)
  if skip[name] then return true end
  local head = name:match("^([^.:]+)")
  if head == "socket" or head == "enet" or head == "socket.core" then return true end  -- network waits
  local low = name:lower()
  for _, w in ipairs(skip_words) do if low:find(w, 1, true) then return true end end
  return false
end

local seen, functions, skipped_count = {}, {}, 0
local function add(name, f)
  if seen[f] then return end
  seen[f] = true
  if skipped(name) then skipped_count = skipped_count + 1 return end
  functions[#functions + 1] = {name, f}
end
local function walk(t, prefix, depth)
  if type(t) ~= "table" or seen[t] or depth > 6 then return end
  seen[t] = true
  for k, v in pairs(t) do
    if type(k) == "string" then
      local name = prefix == "" and k or prefix .. "." .. k
      if type(v) == "function" then add(name, v)
      elseif type(v) == "table" and k ~= "_G" and k ~= "loaded" then walk(v, name, depth + 1) end
    end
  end
  local mt = getmetatable(t)
  if type(mt) == "table" then walk(mt, prefix, depth + 1) end
end
for _, m in ipairs({"lpeg", "lz4", "aes.core", "mime.core", "sproto.core", "hexmap"}) do pcall(require, m) end
walk(_G, "", 0)
for name, m in pairs(package.loaded) do if type(m) == "table" then walk(m, name, 1) end end
walk(getmetatable(""), "string", 1)
for _, n in ipairs({"close", "flush", "lines", "read", "seek", "setvbuf", "write"}) do add("file:" .. n, io.stdout[n]) end

-- The reference's classes: their tables, and an instance of each that a script can make.
local classes, instances, statics_listed, class_count = {}, {}, 0, 0
local current
for line in REFERENCE:gmatch("[^\n]+") do
  local heading = line:match("^## ([%w_.]+)$")
  if heading then
    current = {name = heading, methods = {}, props = {}}
    classes[#classes + 1] = current
    class_count = class_count + 1
  elseif current then
    local m = line:match("^%- `obj:([%w_]+)%(")
    if m then current.methods[#current.methods + 1] = m end
    local p = line:match("^%- `obj%.([%w_]+): [^`]*` read/write")
    if p then current.props[#current.props + 1] = p end
    if line:match("^%- `[%w_.]+%.[%w_]+%(") then statics_listed = statics_listed + 1 end
  end
end
local function lookup(path)
  local t = _G
  for part in path:gmatch("[^.]+") do
    if type(t) ~= "table" then return nil end
    t = rawget(t, part)
  end
  return t
end
local holder = GameObject("walk holder")
local tables_found = 0
for _, c in ipairs(classes) do
  local t = lookup(c.name)
  if type(t) == "table" then
    tables_found = tables_found + 1
    walk(t, c.name, 1)
    local short = c.name:match("([%w_]+)$")
    local inst
    for _, make in ipairs({
        function() return holder:AddComponent(c.name) end, function() return holder:AddComponent(short) end,
        function() return t() end, function() return t.instance end, function() return t.Instance end,
        function() return t.GetInstance() end}) do
      local ok, v = pcall(make)
      if ok and type(v) == "userdata" then inst = v break end
    end
    if inst then
      instances[#instances + 1] = {c, inst}
      for _, m in ipairs(c.methods) do
        local ok, f = pcall(function() return inst[m] end)
        if ok and type(f) == "function" then add(c.name .. ":" .. m, f) end
      end
    end
  end
end

-- The odd values.
local function raising() error("raised by a metamethod") end
local raise_mt = {__index = raising, __newindex = raising, __len = raising, __tostring = raising, __eq = raising,
                  __lt = raising, __le = raising, __concat = raising, __call = raising, __close = raising,
                  __add = raising, __unm = raising, __name = "raising", __pairs = raising}
-- Metamethods that call themselves until the stack ends (a tail call would loop for good: only the
-- watchdog's 40 s would end it).
local loop_mt = {}
loop_mt.__index = function(t, k) return t[k] end
loop_mt.__len = function(t) return #t end
loop_mt.__tostring = function(t) return tostring(t) end
loop_mt.__newindex = function(t, k, v) t[k] = v end
loop_mt.__call = function(t, ...) local r = t(...) return r end
local dead = coroutine.create(function() end) coroutine.resume(dead)
local closed = io.open(DATA .. "/walk_closed.txt", "w") closed:close()
local destroyed = GameObject("walk destroyed") Object.DestroyImmediate(destroyed)
local values = {
  {"nil", nil}, {"nan", 0 / 0}, {"inf", math.huge}, {"-inf", -math.huge}, {"-0", -0.0},
  {"2^63", 2.0 ^ 63}, {"-2^63", math.mininteger}, {"maxinteger", math.maxinteger},
  {"2^32+2", (1 << 32) + 2}, {"2^32-1", (1 << 32) - 1}, {"-2^32+1", -(1 << 32) + 1},
  -- Not of the filler's letter: the sanitizer's strstr reads its whole text at each call, and a 1 MB
  -- text of the letter a function replaces would take it a million times.
  {"nul", "a\0b"}, {"1 MB", string.rep("y", 1 << 20)}, {"empty", ""},
  {"raising", setmetatable({}, raise_mt)}, {"looping", setmetatable({}, loop_mt)},
  {"dead coroutine", dead}, {"closed file", closed}, {"another class", Vector3(1, 2, 3)},
  {"a GameObject", holder}, {"destroyed", destroyed},
  {"decoy file", DECOY .. "/secret.txt"}, {"decoy folder", DECOY}, {"decoy missing", DECOY .. "/absent.txt"},
}

local calls = 0
local function try(f, a1, a2, a3, a4, n)
  calls = calls + 1
  pcall(f, a1, a2, a3, a4)
end
local filler = "x"
-- SCRIPT_WALK_TRACE=1 names each function as it is walked (and the slow ones); SCRIPT_WALK_ONLY=<name>
-- walks that one function alone, naming each value: for finding a hang or a report.
local trace = os.getenv("SCRIPT_WALK_TRACE") ~= nil
if os.getenv("SCRIPT_WALK_ONLY") then
  for i = #functions, 1, -1 do if functions[i][1] ~= os.getenv("SCRIPT_WALK_ONLY") then table.remove(functions, i) end end
end
local clock = os.clock
for _, entry in ipairs(functions) do
  local f = entry[2]
  local t0 = clock()
  if trace then io.stderr:write(entry[1], "\n") end
  local only = os.getenv("SCRIPT_WALK_ONLY")
  for _, v in ipairs(values) do
    local x = v[2]
    if only == entry[1] then io.stderr:write("  value ", v[1], "\n") end
    try(f, x, filler, filler, filler)
    try(f, filler, x, filler, filler)
    try(f, filler, filler, x, filler)
    try(f, filler, filler, filler, x)
  end
  if trace and clock() - t0 > 0.2 then io.stderr:write("  slow ", entry[1], " ", clock() - t0, "\n") end
end
-- As the receiver: each instance's own methods with each value after it, and each value as the
-- receiver of each method.
for _, pair in ipairs(instances) do
  local c, inst = pair[1], pair[2]
  for _, m in ipairs(c.methods) do
    local ok, f = pcall(function() return inst[m] end)
    if ok and type(f) == "function" and not skipped(c.name .. ":" .. m) then
      for _, v in ipairs(values) do
        try(f, inst, v[2], filler, filler)
        try(f, inst, filler, v[2], filler)
      end
    end
  end
  for _, p in ipairs(c.props) do
    if not skipped(c.name .. "." .. p) then
      for _, v in ipairs(values) do
        calls = calls + 1
        pcall(function() inst[p] = v[2] end)
      end
    end
  end
end

-- A decoy file that exists and ones that do not give the same answer in every position, each path's own
-- text taken out of the answer. Two absent names of the same length tell a function that only
-- transforms its text (string.upper) from one that looks at the file; the first is asked twice, so a
-- function whose answer changes by itself (a clock, a counter) is not judged.
local function shown(ok, ...)
  local out = {tostring(ok)}
  for i = 1, select("#", ...) do
    local v = select(i, ...)
    local s = type(v) == "string" and v or (type(v) == "number" or type(v) == "boolean") and tostring(v) or type(v)
    out[#out + 1] = s
  end
  return (table.concat(out, "|"):gsub("0x%x+", "0x"))
end
local exists, absent, other = DECOY .. "/secret.txt", DECOY .. "/absnt1.txt", DECOY .. "/absnt2.txt"
local told = {}
for _, entry in ipairs(functions) do
  local name, f = entry[1], entry[2]
  for pos = 1, 3 do
    local function ask(p)
      local a = {filler, filler, filler}
      a[pos] = p
      calls = calls + 1
      return (shown(pcall(f, a[1], a[2], a[3])):gsub(p:gsub("%p", "%%%0"), "<P>"))
    end
    local a1, e, a2, o = ask(absent), ask(exists), ask(absent), ask(other)
    -- The test game's own "game" table records what it is given: its answers are the walk's own history.
    if a1 == a2 and a1 == o and e ~= a1 and not name:match("^game%.") then
      told[#told + 1] = name .. " #" .. pos .. ": " .. e .. " / " .. a1
    end
  end
end
return #functions, calls, table.concat(told, "\n"), class_count, tables_found, #instances, skipped_count,
    statics_listed
)LUA";

class ScriptWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { L_ = client_.Boot(); }

  BootedClient client_{"script_walk"};
  lua_State* L_ = nullptr;
  decoy_support::Decoy decoy_{"script_walk"};
};

TEST_F(ScriptWalkTest, EveryFunctionTakesOddValuesAndTouchesNothingOutside) {
  lua_State* L = L_;
  ASSERT_NE(L, nullptr);
  const auto before = Snapshot(decoy_.path());
  ASSERT_TRUE(decoy_.Watch());

  const std::string reference = ReadAll(fs::path(FRAMEWORK_SOURCE_DIR) / "docs" / "reference" / "lua-api.md");
  ASSERT_GT(reference.size(), 10000u);
  ASSERT_EQ(luaL_loadstring(L, kWalk), LUA_OK) << lua_tostring(L, -1);
  lua_pushstring(L, decoy_.path().c_str());
  lua_pushlstring(L, reference.data(), reference.size());
  lua_pushstring(L, fs::canonical(client_.env->data_dir()).c_str());
  ASSERT_EQ(lua_pcall(L, 3, 8, 0), LUA_OK) << lua_tostring(L, -1);
  const long long functions = lua_tointeger(L, -8);
  const long long calls = lua_tointeger(L, -7);
  const std::string told = lua_tostring(L, -6);
  const long long classes = lua_tointeger(L, -5);
  const long long tables = lua_tointeger(L, -4);
  const long long instances = lua_tointeger(L, -3);
  const long long skipped = lua_tointeger(L, -2);
  const long long statics = lua_tointeger(L, -1);
  lua_pop(L, 8);
  std::cout << "[ walk     ] " << functions << " functions (" << skipped << " left out), " << calls << " calls, "
            << classes << " classes, " << instances << " instances\n";
  // Driven by the reference, so a class added to the registry is walked too: every class has its
  // table, and the walk reaches at least every static function the reference lists.
  EXPECT_EQ(tables, classes);
  EXPECT_GE(functions, statics);
  EXPECT_GT(instances, classes / 3);
  EXPECT_EQ(told, "");

  const std::vector<std::string> events = decoy_.Events();
  EXPECT_TRUE(events.empty()) << events.size() << " events, first: " << events.front();
  EXPECT_EQ(Snapshot(decoy_.path()), before);
  // The client goes on.
  EXPECT_EQ(luaL_dostring(L, "return GameObject('after').name"), LUA_OK);
}

}  // namespace
