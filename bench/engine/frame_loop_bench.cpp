// The frame loop's Update dispatch against a plain loop of virtual calls on the same behaviours.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"

namespace {

constexpr int kBehaviours = 10000;

class EmptyUpdate : public engine::Behaviour {
 public:
  void Update() override {}
};

struct Scene {
  engine::FrameLoop loop;
  std::vector<engine::Behaviour*> behaviours;
  Scene() {
    behaviours.reserve(kBehaviours);
    for (int i = 0; i < kBehaviours; ++i) {
      behaviours.push_back(engine::GameObject::Create("B")->AddComponent<EmptyUpdate>());
    }
    loop.Step(0.02f);  // Start, and drop the callbacks the behaviours don't override
  }
};

void BM_FrameLoopEmptyUpdates(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.loop.Step(0.02f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_FrameLoopEmptyUpdates);

void BM_PlainVirtualUpdates(benchmark::State& state) {
  Scene scene;
  std::vector<engine::Behaviour*>& list = scene.behaviours;
  benchmark::DoNotOptimize(list.data());
  for (auto _ : state) {
    for (engine::Behaviour* b : list) b->Update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_PlainVirtualUpdates);

}  // namespace
