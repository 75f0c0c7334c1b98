// The collector's pace on a frame-like workload: 100,000 live tables, and each frame 300 short-lived
// tables and strings and 20 objects with a finalizer, against the same frames at Lua's own pace (pause
// 200, step 100, the runtime's pacing left off). The finalized objects are tables with a Lua
// __gc (range(1) 0) or objects of a bound class, as the API's are (range(1) 1). Each iteration is one
// frame, timed on its own, with what the host does at each frame's end (ReleaseDroppedReferences): the
// mean and the 99th percentile of a run's frames are its counters, and the heap at its end.
#include "engine/lua/lua_binding.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/lua_state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr const char* kWorkload = R"(
  live = {}
  for i = 1, 100000 do live[i] = {i, i * 2, name = 'live'} end
  local gc_meta = {__gc = function(o) o.done = true end}
  local sink = 0
  local api = ...
  return function(frame)
    for i = 1, 150 do
      local t = {x = i, y = frame}
      sink = sink + t.x
    end
    for i = 1, 150 do
      local s = string.format('frame %d item %d', frame, i)
      sink = sink + #s
    end
    if api then
      for i = 1, 20 do sink = sink + Marker(frame).frame end
    else
      for i = 1, 20 do setmetatable({frame = frame}, gc_meta) end
    end
    -- A few of the live tables are replaced each frame, as a game's state moves.
    for i = 1, 10 do local k = (frame * 10 + i) % 100000 + 1 live[k] = {k, frame, name = 'live'} end
    return sink
  end
)";

// A small object of the API's kind: a userdata that owns its C++ value and frees it in its finalizer.
struct Marker {
  explicit Marker(int f) : frame(f) {}
  int frame;
};

// range(0): 0 = Lua's own pace, 1 = the runtime's (what NewState sets); range(1): see above.
void BM_CollectorFrames(benchmark::State& st) {
  engine::lua::LuaState state;
  lua_State* L = state;
  const bool runtime_pace = st.range(0) == 1;
  if (!runtime_pace) {
    engine::lua::LeaveCollectorPace(L);
    lua_gc(L, LUA_GCINC, 200, 100, 13);
  }
  engine::lua::Class<Marker>(L, "Marker").Constructor<int>().Field("frame", &Marker::frame);
  luaL_loadstring(L, kWorkload);
  lua_pushboolean(L, st.range(1) == 1);
  lua_call(L, 1, 1);
  const int frame_fn = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_gc(L, LUA_GCCOLLECT);
  std::vector<double> frames;
  frames.reserve(static_cast<std::size_t>(st.max_iterations));
  lua_Integer n = 0;
  for (auto _ : st) {
    const auto begin = std::chrono::steady_clock::now();
    lua_rawgeti(L, LUA_REGISTRYINDEX, frame_fn);
    lua_pushinteger(L, ++n);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
      st.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
    engine::lua::ReleaseDroppedReferences(L);  // the host's end of frame
    frames.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count());
  }
  if (frames.empty()) return;
  double sum = 0;
  for (double f : frames) sum += f;
  std::sort(frames.begin(), frames.end());
  st.counters["ns_per_frame"] = sum / double(frames.size());
  st.counters["ns_per_frame_p99"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  st.counters["heap_bytes_at_end"] = double(engine::lua::MemoryInUse(L));
}
BENCHMARK(BM_CollectorFrames)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(6000)->Unit(benchmark::kMicrosecond);

}  // namespace
