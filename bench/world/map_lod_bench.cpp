// The level-of-detail update of the map library over 10,000 entries and a moving check point, against a
// plain loop of the same distance tests over the float array the scene manager hands over.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/lua/map_lod.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kSteps = 64;  // check points along a line through the field, one update each

// Entries over a 1,000 x 1,000 field, reaching 20 to 120: a few hundred change at each step.
std::vector<float> Bounds() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0, 1000), reach(20, 120), height(0, 30);
  std::vector<float> b;
  b.reserve(kEntries * 4);
  for (int i = 0; i < kEntries; ++i) {
    b.push_back(pos(rng));
    b.push_back(height(rng));
    b.push_back(pos(rng));
    b.push_back(reach(rng));
  }
  return b;
}

float StepX(int s) { return 100.0f + 12.5f * float(s); }

void BM_MapLodMgrUpdate(benchmark::State& state) {
  const std::vector<float> bounds = Bounds();
  const intptr_t h = MapLodMgr_New();
  MapLodMgr_SetBounds(h, bounds.data(), kEntries);
  int64_t reported = 0;
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) {
      int32_t *add = nullptr, *rem = nullptr;
      int add_n = 0, rem_n = 0;
      MapLodMgr_Update(h, StepX(s), 10, 500, &add, &add_n, &rem, &rem_n);
      reported += add_n + rem_n;
      benchmark::DoNotOptimize(add);
      benchmark::DoNotOptimize(rem);
    }
  }
  benchmark::DoNotOptimize(reported);
  state.SetItemsProcessed(state.iterations() * kSteps * kEntries);
  MapLodMgr_Destroy(h);
}
BENCHMARK(BM_MapLodMgrUpdate);

// The baseline: the distance test of every entry at every step, straight from the array, counting the
// entries in reach (no state kept, nothing reported).
void BM_PlainDistanceLoop(benchmark::State& state) {
  const std::vector<float> bounds = Bounds();
  int64_t inside = 0;
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) {
      const float px = StepX(s), py = 10, pz = 500;
      int n = 0;
      for (int i = 0; i < kEntries; ++i) {
        const float* e = &bounds[size_t(i) * 4];
        const float dx = e[0] - px, dy = e[1] - py, dz = e[2] - pz;
        n += (dx * dx + dy * dy + dz * dz) <= e[3] * e[3];
      }
      inside += n;
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(inside);
  state.SetItemsProcessed(state.iterations() * kSteps * kEntries);
}
BENCHMARK(BM_PlainDistanceLoop);

}  // namespace
