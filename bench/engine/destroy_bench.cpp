// Destroying scene objects: the per-object cost of destroying 64,000 root objects against 4,000 (it must not
// grow with the count), and tearing down a scene of 64,000 objects. Objects are destroyed as scripts do it,
// with Object::Destroy, and go at the end of the frame; each has a transform and one behaviour.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/scene_manager.h"

namespace {

class Idle : public engine::Behaviour {};

std::vector<engine::GameObject*> MakeObjects(int n, const engine::Scene* scene = nullptr) {
  std::vector<engine::GameObject*> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    engine::GameObject* go = scene ? engine::GameObject::CreateInScene("Object", *scene) : engine::GameObject::Create("Object");
    go->AddComponent<Idle>();
    out.push_back(go);
  }
  return out;
}

// ns per object of the timed parts.
template <class Timed>
void PerObject(benchmark::State& state, int n, Timed timed) {
  std::chrono::steady_clock::duration total{};
  for (auto _ : state) total += timed();
  state.counters["ns_per_object"] =
      std::chrono::duration<double, std::nano>(total).count() / (static_cast<double>(state.iterations()) * n);
}

void BM_DestroyObjects(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  engine::FrameLoop loop;
  PerObject(state, n, [&] {
    state.PauseTiming();
    auto objects = MakeObjects(n);
    loop.Step(0.02f);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto* go : objects) engine::Object::Destroy(go);
    loop.Step(0.02f);  // the destroys come due at the end of this frame
    return std::chrono::steady_clock::now() - t0;
  });
}
BENCHMARK(BM_DestroyObjects)->Arg(4000)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneTeardown64k(benchmark::State& state) {
  constexpr int kObjects = 64000;
  engine::FrameLoop loop;
  PerObject(state, kObjects, [&] {
    state.PauseTiming();
    engine::Scene scene = engine::SceneManager::CreateScene("Teardown");
    MakeObjects(kObjects, &scene);
    loop.Step(0.02f);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    engine::SceneManager::UnloadSceneAsync(scene);
    loop.Step(0.02f);  // the unload runs at the start of this frame
    return std::chrono::steady_clock::now() - t0;
  });
}
BENCHMARK(BM_SceneTeardown64k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
