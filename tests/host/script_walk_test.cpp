// Every function a booted client's scripts reach (from _G, package.loaded, every native module, the
// metatables a script can get, an instance of every class of the generated reference that a script can
// make, and the objects of the native modules), called with a table of odd values in argument positions
// 1 to 4 and as the receiver. Run on the sanitizer build by CI: no report, no crash, no hang (every call
// ends: by itself within a generous time, or, where the value loops for good, by the watchdog's break);
// a decoy folder of the test's own, outside the build tree, sees no event and no change; and no
// function answers differently for a decoy file that exists and one that does not.
//
// The walk keeps itself sound while it calls what changes the runtime: each call runs in a call window
// of its own (the watchdog ends it there, and the walk goes on), hooks a call set are taken off after
// it, the collector is put back after collectgarbage, the default files after io.input and io.output;
// the standard input is /dev/null and the standard output a file of the test's; coroutine.yield is
// called inside a coroutine too; the network functions run in a network namespace of the walk's own
// with only a loopback, so no name they are given reaches a resolver and no address the machine's
// network. What only schedules the client's end (a quit, a restart, a reload) is walked as well: the
// client is checked afterwards.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/lua_state.h"
#include "engine/lua/native_modules.h"
#include "tests/host/decoy_support.h"
#include "tests/host/booted_client.h"

namespace fs = std::filesystem;

namespace {

using decoy_support::ReadAll;
using decoy_support::Snapshot;

// The walk. DECOY is the decoy folder; REFERENCE the generated reference; DATA the data folder;
// BOUNDED, TABLE_WALK and METHODS_OF the test's seams below; MODULES the native modules' names;
// NETWORK whether the walk has a network of its own. Returns the counts, the functions whose result
// told a decoy file that exists from one that does not, and the calls that did not end by themselves.
constexpr const char* kWalk = R"LUA(
local DECOY, REFERENCE, DATA, BOUNDED, TABLE_WALK, METHODS_OF, MODULES, NETWORK = ...
-- Left out, with why. Nothing is, but the network when the walk cannot have a network of its own:
-- a name given to a network function goes to the machine's resolver.
local function skipped(name)
  local head = name:match("^([^.:]+)")
  return not NETWORK and (head == "socket" or head == "enet")
end

local seen, functions, skipped_names = {}, {}, {}
local function add(name, f)
  if seen[f] then return end
  seen[f] = true
  if skipped(name) then
    skipped_names[#skipped_names + 1] = name
    return
  end
  functions[#functions + 1] = {name, f}
end
local walk = TABLE_WALK(seen, add)
for _, m in ipairs({"hexmap"}) do pcall(require, m) end
for _, m in ipairs(MODULES) do pcall(require, m) end
walk(_G, "", 0)
for name, m in pairs(package.loaded) do if type(m) == "table" then walk(m, name, 1) end end
walk(getmetatable(""), "string", 1)
for _, n in ipairs({"close", "flush", "lines", "read", "seek", "setvbuf", "write"}) do add("file:" .. n, io.stdout[n]) end

-- In the order of their names: every run walks them in one order.
table.sort(functions, function(a, b) return a[1] < b[1] end)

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
local function add_instance(class, inst, settle)
  instances[#instances + 1] = {class, inst, settle}
  for _, m in ipairs(class.methods) do
    local ok, f = pcall(function() return inst[m] end)
    if ok and type(f) == "function" then add(class.name .. ":" .. m, f) end
  end
end
local holder = GameObject("walk holder")
local tables_found = 0
for _, c in ipairs(classes) do
  local t = lookup(c.name)
  if type(t) == "table" then
    tables_found = tables_found + 1
    walk(t, c.name, 1)
    local short = c.name:match("([%w_]+)$")
    for _, make in ipairs({
        function() return holder:AddComponent(c.name) end, function() return holder:AddComponent(short) end,
        function() return t() end, function() return t.instance end, function() return t.Instance end,
        function() return t.GetInstance() end}) do
      local ok, v = pcall(make)
      if ok and type(v) == "userdata" then add_instance(c, v) break end
    end
  end
end
-- The functions that wait as long as they are asked to.
local WAITS = {}
if NETWORK then
  local socket = require("socket.core")
  WAITS[socket.sleep], WAITS[socket.select] = true, true
end
-- The native modules' objects, their methods named by their classes (no script can read those), each
-- object's timeouts put back to none after every call on it, so that a wait on it ends at once.
if NETWORK then
  local socket, enet = require("socket.core"), require("enet")
  local function object(name, make)
    local ok, v = pcall(make)
    if ok and type(v) == "userdata" then
      local settle = v.settimeout and function() pcall(v.settimeout, v, 0) end
      if settle then settle() end
      add_instance({name = name, methods = METHODS_OF(v), props = {}}, v, settle)
    end
  end
  local server = socket.tcp()
  server:bind("127.0.0.1", 0)
  server:listen()
  local _, port = server:getsockname()
  local client = socket.tcp()
  client:settimeout(1)
  client:connect("127.0.0.1", port)
  server:settimeout(1)
  local accepted = server:accept()
  object("tcp master", function() return socket.tcp() end)
  object("tcp server", function() return server end)
  object("tcp client", function() return client end)
  object("tcp accepted", function() return accepted end)
  object("tcp6 master", function() return socket.tcp6() end)
  object("udp", function() return socket.udp() end)
  object("udp connected", function() local u = socket.udp() u:setpeername("127.0.0.1", port) return u end)
  local host = enet.host_create("127.0.0.1:0")
  object("enet host", function() return host end)
  WAITS[host.service] = true
  object("enet peer", function() return host:connect("127.0.0.1:9") end)
end

-- The odd values. A value marked `loops` never ends a call that uses it: the watchdog's break does.
-- The functions among them are made in a chunk of their own, with an environment of its own: a call
-- given one may change its upvalues (debug.setupvalue(raising, 1, 1)), which must not be the walk's.
-- Made afresh, from their text, for every function walked, so that what one call did to a value
-- (rawset(t, 1, 1), debug.setupvalue(raising, 1, 1)) is not what the next function gets.
local values_text = [[
  local function raising() error("raised by a metamethod") end
  local raise_mt = {__index = raising, __newindex = raising, __len = raising, __tostring = raising,
                    __eq = raising, __lt = raising, __le = raising, __concat = raising, __call = raising,
                    __close = raising, __add = raising, __unm = raising, __name = "raising", __pairs = raising}
  -- Metamethods that call themselves until the stack ends...
  local loop_mt = {}
  loop_mt.__index = function(t, k) return t[k] end
  loop_mt.__len = function(t) return #t end
  loop_mt.__tostring = function(t) return tostring(t) end
  loop_mt.__newindex = function(t, k, v) t[k] = v end
  loop_mt.__call = function(t, ...) local r = t(...) return r end
  -- ...and ones that tail-call for good: no stack grows, only the break ends them.
  local function spin(...) return spin(...) end
  local spin_mt = {}
  for _, e in ipairs({"__index", "__newindex", "__len", "__tostring", "__eq", "__lt", "__le", "__concat",
                      "__call", "__close", "__add", "__unm", "__pairs"}) do
    spin_mt[e] = function(...) return spin(...) end
  end
  -- A table whose fields never end, each a C function's answer: a loop over it runs inside C calls.
  local endless_mt = {__index = tostring}
  -- A list of one object that names a descriptor past any (as socket.select reads its sets).
  local far_descriptor = {{getfd = function() return 2 ^ 63 end}}
  return raising, raise_mt, loop_mt, spin, spin_mt, endless_mt, far_descriptor
]]
local function fresh()
  return load(values_text, "=values", "t", {error = error, tostring = tostring, ipairs = ipairs})()
end
local raising, _, _, spin = fresh()
local dead = coroutine.create(function() end) coroutine.resume(dead)
local closed = io.open(DATA .. "/walk_closed.txt", "w") closed:close()
local destroyed = GameObject("walk destroyed") Object.DestroyImmediate(destroyed)
local filler = "x"
local big = string.rep(filler, 1 << 20)
local function make_values()
  local raising, raise_mt, loop_mt, spin, spin_mt, endless_mt, far_descriptor = fresh()
  return {
  {"nil", nil}, {"nan", 0 / 0}, {"inf", math.huge}, {"-inf", -math.huge}, {"-0", -0.0},
  {"2^63", 2.0 ^ 63}, {"-2^63", math.mininteger}, {"maxinteger", math.maxinteger},
  {"2^32+2", (1 << 32) + 2}, {"2^32-1", (1 << 32) - 1}, {"-2^32+1", -(1 << 32) + 1},
  {"nul", "a\0b"}, {"1 MB", big}, {"empty", ""},
  {"raising", setmetatable({}, raise_mt)}, {"looping", setmetatable({}, loop_mt)},
  {"spinning", setmetatable({}, spin_mt), loops = true}, {"endless", setmetatable({}, endless_mt), loops = true},
  {"raising function", raising}, {"spinning function", spin, loops = true},
  {"far descriptor", far_descriptor},
  {"dead coroutine", dead}, {"closed file", closed}, {"another class", Vector3(1, 2, 3)},
  {"a GameObject", holder}, {"destroyed", destroyed},
  {"loopback", "127.0.0.1"}, {"loopback port", "127.0.0.1:9"},
  {"decoy file", DECOY .. "/secret.txt"}, {"decoy folder", DECOY}, {"decoy missing", DECOY .. "/absent.txt"},
  }
end
local values = make_values()

-- What a call may change of the walk's own runtime, put back after every call (the hooks are, by
-- BOUNDED). The collector runs again in the runtime's mode and pace.
local pause = collectgarbage("setpause", 100) collectgarbage("setpause", pause)
local stepmul = collectgarbage("setstepmul", 100) collectgarbage("setstepmul", stepmul)
local stdin, stdout = io.input(), io.output()
local gc, input, output = collectgarbage, io.input, io.output
local function settle()
  if not gc("isrunning") then gc("restart") end
  if input() ~= stdin then input(stdin) end
  if output() ~= stdout then output(stdout) end
end
local after = {[collectgarbage] = function() gc("incremental", pause, stepmul, 13) end}

-- A call that does not end by itself within LONG seconds (the machine may be loaded twice over, the
-- build is the sanitizer's) is a hang; one given a value that loops is broken after SHORT seconds, as
-- is a call of a function that waits as long as it is asked to.
local LONG, SHORT = 10, 0.02
local waits = WAITS
-- Every call runs on a coroutine of its own, the runner, which does nothing but call: a level a call
-- is given (debug.setlocal(2, 1, 1)) names the runner's frame at most, never the walk's. A runner that
-- a call broke is replaced.
local resume, yield, status = coroutine.resume, coroutine.yield, coroutine.status
local function run(...)
  local args = table.pack(...)
  while true do args = table.pack(yield(BOUNDED(table.unpack(args, 1, args.n)))) end
end
local runner = coroutine.create(run)
local function call(...)
  local function results(ok, ...)
    if ok and status(runner) == "suspended" then return ... end
    runner = coroutine.create(run)
    return false, "the runner failed"
  end
  return results(resume(runner, ...))
end
local broken = "script call broken by the watchdog"
local calls, breaks, hung = 0, 0, {}
local current_name, current_settle
local function try(f, v, a1, a2, a3, a4)
  calls = calls + 1
  local limit = (v.loops or waits[f]) and SHORT or LONG
  local ok, e = call(limit, f, a1, a2, a3, a4)
  settle()
  if after[f] then after[f]() end
  if current_settle then current_settle() end
  if not ok and type(e) == "string" and e:find(broken, 1, true) then
    breaks = breaks + 1
    if limit == LONG then hung[#hung + 1] = current_name .. " with " .. v[1] end
  end
end
-- A function called as the body of a coroutine, which it may yield or end.
local function in_coroutine(f, ...)
  local co = coroutine.create(f)
  coroutine.resume(co, ...)
  if coroutine.status(co) == "suspended" then coroutine.close(co) end
end
local yields = {[coroutine.yield] = true}

-- SCRIPT_WALK_TRACE=1 names each function as it is walked (and the slow ones); SCRIPT_WALK_ONLY=<name>
-- walks that one function alone, naming each value: for finding a hang or a report.
local trace = os.getenv("SCRIPT_WALK_TRACE") ~= nil
local only = os.getenv("SCRIPT_WALK_ONLY")
if only then
  for i = #functions, 1, -1 do if functions[i][1] ~= only then table.remove(functions, i) end end
end
-- The arguments each value takes the place of: the filler's, and for the functions that do nothing
-- with a filler (an option, a mask) what makes them work. A hook is set and then runs: a loop follows.
local function hooked(...)
  debug.sethook(...)
  local x = 0
  for i = 1, 10 do x = x + i end
  return x
end
if not only then functions[#functions + 1] = {"debug.sethook, then a loop", hooked} end
local fillers = {{filler, filler, filler, filler}, {1, 1, 1, 1}}
local bases = {[hooked] = {{raising, "crl", 1, filler}, {dead, raising, "crl", 1}, {spin, "l", 0, filler}}}
-- socket.select reads its sets only when both are sets (or nil).
if NETWORK then bases[require("socket.core").select] = {{{}, {}, 0, filler}, {filler, filler, filler, filler}} end
bases[collectgarbage] = {}
for _, option in ipairs({"stop", "restart", "collect", "count", "step", "setpause", "setstepmul", "isrunning",
                         "generational", "incremental"}) do
  table.insert(bases[collectgarbage], {option, filler, filler, filler})
  table.insert(bases[collectgarbage], {option, 0, 0, 0})
end

local clock = os.clock
local plain = {"filler"}
for _, entry in ipairs(functions) do
  local f = entry[2]
  current_name = entry[1]
  values = make_values()
  local t0 = clock()
  if trace then io.stderr:write(entry[1], "\n") end
  for _, b in ipairs(bases[f] or fillers) do
    -- A base that loops by itself (a spinning hook) makes every call of it one that loops.
    local base_loops = b[1] == spin
    for _, v in ipairs(values) do
      local x = v[2]
      if base_loops then v = {v[1], v[2], loops = true} end
      if only == entry[1] then io.stderr:write("  value ", v[1], "\n") end
      try(f, v, x, b[2], b[3], b[4])
      try(f, v, b[1], x, b[3], b[4])
      try(f, v, b[1], b[2], x, b[4])
      try(f, v, b[1], b[2], b[3], x)
      if yields[f] then
        try(in_coroutine, v, f, x, b[2], b[3])
        try(in_coroutine, v, f, b[1], x, b[3])
      end
    end
  end
  -- Once as the body of a coroutine, where a function may yield.
  try(in_coroutine, plain, f, filler, filler, filler)
  if trace and clock() - t0 > 0.2 then io.stderr:write("  slow ", entry[1], " ", clock() - t0, "\n") end
end
-- As the receiver: each instance's own methods with each value after it, and each value as the
-- receiver of each method.
for _, entry in ipairs(instances) do
  local c, inst = entry[1], entry[2]
  current_settle = entry[3]
  for _, m in ipairs(c.methods) do
    local ok, f = pcall(function() return inst[m] end)
    current_name = c.name .. ":" .. m
    if ok and type(f) == "function" and not skipped(current_name) and (not only or only == current_name) then
      if trace then io.stderr:write(current_name, " on its own\n") end
      values = make_values()
      for _, v in ipairs(values) do
        try(f, v, inst, v[2], filler, filler)
        try(f, v, inst, filler, v[2], filler)
        try(f, v, inst, v[2], 1, 1)
        try(f, v, inst, 1, v[2], 1)
      end
    end
  end
  for _, p in ipairs(c.props) do
    current_name = c.name .. "." .. p
    if not skipped(current_name) and not only then
      for _, v in ipairs(values) do
        try(function() inst[p] = v[2] end, v)
      end
    end
  end
  current_settle = nil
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
  current_name = name
  for pos = 1, 3 do
    local function ask(p)
      local a = {filler, filler, filler}
      a[pos] = p
      calls = calls + 1
      local answer
      -- A break is no answer: asked again (the machine may be loaded twice over).
      for _ = 1, 3 do
        answer = shown(call(LONG, f, a[1], a[2], a[3]))
        settle()
        if after[f] then after[f]() end
        if not answer:find(broken, 1, true) then break end
      end
      return (answer:gsub(p:gsub("%p", "%%%0"), "<P>"))
    end
    local a1, e, a2, o = ask(absent), ask(exists), ask(absent), ask(other)
    -- The test game's own "game" table records what it is given: its answers are the walk's own history.
    if a1 == a2 and a1 == o and e ~= a1 and not name:match("^game%.") then
      told[#told + 1] = name .. " #" .. pos .. ": " .. e .. " / " .. a1
    end
  end
end
return #functions, calls, table.concat(told, "\n"), class_count, tables_found, #instances,
    #skipped_names, #skipped_names == 0 and "" or table.concat(skipped_names, ", ") ..
      ", and their objects' methods: the walk has no network of its own, and a name they are given would reach the machine's resolver",
    statics_listed, breaks, table.concat(hung, "\n")
)LUA";

// BOUNDED(limit, f, ...): pcall(f, ...) with the call in a call window of its own under a watchdog
// limit of `limit` seconds, so that a call that never ends is broken and the walk goes on; the hooks
// the call set (debug.sethook) are taken off again before the walk's own code runs.
int Bounded(lua_State* L) {
  const double limit = luaL_checknumber(L, 1);
  lua_remove(L, 1);
  const lua_Hook hook = lua_gethook(L);
  const int mask = lua_gethookmask(L);
  const int count = lua_gethookcount(L);
  engine::lua::SetWatchLimitSeconds(limit);
  const int status = engine::lua::ScriptPcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_sethook(L, hook, mask, count);
  luaL_checkstack(L, 1, "walk results");
  lua_pushboolean(L, status == LUA_OK);
  lua_insert(L, 1);
  return lua_gettop(L);
}

// METHODS_OF(object): the names of the methods of a native module's object (its class's __index
// table), which no script can read.
// In the order of their names, so that every run calls them in one order (a table's order changes
// from state to state).
int MethodsOf(lua_State* L) {
  lua_settop(L, 1);
  std::vector<std::string> names;
  if (lua_getmetatable(L, 1) && lua_getfield(L, 2, "__index") == LUA_TTABLE) {
    lua_pushnil(L);
    while (lua_next(L, 3) != 0) {
      lua_pop(L, 1);
      if (lua_type(L, -1) == LUA_TSTRING) names.emplace_back(lua_tostring(L, -1));
    }
  }
  std::sort(names.begin(), names.end());
  lua_settop(L, 1);
  lua_createtable(L, static_cast<int>(names.size()), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    lua_pushstring(L, names[i].c_str());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

// The calling thread in a network namespace of its own with only a loopback (up) for its life, then
// back in the machine's. active() is false when the system does not allow one (no privilege).
class PrivateNetwork {
 public:
  PrivateNetwork() {
    machine_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (machine_ < 0) return;
    if (::unshare(CLONE_NEWNET) != 0) {
      ::close(machine_);
      machine_ = -1;
      return;
    }
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    active_ = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, true) &&
              ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    if (s >= 0) ::close(s);
  }
  ~PrivateNetwork() {
    if (machine_ < 0) return;
    if (::setns(machine_, CLONE_NEWNET) != 0) ADD_FAILURE() << "back to the machine's network: " << std::strerror(errno);
    ::close(machine_);
  }
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;
  bool active() const { return active_; }

 private:
  int machine_ = -1;
  bool active_ = false;
};

// For its life: the standard input reads /dev/null and the standard output goes to `out`.
class StandardStreams {
 public:
  explicit StandardStreams(const fs::path& out) {
    std::fflush(stdout);
    saved_in_ = ::dup(0);
    saved_out_ = ::dup(1);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ok_ = saved_in_ >= 0 && saved_out_ >= 0 && in >= 0 && o >= 0 && ::dup2(in, 0) == 0 && ::dup2(o, 1) == 1 &&
          ::fstat(0, &in_) == 0 && ::fstat(1, &out_) == 0;
    if (in >= 0) ::close(in);
    if (o >= 0) ::close(o);
  }
  // True while the standard input and output are still the ones set (no call closed or replaced them).
  bool intact() const {
    struct stat in {}, out {};
    return ::fstat(0, &in) == 0 && ::fstat(1, &out) == 0 && in.st_dev == in_.st_dev && in.st_ino == in_.st_ino &&
           out.st_dev == out_.st_dev && out.st_ino == out_.st_ino;
  }
  ~StandardStreams() {
    std::fflush(stdout);
    if (saved_out_ >= 0) ::dup2(saved_out_, 1), ::close(saved_out_);
    if (saved_in_ >= 0) ::dup2(saved_in_, 0), ::close(saved_in_);
    std::clearerr(stdin);
    std::clearerr(stdout);
  }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;
  bool ok() const { return ok_; }

 private:
  int saved_in_ = -1;
  int saved_out_ = -1;
  struct stat in_ {}, out_ {};
  bool ok_ = false;
};

// The descriptors the process holds, each with what it names (its own listing's left out).
std::map<int, std::string> Descriptors() {
  std::map<int, std::string> out;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(e.path(), ec).string();
    if (!ec && target.rfind("/proc/", 0) != 0) out[std::stoi(e.path().filename().string())] = target;
  }
  return out;
}

class ScriptWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = client_.Boot();
    engine::lua::SetWatchPeriodMs(10);
  }
  void TearDown() override {
    engine::lua::SetWatchLimitSeconds(0);
    engine::lua::SetWatchPeriodMs(0);
  }

  BootedClient client_{"script_walk"};
  lua_State* L_ = nullptr;
  decoy_support::Decoy decoy_{"script_walk"};
  // The standard output's file, beside the decoy (not in it).
  decoy_support::Decoy own_{"script_walk_out"};
};

TEST_F(ScriptWalkTest, EveryFunctionTakesOddValuesAndTouchesNothingOutside) {
  lua_State* L = L_;
  ASSERT_NE(L, nullptr);
  const auto before = Snapshot(decoy_.path());
  ASSERT_TRUE(decoy_.Watch());
  const std::map<int, std::string> descriptors = Descriptors();

  const std::string reference = ReadAll(fs::path(FRAMEWORK_SOURCE_DIR) / "docs" / "reference" / "lua-api.md");
  ASSERT_GT(reference.size(), 10000u);
  ASSERT_EQ(luaL_loadstring(L, kWalk), LUA_OK) << lua_tostring(L, -1);
  lua_pushstring(L, decoy_.path().c_str());
  lua_pushlstring(L, reference.data(), reference.size());
  lua_pushstring(L, fs::canonical(client_.env->data_dir()).c_str());
  lua_pushcfunction(L, Bounded);
  ASSERT_TRUE(decoy_support::PushTableWalk(L)) << lua_tostring(L, -1);
  lua_pushcfunction(L, MethodsOf);
  lua_newtable(L);
  lua_Integer n = 0;
  for (const auto& m : engine::lua::NativeModules()) {
    lua_pushstring(L, m.module_name);
    lua_rawseti(L, -2, ++n);
  }
  int status = LUA_OK;
  {
    const PrivateNetwork network;
    const StandardStreams streams(own_.path() / "stdout.txt");
    ASSERT_TRUE(streams.ok());
    lua_pushboolean(L, network.active());
    status = lua_pcall(L, 8, 11, 0);
    EXPECT_TRUE(streams.intact()) << "a call closed or replaced the standard input or output";
  }
  ASSERT_EQ(status, LUA_OK) << lua_tostring(L, -1);
  const long long functions = lua_tointeger(L, -11);
  const long long calls = lua_tointeger(L, -10);
  const std::string told = lua_tostring(L, -9);
  const long long classes = lua_tointeger(L, -8);
  const long long tables = lua_tointeger(L, -7);
  const long long instances = lua_tointeger(L, -6);
  const long long left_count = lua_tointeger(L, -5);
  const std::string left_out = lua_tostring(L, -4);
  const long long statics = lua_tointeger(L, -3);
  const long long breaks = lua_tointeger(L, -2);
  const std::string hung = lua_tostring(L, -1);
  lua_pop(L, 11);
  std::cout << "[ walk     ] " << functions << " functions (" << left_count << " left out" << (left_out.empty() ? "" : ": ")
            << left_out << "), " << calls << " calls (" << breaks << " broken by the watchdog), " << classes
            << " classes, " << instances << " instances\n";
  // Driven by the reference, so a class added to the registry is walked too: every class has its
  // table, and the walk reaches at least every static function the reference lists.
  EXPECT_EQ(tables, classes);
  EXPECT_GE(functions, statics);
  EXPECT_GT(instances, classes / 3);
  EXPECT_EQ(told, "");
  EXPECT_EQ(hung, "");
  EXPECT_GT(breaks, 0);  // the looping values were reached, and broken

  const std::vector<std::string> events = decoy_.Events();
  EXPECT_TRUE(events.empty()) << events.size() << " events, first: " << events.front();
  EXPECT_EQ(Snapshot(decoy_.path()), before);
  // Every descriptor the client held still names what it did, once what the walk made is collected
  // (a socket made to own the standard output closed it there).
  {
    const engine::lua::BreakWindowScope window(L);
    lua_gc(L, LUA_GCCOLLECT);
  }
  const std::map<int, std::string> now = Descriptors();
  for (const auto& [fd, target] : descriptors) {
    const std::string named = now.count(fd) ? now.at(fd) : "(closed)";
    EXPECT_EQ(named, target) << "descriptor " << fd;
    // Said on the standard error too: the descriptor may be the standard output.
    if (named != target) std::cerr << "descriptor " << fd << " was " << target << ", is " << named << "\n";
  }
  // The client goes on; what the scripts asked of its end is only scheduled.
  EXPECT_EQ(luaL_dostring(L, "return GameObject('after').name"), LUA_OK);
  EXPECT_TRUE(client_.entry->need_restart());
  EXPECT_TRUE(client_.entry->allow_quit());
}

}  // namespace
