// The break signal's cost while no break is pending: a tight Lua loop with the watchdog armed (call
// window open, a watchdog thread polling) against the same loop without any of it.
#include "engine/lua/lua_runtime.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr const char* kLoop = "local n = 0 for i = 1, 1000000 do n = n + i end return n";

lua_State* NewLoopState(int* ref) {
  lua_State* L = engine::lua::NewState();
  luaL_openlibs(L);
  luaL_loadstring(L, kLoop);
  *ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return L;
}

void BM_TightLoopWatchdogArmed(benchmark::State& st) {
  int ref = 0;
  lua_State* L = NewLoopState(&ref);
  std::atomic<bool> stop{false};
  std::thread watchdog([&] {
    // Polls like the host's watchdog, without ever finding a call overdue.
    while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  for (auto _ : st) {
    engine::lua::BeginBreakWindow(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pcall(L, 0, 1, 0);
    lua_pop(L, 1);
    engine::lua::EndBreakWindow(L);
  }
  stop = true;
  watchdog.join();
  engine::lua::CloseState(L);
}
// The two sides differ by a few instructions per call of 69 million: many short repetitions, so that the
// fastest of each side is its own cost and not a quiet moment of the machine.
BENCHMARK(BM_TightLoopWatchdogArmed)->Unit(benchmark::kMillisecond)->MinTime(0.02)->Repetitions(60);

void BM_TightLoopPlain(benchmark::State& st) {
  int ref = 0;
  lua_State* L = NewLoopState(&ref);
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pcall(L, 0, 1, 0);
    lua_pop(L, 1);
  }
  engine::lua::CloseState(L);
}
BENCHMARK(BM_TightLoopPlain)->Unit(benchmark::kMillisecond)->MinTime(0.02)->Repetitions(60);

}  // namespace
