#include "engine/lua/lua_runtime.h"

#include "engine/lua/native_modules.h"
#include "engine/lua/string_patterns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine::lua {
namespace {

struct State {
  State() : L(NewState()) { OpenStandardLibraries(L); }
  ~State() { CloseState(L); }
  // Runs `code` inside a call window; returns "" on success, else the error text.
  std::string Run(const std::string& code) {
    BeginBreakWindow(L);
    std::string error;
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
      error = lua_tostring(L, -1);
      lua_pop(L, 1);
    }
    EndBreakWindow(L);
    return error;
  }
  lua_State* L;
};

// Breaks L from another thread after `delay`, while the main thread runs `code`.
std::string RunWithBreak(State& s, const std::string& code, std::chrono::milliseconds delay,
                         std::chrono::milliseconds* took = nullptr) {
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    std::this_thread::sleep_for(delay);
    while (!done.load()) {
      luaS_SetBreakSig(s.L);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  std::string error = s.Run(code);
  done = true;
  watchdog.join();
  if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return error;
}

TEST(LuaRuntime, BreakEndsAnEndlessLoopFromAnotherThread) {
  struct Case {
    const char* name;
    const char* code;
  } cases[] = {
      {"plain loop", "while true do end"},
      {"loop that swallows errors with pcall", "while true do pcall(function() while true do end end) end"},
      {"loop inside a coroutine", "coroutine.resume(coroutine.create(function() while true do end end))"},
      {"loop inside a wrapped coroutine", "coroutine.wrap(function() while true do end end)()"},
      // One C call that backtracks for minutes: the pattern matcher looks at the break itself.
      {"runaway find", "string.rep('a', 20000):find('.-.-.-b')"},
      {"runaway match in a method call", "local s = string.rep('a', 20000) return s:match('(.-)(.-)(.-)b')"},
      {"runaway gsub", "string.gsub(string.rep('a', 20000), '.-.-.-b', '')"},
      {"runaway gmatch", "for w in string.rep('a', 20000):gmatch('.-.-.-b') do end"},
      {"runaway find swallowed by pcall", "while true do pcall(string.find, string.rep('a', 20000), '.-.-.-b') end"},
      {"runaway find in a coroutine", "coroutine.wrap(function() string.rep('a', 20000):find('.-.-.-b') end)()"},
  };
  for (const auto& c : cases) {
    State s;
    std::chrono::milliseconds took{};
    const std::string error = RunWithBreak(s, c.code, std::chrono::milliseconds(50), &took);
    EXPECT_NE(error.find(kBreakMessage), std::string::npos) << c.name << ": " << error;
    EXPECT_LT(took.count(), 1000) << c.name;
    EXPECT_EQ(s.Run("x = 1 + 1"), "") << c.name << ": state usable after the break";
  }
}

TEST(LuaRuntime, BrokenCallLeavesTheStateUsable) {
  State s;
  ASSERT_NE(RunWithBreak(s, "t = {} while true do t[#t % 10 + 1] = 1 end", std::chrono::milliseconds(30)), "");
  EXPECT_EQ(s.Run("assert(#t > 0) y = string.rep('a', 3)"), "");
  lua_getglobal(s.L, "y");
  EXPECT_STREQ(lua_tostring(s.L, -1), "aaa");
  lua_pop(s.L, 1);
  EXPECT_EQ(lua_gettop(s.L), 0);
  EXPECT_EQ(lua_gethook(s.L), nullptr);
}

TEST(LuaRuntime, LateBreakDoesNotHitTheNextCall) {
  State s;
  EXPECT_EQ(s.Run("x = 1"), "");
  // The window has closed: the break is dropped, not kept for later.
  EXPECT_FALSE(RequestBreak(s.L));
  EXPECT_FALSE(IsBreakPending(s.L));
  EXPECT_EQ(s.Run("local n = 0 for i = 1, 100000 do n = n + i end"), "");
}

TEST(LuaRuntime, BreakAimedAtAnEndedWindowIsIgnoredByTheNextWindow) {
  State s;
  BeginBreakWindow(s.L);
  ASSERT_TRUE(RequestBreak(s.L));  // the signal is handled at once on this thread
  EndBreakWindow(s.L);             // the call ended before its hook fired
  EXPECT_EQ(s.Run("local n = 0 for i = 1, 100000 do n = n + i end"), "");
}

TEST(LuaRuntime, NoHookWhileNoBreakIsPending) {
  State s;
  BeginBreakWindow(s.L);
  EXPECT_EQ(lua_gethook(s.L), nullptr);
  EndBreakWindow(s.L);
}

TEST(LuaRuntime, DebugPrintGoesToTheInstalledFunction) {
  static std::vector<std::string> lines;
  static std::mutex m;
  SetDebugPrintFunc([](const char* text) {
    std::lock_guard<std::mutex> lock(m);
    lines.emplace_back(text);
  });
  State s;
  RunWithBreak(s, "while true do end", std::chrono::milliseconds(10));
  SetDebugPrintFunc(nullptr);
  std::lock_guard<std::mutex> lock(m);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(kBreakMessage), std::string::npos);
}

TEST(LuaRuntime, ExtraLibrariesMakeNativeModulesRequireable) {
  State s;
  luaS_openextlibs(s.L);
  EXPECT_EQ(s.Run("assert(require('lz4').compress) assert(require('sproto.core')) assert(require('utf8').char)"), "");
}

}  // namespace
}  // namespace engine::lua
