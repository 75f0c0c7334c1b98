// What scripts cannot reach of the C side: the registry, the metatables and user values of userdata,
// C functions' frames and the C functions the runtime runs on its own. Each case is a few lines that
// used to end the process (run on the sanitizer build): now a script error or a sane value.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/frame_loop.h"
#include "engine/lua/lua_binding.h"
#include "engine/lua/lua_runtime.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"

namespace {

using engine::lua::LuaState;

struct Client {
  Client() {
    lua_api::RegisterEngine(state);
    luaS_openextlibs(state);
  }
  std::string operator()(const std::string& code) { return lua_test::Eval(state, code); }
  engine::FrameLoop loop;
  LuaState state;
};

// The debug library holds what games use, and nothing that hands out or replaces the C side's values.
TEST(ScriptReach, TheDebugLibraryHoldsWhatGamesUse) {
  Client eval;
  EXPECT_EQ(
      eval(R"(
    local names = {}
    for k in pairs(debug) do names[#names + 1] = k end
    table.sort(names)
    return table.concat(names, ' ')
  )"),
      "gethook getinfo getlocal getmetatable getupvalue setcstacklimit sethook setlocal setupvalue traceback "
      "upvalueid upvaluejoin");
  // What stays works on the scripts' own functions and frames as Lua's does.
  EXPECT_EQ(eval(R"(
    local function f(a, b) local c = a + b
      local n1, v1 = debug.getlocal(1, 3)
      debug.setlocal(1, 3, 10)
      return n1 .. '=' .. v1 .. ' ' .. c .. ' ' .. debug.getinfo(1, 'n').name .. ' ' ..
             tostring(debug.getinfo(1, 'f').func == f) .. ' ' .. tostring(debug.getlocal(f, 2))
    end
    return f(1, 2) .. ' ' .. (debug.traceback('tb'):match('^tb\nstack traceback:') and 'traced' or 'no')
  )"),
            "c=3 10 f true b traced");
}

// Every door to a userdata's metatable: getmetatable and debug.getmetatable give none for any object a
// script can reach (the binding's, files, sockets, enet hosts and peers, lpeg patterns), and none can
// be given another's.
TEST(ScriptReach, NoUserdataMetatableIsHandedOutOrReplaced) {
  Client eval;
  EXPECT_EQ(eval(R"(
    local socket, enet, lpeg = require('socket.core'), require('enet'), require('lpeg')
    local host = assert(enet.host_create('127.0.0.1:0'))
    local peer = host:connect('127.0.0.1:9')
    local objects = {GameObject('a'), Vector3(1, 2, 3), io.stdout, io.tmpfile(), assert(socket.tcp()),
                     assert(socket.udp()), host, peer, lpeg.P('x')}
    -- and every userdata reachable from the globals and the loaded modules
    local seen = {}
    local function walk(t)
      if seen[t] then return end
      seen[t] = true
      for _, v in pairs(t) do
        if type(v) == 'table' then walk(v) elseif type(v) == 'userdata' then objects[#objects + 1] = v end
      end
    end
    walk(_G) walk(package.loaded)
    local handed = {}
    for _, u in ipairs(objects) do
      if getmetatable(u) ~= nil or debug.getmetatable(u) ~= nil then handed[#handed + 1] = tostring(u) end
      if pcall(setmetatable, u, {}) then handed[#handed + 1] = 'set ' .. tostring(u) end
    end
    return #objects > 9 and #handed .. ' ' .. table.concat(handed, ',') or 'few'
  )"),
            "0 ");
}

// A level or index that does not fit the C int the library uses is out of range, judged once before
// any check: 2 + 2^32 used to pass the C-frame check as a frame past the stack and reach frame 2, the
// C function's, cut to an int. Each native function that calls back into a script, at its own level 2.
TEST(ScriptReach, ALevelBeyondAnIntIsOutOfRangeInEveryForm) {
  Client eval;
  // Each body's callback, called by the native, sets `got` to the probe: level 2 is the native's frame.
  const struct {
    const char* name;
    const char* body;
  } natives[] = {
      {"string.gsub", "local s = string.rep('ab', 64) .. tostring(os.time()) "
                      "string.gsub(s, 'a', function() s = nil got = PROBE collectgarbage() return 'A' end)"},
      {"string.format", "string.format('%s', setmetatable({}, {__tostring = function() got = PROBE return 'x' end}))"},
      {"table.concat", "table.concat(setmetatable({}, {__index = function() got = PROBE return 'a' end, "
                       "__len = function() return 3 end}))"},
      {"require", "table.insert(package.searchers, 1, function() got = PROBE end) "
                  "local ok, e = pcall(require, 'no.such.module') table.remove(package.searchers, 1) "
                  "if not ok and not e:find('not found') then error(e, 0) end"},
      {"lpeg.match", "local lpeg = require('lpeg') lpeg.match(lpeg.Cmt(lpeg.P(1), function() got = PROBE return true end), 'x')"},
  };
  const struct {
    const char* probe;
    const char* expected;  // what `probe` gives or raises, the same for every native
  } probes[] = {
      {"debug.setlocal(2 + (1 << 32), 1, nil)", "error test:1: bad argument #1 to 'setlocal' (level out of range)"},
      {"debug.setlocal(2 - (1 << 32), 1, nil)", "error test:1: bad argument #1 to 'setlocal' (level out of range)"},
      {"debug.getlocal(2 + (1 << 32), 1)", "error test:1: bad argument #1 to 'getlocal' (level out of range)"},
      {"debug.getlocal(math.mininteger + 2, 1)", "error test:1: bad argument #1 to 'getlocal' (level out of range)"},
      {"debug.getlocal(coroutine.running(), 2 + (1 << 32), 1)",
       "error test:1: bad argument #2 to 'getlocal' (level out of range)"},
      {"debug.setlocal(coroutine.running(), 2 + (1 << 32), 1, 5)",
       "error test:1: bad argument #2 to 'setlocal' (level out of range)"},
      {"debug.getlocal(2 + (1 << 32) * 1.0, 1)", "error test:1: bad argument #1 to 'getlocal' (level out of range)"},
      {"debug.getlocal('4294967298', 1)", "error test:1: bad argument #1 to 'getlocal' (level out of range)"},
      // The C frame at its own level: no locals (fail), nothing changed; an index cut to 1 is none.
      {"debug.getlocal(2, 1)", "nil"},
      {"debug.setlocal(2, 1 + (1 << 32), 5)", "nil"},
      {"debug.getinfo(2 + (1 << 32), 'f')", "nil"},
      {"debug.getinfo(coroutine.running(), 2 - (1 << 32), 'S')", "nil"},
      {"debug.traceback('t', 2 + (1 << 32))", "t\nstack traceback:"},
  };
  for (const auto& n : natives) {
    for (const auto& p : probes) {
      std::string body = n.body;
      body.replace(body.find("PROBE"), 5, p.probe);
      const std::string code = "local got local ok, e = pcall(function() " + body +
                               " end) if ok then return tostring(got) end return 'error ' .. e";
      EXPECT_EQ(eval(code), p.expected) << n.name << ": " << p.probe;
    }
  }
  // A Lua frame's level works as before; one beyond an int names no frame, not the frame it cuts to.
  EXPECT_EQ(eval("local x = 7 return (select(2, debug.getlocal(1, 1)))"), "7");
  EXPECT_EQ(eval("local x = 7 return select(2, pcall(debug.getlocal, 1 + (1 << 32), 1))"),
            "bad argument #1 to 'debug.getlocal' (level out of range)");
  EXPECT_EQ(eval("local up = 1 local f = function() return up end "
                 "return tostring((debug.getupvalue(f, 1 + (1 << 32)))) .. ' ' .. tostring(debug.getupvalue(f, 1))"),
            "nil up");
}

// A hook's count that does not fit the C int is the nearest int, converted once: cut to 32 bits,
// 2^32 + 1 was a hook at every instruction and 2^32 no hook at all. Each row runs a loop of some
// two thousand instructions under a call hook with the count (which a count of 2^31 - 1 never
// reaches) and reads the count back.
TEST(ScriptReach, AHookCountBeyondAnIntIsTheNearestInt) {
  Client eval;
  const struct {
    const char* count;
    const char* expected;  // whether the hook fired, then the count debug.gethook gives
  } rows[] = {
      {"(1 << 32) + 1", "none 2147483647"},
      {"1 << 32", "none 2147483647"},
      {"math.maxinteger", "none 2147483647"},
      {"2.0 ^ 40", "none 2147483647"},
      {"'4294967297'", "none 2147483647"},
      {"-(1 << 32) + 1", "none -2147483648"},
      {"math.mininteger", "none -2147483648"},
      // The library's own: a count that fits is used as it is.
      {"1000", "fired 1000"},
      {"0", "none 0"},
  };
  for (const auto& r : rows) {
    for (const char* thread : {"", "co, "}) {
      const std::string code = std::string("local co = coroutine.running() local n = 0 debug.sethook(") + thread +
                               "function(e) if e == 'count' then n = n + 1 end end, 'c', " + r.count +
                               ") "
                               "for i = 1, 1000 do local x = i end "
                               "local _, _, count = debug.gethook(" + (thread[0] ? "co" : "") +
                               ") debug.sethook() return (n > 0 and 'fired' or 'none') .. ' ' .. count";
      EXPECT_EQ(eval(code), r.expected) << r.count << " " << thread;
    }
  }
  // Not an integer: the library's own error.
  EXPECT_EQ(eval("return select(2, pcall(debug.sethook, print, '', 2.5))"),
            "bad argument #3 to 'debug.sethook' (number has no integer representation)");
}

// The crashes of the list, each as the script that caused it.
TEST(ScriptReach, EachCrashIsAScriptErrorOrASaneValue) {
  Client eval;
  struct Case {
    const char* name;
    const char* code;
    const char* expected;  // the result, or the start of the error's message after "error: "
  } cases[] = {
      {"a GameObject given a file's metatable, then written",
       "local go = GameObject('g') debug.setmetatable(go, getmetatable(io.stdout)) return go:write('x')",
       "error: test:1: attempt to call a nil value (field 'setmetatable')"},
      {"the same through the plain setmetatable",
       "local go = GameObject('g') return select(2, pcall(setmetatable, go, getmetatable(io.stdout)))",
       "bad argument #1 to 'setmetatable' (table expected, got GameObject)"},
      {"a file and a Vector3 sent as sockets",
       "local s = require('socket.core').tcp() "
       "return select(2, pcall(s.getfd, io.stdout)) .. ' | ' .. select(2, pcall(s.close, Vector3(1, 2, 3)))",
       "bad argument #1 to '?' (tcp{any} expected) | bad argument #1 to '?' (tcp{any} expected)"},
      {"a file's method on a socket",
       "local s = require('socket.core').tcp() return select(2, pcall(io.stdout.write, s, 'x'))",
       "bad argument #1 to '?' (FILE* expected, got tcp{master})"},
      {"the registry", "return debug.getregistry()",
       "error: test:1: attempt to call a nil value (field 'getregistry')"},
      {"an enet peer's user value",
       "local enet = require('enet') local h = enet.host_create() "
       "local p = h:connect('127.0.0.1:9') return debug.setuservalue(p, nil, 1)",
       "error: test:1: attempt to call a nil value (field 'setuservalue')"},
      {"an enet host's user value read", "return debug.getuservalue(require('enet').host_create(), 1)",
       "error: test:1: attempt to call a nil value (field 'getuservalue')"},
      {"an enet peer outlives its destroyed host",
       "local enet = require('enet') local h = enet.host_create() local p = h:connect('127.0.0.1:9') "
       "h:destroy() "
       "h = nil collectgarbage() return select(2, pcall(p.send, p, 'x')) .. ' ' .. tostring(p)",
       "enet: host destroyed enet.peer (host destroyed)"},
      {"the stack slots of string.gsub while it calls back",
       "local s = string.rep('ab', 64) .. tostring(os.time()) "
       "local r = string.gsub(s, 'a', function(c) "
       "  s = nil debug.setlocal(2, 1, nil) collectgarbage() collectgarbage() return 'A' end) "
       "return r:sub(1, 6) .. ' ' .. #r",
       "AbAbAb 138"},
      {"a C frame has no locals to read",
       "local got = {} string.gsub('abc', 'b', function() got[1] = debug.getlocal(2, 1) "
       "  got[2] = debug.getlocal(2, -1) got[3] = debug.setlocal(2, 1, 'x') got[4] = debug.getlocal('2', 1) "
       "  got[5] = debug.setlocal(2.0, 1, 'x') got[6] = debug.getlocal(coroutine.running(), 2, 1) end) "
       "return tostring(got[1]) .. tostring(got[2]) .. tostring(got[3]) .. tostring(got[4]) .. "
       "  tostring(got[5]) .. tostring(got[6])",
       "nilnilnilnilnilnil"},
      {"upvalues of C functions cannot be joined",
       "local up = 1 local f = function() return up end local w = coroutine.wrap(f) "
       "return select(2, pcall(debug.upvaluejoin, w, 1, f, 1)) .. ' | ' .. select(2, "
       "pcall(debug.upvaluejoin, f, 1, w, 1))",
       "bad argument #1 to 'debug.upvaluejoin' (Lua function expected) | bad argument #3 to "
       "'debug.upvaluejoin' (Lua "
       "function expected)"},
      {"the C function of every level while lpeg calls a match-time capture",
       "local lpeg = require('lpeg') local found = {} "
       "local p = lpeg.Cmt(lpeg.P(1), function() for l = 1, 30 do local i = debug.getinfo(l, 'fS') "
       "  if i and i.what == 'C' and i.func ~= nil then found[#found + 1] = l end end return true end) "
       "lpeg.match(p, 'x') local co = coroutine.create(function() lpeg.match(lpeg.Cmt(lpeg.P(1), function() "
       "  coroutine.yield() return true end), 'x') end) coroutine.resume(co) "
       "for l = 0, 30 do local i = debug.getinfo(co, l, 'f') if i and i.func ~= nil and "
       "debug.getinfo(i.func, 'S').what "
       "  == 'C' then found[#found + 1] = 'co' .. l end end "
       "return #found .. ' ' .. table.concat(found, ',')",
       "0 "},
      {"the C functions running a coroutine's __close",
       "local found, main = 0, coroutine.running() "
       "local co = coroutine.create(function() local x <close> = setmetatable({}, {__close = function() "
       "  for l = 0, 30 do for _, i in ipairs({debug.getinfo(l, 'f') or {}, debug.getinfo(main, l, 'f') or "
       "{}}) do "
       "    if i.func and debug.getinfo(i.func, 'S').what == 'C' then found = found + 1 end end end end}) "
       "  coroutine.yield() end) "
       "coroutine.resume(co) assert(coroutine.close(co)) return found",
       "0"},
      {"a class table's metatable, whose functions take the class table as given",
       "local mt = getmetatable(GameObject) return tostring(mt) .. ' ' .. tostring(pcall(setmetatable, "
       "GameObject, nil))",
       "false false"},
      {"a C function handed to getinfo is not handed back", "return tostring(debug.getinfo(print, 'f').func)",
       "nil"},
  };
  for (const auto& c : cases) {
    const std::string got = eval(c.code);
    const std::string expected = c.expected;
    if (expected.rfind("error: ", 0) == 0) {
      EXPECT_EQ(got.rfind(expected, 0), 0u) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, expected) << c.name;
    }
  }
  // The state goes on.
  EXPECT_EQ(eval("return GameObject('after').name"), "after");
}

}  // namespace
