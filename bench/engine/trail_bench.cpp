// Trail points: AddPosition on a trail that keeps its full 65,536 points (each call drops the oldest)
// against one that keeps a few hundred; both should cost the same per point.
#include <benchmark/benchmark.h>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"

namespace {

using namespace engine;

constexpr int kPoints = 10000;

void AddPoints(benchmark::State& state, int kept) {
  FrameLoop loop;
  auto* t = GameObject::Create("Trail")->AddComponent<TrailRenderer>();
  for (int i = 0; i < kept; ++i) t->AddPosition(Vector3(float(i), 0, 0));
  float x = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) t->AddPosition(Vector3(x += 1, 0, 0));
    state.PauseTiming();
    if (kept < int(TrailRenderer::kMaxPoints)) {
      t->Clear();
      for (int i = 0; i < kept; ++i) t->AddPosition(Vector3(float(i), 0, 0));
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(t->positionCount());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_TrailAddPositionAtCap(benchmark::State& state) { AddPoints(state, int(TrailRenderer::kMaxPoints)); }
BENCHMARK(BM_TrailAddPositionAtCap)->Unit(benchmark::kMicrosecond);

void BM_TrailAddPositionFewKept(benchmark::State& state) { AddPoints(state, 500); }
BENCHMARK(BM_TrailAddPositionFewKept)->Unit(benchmark::kMicrosecond);

}  // namespace
