// Runaway scripts against the watchdog's break and the last resort: every call C++ makes into the
// scripts passes ScriptPcall, whose call window a watchdog thread watches (here with a limit of 50 ms
// and a last resort after 300 ms). Each shape ends broken, or, where a break cannot land, by the last
// resort, which ends the process: those run in a death test's own process.
#include "engine/lua/lua_function.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/lua_stack.h"
#include "engine/lua/lua_state.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine::lua {
namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The runtime's own watchdog, shortened: looks every 5 ms and asks for the break once a call window
// has been open longer than the limit, again at every look while it stays open.
class Watchdog {
 public:
  explicit Watchdog(lua_State*, double limit_seconds = 0.05) {
    SetCallClock(&SteadySeconds);
    SetWatchLimitSeconds(limit_seconds);
    SetWatchPeriodMs(5);
  }
  ~Watchdog() {
    SetWatchLimitSeconds(0);
    SetWatchPeriodMs(0);
    SetCallClock(nullptr);
  }
};

// Runs code as the client calls the scripts (ScriptPcall, no window of the test's own): "" or the error.
std::string Call(lua_State* L, const std::string& code) {
  const int base = lua_gettop(L);
  std::string error;
  if (luaL_loadbufferx(L, code.data(), code.size(), "=runaway", "t") != LUA_OK ||
      ScriptPcall(L, 0, 0, 0) != LUA_OK) {
    error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
  }
  lua_settop(L, base);
  return error;
}

// A C function that never returns: the break's hook never fires inside one C call.
int SpinInC(lua_State*) {
  volatile unsigned long n = 0;
  for (;;) n = n + 1;
}

// A wait that is taken up again whenever a signal interrupts it.
int WaitRestarting(lua_State*) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  char c;
  while (read(fds[0], &c, 1) < 0 && errno == EINTR) {
  }
  return 0;
}

TEST(LuaRuntimeBreak, TheFinalizerBreakKnowsThisLuasLayout) {
  // Without the proof a break could not turn a finalizer's hooks back on, and the finalizer rows below
  // would end only by the last resort: a change of Lua's layout shows here first.
  EXPECT_TRUE(FinalizerBreakProven());
}

TEST(LuaRuntimeBreak, EveryRunawayShapeEndsBroken) {
  const std::string spin = "function() while true do end end";
  struct Case {
    const char* name;
    std::string code;
  } cases[] = {
      {"resume in a loop inside pcall, in a coroutine",
       "coroutine.wrap(function() while true do pcall(coroutine.resume, coroutine.create(" + spin +
           ")) end end)()"},
      {"wrap in a loop inside pcall, in a coroutine",
       "coroutine.wrap(function() while true do pcall(coroutine.wrap(" + spin + ")) end end)()"},
      {"resume inside pcall three coroutines deep",
       "local function deeper(n) if n == 0 then while true do end end "
       "while true do pcall(coroutine.resume, coroutine.create(function() deeper(n - 1) end)) end end deeper(3)"},
      {"a looping __close run by coroutine.close",
       "local co = coroutine.create(function() local x <close> = setmetatable({}, {__close = " + spin +
           "}) coroutine.yield() end) coroutine.resume(co) while true do pcall(coroutine.close, co) end"},
      {"a looping __close run by wrap's cleanup after an error",
       "while true do pcall(coroutine.wrap(function() local x <close> = setmetatable({}, {__close = " + spin +
           "}) error('x') end)) end"},
      {"a looping xpcall message handler", "while true do xpcall(error, " + spin + ") end"},
      {"an xpcall message handler that removes the hook",
       "xpcall(" + spin + ", function(m) debug.sethook() while true do end end)"},
      {"removing the hook in a loop", "while true do pcall(debug.sethook) end"},
      {"a script hook of its own set first", "debug.sethook(function() end, '', 1) while true do end"},
      {"a script hook that loops", "debug.sethook(" + spin + ", 'l') local x = 1 while true do x = x + 1 end"},
      {"a looping finalizer", "setmetatable({}, {__gc = " + spin + "}) collectgarbage() while true do end"},
      {"pcall inside a looping finalizer",
       "setmetatable({}, {__gc = function() while true do pcall(" + spin + ") end end}) collectgarbage() "
       "while true do end"},
      {"thirty looping finalizers in one collection",
       "for i = 1, 30 do setmetatable({}, {__gc = " + spin + "}) end collectgarbage() while true do end"},
  };
  for (const auto& c : cases) {
    LuaState state;
    Watchdog watchdog(state);
    const auto start = std::chrono::steady_clock::now();
    const std::string error = Call(state, c.code);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(error.find(kBreakMessage), std::string::npos) << c.name << ": " << error;
    // Well within the last resort's delay of the client (20 s); the finalizers take one signal each.
    EXPECT_LT(took, std::chrono::seconds(10)) << c.name;
    EXPECT_EQ(Call(state, "x = 1 + 1"), "") << c.name << ": state usable after the break";
    EXPECT_EQ(CallStartedAt(state), 0.0) << c.name;
  }
}

TEST(LuaRuntimeBreak, AReadOfAPipeHeldOpenEnds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(dup2(fds[0], STDIN_FILENO), 0);
  std::string error;
  {
    LuaState state;
    Watchdog watchdog(state);
    error = Call(state, "while true do io.read() end");
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(fds[0]);
  close(fds[1]);
  clearerr(stdin);
  EXPECT_NE(error.find(kBreakMessage), std::string::npos) << error;
}

TEST(LuaRuntimeBreak, ALoopingFinalizerAtCloseEnds) {
  auto* state = new LuaState;
  lua_State* L = *state;
  ASSERT_EQ(Call(L, "keep = setmetatable({}, {__gc = function() closed_in = true while true do end end})"), "");
  Watchdog watchdog(L);
  const auto start = std::chrono::steady_clock::now();
  delete state;  // lua_close runs the finalizer inside a window of its own
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// C++ called by the scripts calling back into them stays inside the outer call's window.
int CallBack(lua_State* L) {
  lua_pushnumber(L, CallStartedAt(L));
  LuaFunction f(L, 1);
  lua_pushboolean(L, f.Call());
  lua_pushnumber(L, CallStartedAt(L));
  return 3;
}
int Started(lua_State* L) {
  lua_pushnumber(L, CallStartedAt(L));
  return 1;
}

TEST(LuaRuntimeBreak, NestedCallsStayInTheOuterWindow) {
  LuaState state;
  lua_State* L = state;
  SetCallClock(&SteadySeconds);
  lua_register(L, "call_back", CallBack);
  lua_register(L, "started", Started);
  EXPECT_EQ(CallStartedAt(L), 0.0);
  ASSERT_EQ(Call(L, "outer = started() before, ok, after = call_back(function() inner = started() end)"), "");
  lua_getglobal(L, "outer");
  lua_getglobal(L, "inner");
  lua_getglobal(L, "before");
  lua_getglobal(L, "after");
  EXPECT_GT(lua_tonumber(L, -4), 0.0);
  for (int i = -3; i <= -1; ++i) EXPECT_EQ(lua_tonumber(L, i), lua_tonumber(L, -4)) << i;
  lua_settop(L, 0);
  EXPECT_EQ(CallStartedAt(L), 0.0);
  SetCallClock(nullptr);

  // A runaway callback is broken, the C++ that called it gets false, and the break goes on in the outer
  // call instead of letting it run on.
  Watchdog watchdog(L);
  const std::string error = Call(L, "local ok = call_back(function() while true do end end) while true do end");
  EXPECT_NE(error.find(kBreakMessage), std::string::npos) << error;
}

TEST(LuaRuntimeBreak, EveryHeldCallbackRunsInAWindow) {
  LuaState state;
  lua_State* L = state;
  lua_register(L, "started", Started);
  ASSERT_EQ(Call(L, "function seen() return started() end"), "");
  lua_getglobal(L, "seen");
  LuaFunction f(L, -1);
  lua_pop(L, 1);
  const std::optional<double> inside = f.Invoke<double>();
  ASSERT_TRUE(inside.has_value());
  EXPECT_GT(*inside, 0.0);
  EXPECT_EQ(CallStartedAt(L), 0.0);
}

// The tracking coroutine.close and debug.sethook behave as the library's while no break is pending.
TEST(LuaRuntimeBreak, CloseAndSetHookKeepTheLibrarysResultsWithoutABreak) {
  LuaState state;
  lua_State* L = state;
  struct Case {
    const char* name;
    const char* code;  // sets `got`
    const char* want;
  } cases[] = {
      {"closing a suspended coroutine runs its __close",
       "local closed = false local co = coroutine.create(function() local x <close> = setmetatable({}, "
       "{__close = function() closed = true end}) coroutine.yield() end) coroutine.resume(co) "
       "got = tostring(coroutine.close(co)) .. ' ' .. tostring(closed) .. ' ' .. coroutine.status(co)",
       "true true dead"},
      {"a failing __close gives false and its error",
       "local co = coroutine.create(function() local x <close> = setmetatable({}, {__close = function() "
       "error('boom', 0) end}) coroutine.yield() end) coroutine.resume(co) "
       "local ok, e = coroutine.close(co) got = tostring(ok) .. ' ' .. e",
       "false boom"},
      {"closing the running coroutine is an error",
       "got = select(2, coroutine.wrap(function() return pcall(coroutine.close, coroutine.running()) end)())",
       "cannot close a running coroutine"},
      {"closing a value that is not a coroutine is an error",
       "got = select(2, pcall(coroutine.close, 42))", "bad argument #1 to 'coroutine.close' (thread expected, got number)"},
      {"a script's line hook runs and can be removed",
       "local lines = 0 debug.sethook(function() lines = lines + 1 end, 'l') local a = 1\nlocal b = 2\n"
       "debug.sethook() got = tostring(lines >= 2) .. ' ' .. tostring(debug.gethook())",
       "true nil"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Call(L, c.code), "") << c.name;
    lua_getglobal(L, "got");
    EXPECT_STREQ(lua_tostring(L, -1), c.want) << c.name;
    lua_pop(L, 1);
  }
}

// Where a break cannot land: the process ends itself with its own status and a line naming the call.
void RunToTheLastResort(const char* code) {
  SetLastResortDelayMs(300);
  LuaState state;
  lua_register(state, "spin_in_c", SpinInC);
  lua_register(state, "wait_restarting", WaitRestarting);
  Watchdog watchdog(state);
  LuaFunction f;
  if (luaL_loadbufferx(state, code, std::strlen(code), "=runaway", "t") == LUA_OK) {
    // A function of its own, so that the line names it.
    f = LuaFunction(state, -1);
    lua_pop(state, 1);
    f.Call();
  }
  std::fprintf(stderr, "the call ended\n");
  std::exit(0);
}

TEST(LuaRuntimeBreakDeathTest, WhereABreakCannotLandTheProcessEndsBounded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* cases[] = {
      "spin_in_c()",
      "wait_restarting()",
  };
  for (const char* code : cases) {
    EXPECT_EXIT(RunToTheLastResort(code), ::testing::ExitedWithCode(kLastResortExitStatus),
                "LuaRuntime\\.LastResort: the script call runaway:0 did not end 300 ms after the watchdog's break "
                "was asked; ending the process \\(exit status 5\\)")
        << code;
  }
}

// The break raised by the hook leaves hooks on, so that a message handler it starts is broken as any
// other code is: a looping handler ends with the break long before the last resort (3 s here).
void RunExpectingTheBreak(const char* code) {
  SetLastResortDelayMs(3000);
  LuaState state;
  Watchdog watchdog(state);
  const std::string error = Call(state, code);
  std::fprintf(stderr, "the call ended: %s\n", error.c_str());
  std::exit(0);
}

TEST(LuaRuntimeBreakDeathTest, ALoopingMessageHandlerIsBrokenNotEndedByTheLastResort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* cases[] = {
      "xpcall(function() error('x') end, function(e) while true do end end)",
      "xpcall(function() while true do end end, function(e) local n = 0 while true do n = n + 1 end end)",
      "local ok = xpcall(error, function(e) while true do end end) while true do end",
      // The handler's own loop is hooked too, so each level fails at once until the C stack runs out.
      "xpcall(error, function(m) while true do pcall(function() while true do end end) end end)",
  };
  for (const char* code : cases) {
    EXPECT_EXIT(RunExpectingTheBreak(code), ::testing::ExitedWithCode(0),
                "the call ended: .*script call broken by the watchdog")
        << code;
  }
}

// A push from C++ may start a collection, and the collection a finalizer: the pushes of a held call's
// arguments are inside its window, so a looping finalizer there is broken (here the watchdog's 50 ms;
// without the window nothing would ever end it, and the alarm would).
void PushUntilTheFinalizerRuns() {
  alarm(20);
  LuaState state;
  lua_State* L = state;
  Watchdog watchdog(state);
  const std::string made =
      Call(L,
           "collectgarbage('stop') collectgarbage('incremental', 0, 1000) function f(s) end "
           "setmetatable({}, {__gc = function() in_gc = true while true do end end})");
  lua_getglobal(L, "f");
  LuaFunction f(L, -1);
  lua_pop(L, 1);
  lua_gc(L, LUA_GCRESTART);
  bool in_gc = false;
  bool called = true;
  const std::string big(4096, 'x');
  for (int i = 0; i < 100000 && !in_gc; ++i) {
    called = f.Call(big);
    lua_getglobal(L, "in_gc");
    in_gc = lua_toboolean(L, -1);
    lua_pop(L, 1);
  }
  std::fprintf(stderr, "made: '%s', finalizer ran: %d, the call that ran it succeeded: %d\n", made.c_str(),
               in_gc, called);
  std::exit(0);
}

TEST(LuaRuntimeBreakDeathTest, AFinalizerThatAPushStartsRunsInTheCallsWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The break lands in the finalizer (its error becomes Lua's warning) and then in the call itself.
  EXPECT_EXIT(PushUntilTheFinalizerRuns(), ::testing::ExitedWithCode(0),
              "made: '', finalizer ran: 1, the call that ran it succeeded: 0");
}

int WindowId(lua_State* L) {
  lua_pushinteger(L, lua_Integer(CallWindowOf(L).id));
  return 1;
}
int AskBreakOf(lua_State* L) {
  lua_pushboolean(L, RequestBreak(L, std::uint64_t(luaL_checkinteger(L, 1))));
  return 1;
}

// A break request names its window: one aimed at a window that has ended is refused and the call that
// runs now goes on; one aimed at the open window breaks it.
TEST(LuaRuntimeBreak, ABreakAskedForAWindowThatEndedLeavesTheNextCallAlone) {
  LuaState state;
  lua_State* L = state;
  lua_register(L, "window_id", WindowId);
  lua_register(L, "ask_break_of", AskBreakOf);
  ASSERT_EQ(Call(L, "first = window_id()"), "");
  lua_getglobal(L, "first");
  const lua_Integer first = lua_tointeger(L, -1);
  lua_pop(L, 1);
  EXPECT_GT(first, 0);
  EXPECT_EQ(CallWindowOf(L).id, 0u);  // none open between calls
  EXPECT_FALSE(RequestBreak(L, std::uint64_t(first)));
  ASSERT_EQ(Call(L, "asked = ask_break_of(first) local n = 0 for i = 1, 100000 do n = n + i end done = n"),
            "");
  lua_getglobal(L, "asked");
  lua_getglobal(L, "done");
  EXPECT_FALSE(lua_toboolean(L, -2));
  EXPECT_EQ(lua_tointeger(L, -1), 5000050000);
  lua_pop(L, 2);
  const std::string error = Call(L, "ask_break_of(window_id()) while true do end");
  EXPECT_NE(error.find(kBreakMessage), std::string::npos) << error;
}

// The last resort's line is not waited on past its bound: with stderr a pipe that is full and that
// nobody reads, the process still ends with status 5, with or without the host's report (which
// blocks on stderr here).
void SpinWithStderrAFullPipe(bool host_report) {
  alarm(20);
  int fds[2];
  if (pipe(fds) != 0) std::exit(3);
  dup2(fds[1], STDERR_FILENO);
  fcntl(STDERR_FILENO, F_SETFL, fcntl(STDERR_FILENO, F_GETFL) | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(STDERR_FILENO, block.data(), block.size()) > 0) {
  }
  fcntl(STDERR_FILENO, F_SETFL, fcntl(STDERR_FILENO, F_GETFL) & ~O_NONBLOCK);
  if (host_report) {
    SetLastResort([](const char* line) {
      std::fputs(line, stderr);
      std::fflush(stderr);
    });
  }
  SetLastResortDelayMs(300);
  LuaState state;
  lua_register(state, "spin_in_c", SpinInC);
  Watchdog watchdog(state);
  Call(state, "spin_in_c()");
  std::exit(0);
}

TEST(LuaRuntimeBreakDeathTest, TheLastResortEndsAtItsBoundWithStderrAFullPipe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool host_report : {false, true}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(SpinWithStderrAFullPipe(host_report), ::testing::ExitedWithCode(kLastResortExitStatus), "")
        << "host report " << host_report;
    // 50 ms to the break, 300 ms to the last resort, 2 s for the host's report, 0.5 s for the line.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
        << "host report " << host_report;
  }
}

// Windows name their call by the function's address, the name made once while the function lives:
// after many functions, freed and made again at addresses the freed ones had, the last resort's line
// still names the function that is stuck, by its own line.
void SpinAfterManyNamedCalls() {
  SetLastResortDelayMs(300);
  LuaState state;
  lua_State* L = state;
  lua_register(L, "spin_in_c", SpinInC);
  Watchdog watchdog(state);
  for (int round = 0; round < 3; ++round) {
    std::string code = "local fs = {}\n";
    for (int i = 0; i < 200; ++i) code += "fs[#fs + 1] = function() end\n";
    code += "return fs";
    luaL_loadbufferx(L, code.data(), code.size(), "=many", "t");
    lua_call(L, 0, 1);
    for (int i = 1; i <= 200; ++i) {
      lua_rawgeti(L, -1, i);
      LuaFunction(L, -1).Call();
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT);
  }
  const char* code = "local unused = 1\n\nreturn function() spin_in_c() end";
  luaL_loadbufferx(L, code, std::strlen(code), "=stuck", "t");
  lua_call(L, 0, 1);
  LuaFunction(L, -1).Call();
  std::exit(0);
}

TEST(LuaRuntimeBreakDeathTest, TheLastResortNamesTheStuckFunctionAfterManyOthers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SpinAfterManyNamedCalls(), ::testing::ExitedWithCode(kLastResortExitStatus),
              "LuaRuntime\\.LastResort: the script call stuck:3 did not end");
}

}  // namespace
}  // namespace engine::lua
