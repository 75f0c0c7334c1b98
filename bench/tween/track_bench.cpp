// Track animations on the path a game takes when it shows a popup again: the component's cached track
// tweeners are restarted (what enabling it does) and played to their ends, each end reaching the
// component's completion delegate with the track index. Once every tweener is cached, a replay should
// allocate nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/tween/tween_allocations.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "tween/tween_manager.h"
#include "tween/ui_tween_animation.h"

namespace {

using namespace Tweening;

constexpr int kPopups = 1000;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFramesPerReplay = 20;  // 0.33 s: both tracks have ended

void BM_ReplayCachedTracks(benchmark::State& state) {
  engine::FrameLoop loop;
  std::vector<UITweenAnimation*> popups;
  popups.reserve(kPopups);
  long ends = 0;
  for (int i = 0; i < kPopups; ++i) {
    auto* go = engine::GameObject::Create("Popup");
    go->AddComponent<engine::RectTransform>();
    auto* a = go->AddComponent<UITweenAnimation>();
    a->AddScaleAnim(0.2f, 0.05f, 1, LoopType::Restart, Ease::OutBack, {0.5f, 0.5f, 1}, {1, 1, 1});
    a->AddFadeAnim(0.3f, 0.0f, 1, LoopType::Restart, Ease::Linear, 0.0f, 1.0f);
    a->CompleteCallBack = [&ends](int32_t index) { ends += index + 1; };
    popups.push_back(a);
  }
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

}  // namespace
