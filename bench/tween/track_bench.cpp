// Track animations on the path a game takes when it shows a popup again: the component's cached track
// tweeners are restarted (what enabling it does) and played to their ends, each end reaching the
// component's completion delegate with the track index. Once every tweener is cached, a replay should
// allocate nothing. And the same replay with the completions delivered to the scripts as games receive
// them: the popups registered for event 123, the queue handed to Lua as the frame's event table.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/tween/tween_allocations.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "host/game_event_lua.h"
#include "host/game_event_mgr.h"
#include "tween/tween_manager.h"
#include "tween/ui_tween_animation.h"
#include "tween/ui_tween_event_binders.h"

namespace {

using namespace Tweening;

constexpr int kPopups = 1000;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFramesPerReplay = 20;  // 0.33 s: both tracks have ended

// The popups: each a Scale track of 0.2 s after 0.05 s and a Fade track of 0.3 s.
std::vector<UITweenAnimation*> MakePopups() {
  std::vector<UITweenAnimation*> popups;
  popups.reserve(kPopups);
  for (int i = 0; i < kPopups; ++i) {
    auto* go = engine::GameObject::Create("Popup");
    go->AddComponent<engine::RectTransform>();
    auto* a = go->AddComponent<UITweenAnimation>();
    a->AddScaleAnim(0.2f, 0.05f, 1, LoopType::Restart, Ease::OutBack, {0.5f, 0.5f, 1}, {1, 1, 1});
    a->AddFadeAnim(0.3f, 0.0f, 1, LoopType::Restart, Ease::Linear, 0.0f, 1.0f);
    popups.push_back(a);
  }
  return popups;
}

void BM_ReplayCachedTracks(benchmark::State& state) {
  engine::FrameLoop loop;
  const std::vector<UITweenAnimation*> popups = MakePopups();
  long ends = 0;
  for (UITweenAnimation* a : popups) a->CompleteCallBack = [&ends](int32_t index) { ends += index + 1; };
  auto replay = [&] {
    for (UITweenAnimation* a : popups) a->Restart();
    for (int f = 0; f < kFramesPerReplay; ++f) TweenManager::UpdateTweens(UpdateType::Normal, kFrame);
  };
  replay();  // makes and caches every track tweener
  long allocations = 0;
  for (auto _ : state) {
    const long before = TweenBenchAllocations();
    replay();
    allocations += TweenBenchAllocations() - before;
  }
  if (ends != 3L * kPopups * (static_cast<long>(state.iterations()) + 1)) state.SkipWithError("a track did not end");
  state.counters["allocs_per_replay"] =
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kPopups);
  TweenManager::ClearAll();
}
BENCHMARK(BM_ReplayCachedTracks)->Unit(benchmark::kMillisecond);

// Lua's allocator, counting the blocks it hands out (a new block or a grown one).
void* CountingLuaAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  if (!ptr || nsize > osize) ++*static_cast<long*>(ud);
  return std::realloc(ptr, nsize);
}

void BM_ReplayTracksToScripts(benchmark::State& state) {
  engine::FrameLoop loop;
  RegisterTweenUIEventBinders();
  GameEventMgr* events = GameEventMgr::GetInstance();
  events->GetAllEvents();
  long lua_blocks = 0;
  lua_State* L = lua_newstate(CountingLuaAlloc, &lua_blocks);
  GameEventLuaPushers pushers;
  const std::vector<UITweenAnimation*> popups = MakePopups();
  for (UITweenAnimation* a : popups) events->RegisterUIEvent(a->gameObject(), GameEventMgr::ET_UITweenComplete);
  long delivered = 0;
  auto replay = [&] {
    for (UITweenAnimation* a : popups) a->Restart();
    for (int f = 0; f < kFramesPerReplay; ++f) {
      TweenManager::UpdateTweens(UpdateType::Normal, kFrame);
      PushGameEventList(L, events->GetAllEvents(), pushers);  // the frame's table, as the scripts get it
      delivered += long(lua_rawlen(L, -1));
      lua_settop(L, 0);
    }
  };
  replay();
  replay();  // the queue and Lua's heap have grown to a replay's size
  delivered = 0;
  long allocations = 0, lua_before = lua_blocks;
  for (auto _ : state) {
    const long before = TweenBenchAllocations();
    replay();
    allocations += TweenBenchAllocations() - before;
  }
  const double completions = double(state.iterations()) * 2 * kPopups;
  if (double(delivered) != completions) state.SkipWithError("a completion did not reach the scripts");
  state.counters["allocs_per_completion"] = double(allocations) / completions;
  state.counters["lua_blocks_per_completion"] = double(lua_blocks - lua_before) / completions;
  lua_close(L);
  TweenManager::ClearAll();
}
BENCHMARK(BM_ReplayTracksToScripts)->Unit(benchmark::kMillisecond);

}  // namespace
