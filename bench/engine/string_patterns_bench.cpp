// The string library's pattern functions as games call them (finding a key, reading fields, filling a
// template, trimming), ours against the stock library's on the same text and the same calls.
#include "engine/lua/string_patterns.h"

#include <benchmark/benchmark.h>

#include "engine/lua/lua_runtime.h"

namespace {

// Times a round of string calls on prepared text, run in a Lua state opened either with the
// engine's libraries or with Lua's own. The chunk builds text, template and fields once and
// returns a closure, so this set-up stays out of the timed loop. "player_40" stands only in the
// last of the 40 entries, so the plain search crosses nearly the whole text. The closure returns a
// sum of positions, lengths and counts.
constexpr const char* kWork = R"lua(
  local text = {}
  for i = 1, 40 do
    text[#text + 1] = ("[12:0%d:33] player_%d: got %d gold at (%d, %d) -- {item=%d} "):format(i % 10, i, i * 7, i, i * 3, i)
  end
  text = table.concat(text)
  local template = "Hello {name}, you have {count} new messages in {box}."
  local fields = { name = "Ann", count = "3", box = "inbox" }
  return function()
    local n = 0
    for i = 1, 50 do
      n = n + (string.find(text, "player_40", 1, true) or 0)
      n = n + (string.find(text, "got (%d+) gold") or 0)
      for who, gold in string.gmatch(text, "(player_%d+): got (%d+)") do n = n + #who end
      local s = string.gsub(template, "{(%w+)}", fields)
      n = n + #s
      local t = string.match("   padded line   ", "^%s*(.-)%s*$")
      n = n + #t
      local u, k = string.gsub(text, "%s+", " ")
      n = n + k
    end
    return n
  end
)lua";

void Run(benchmark::State& st, bool ours) {
  lua_State* L = engine::lua::NewState();
  if (ours) {
    engine::lua::OpenStandardLibraries(L);
  } else {
    luaL_openlibs(L);
  }
  // Leaves the closure on top of the stack for luaL_ref to take. On failure the message there
  // belongs to the state, so it is reported before the state closes.
  if (luaL_dostring(L, kWork) != LUA_OK) {
    st.SkipWithError(lua_tostring(L, -1));
    engine::lua::CloseState(L);
    return;
  }
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pcall(L, 0, 1, 0);
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  engine::lua::CloseState(L);
}

void BM_PatternFunctions(benchmark::State& st) { Run(st, true); }
BENCHMARK(BM_PatternFunctions)->Unit(benchmark::kMicrosecond);

void BM_StockPatternFunctions(benchmark::State& st) { Run(st, false); }
BENCHMARK(BM_StockPatternFunctions)->Unit(benchmark::kMicrosecond);

}  // namespace
