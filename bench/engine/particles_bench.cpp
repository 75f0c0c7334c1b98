// Simulate over 400 s against 4 s of the same system (4,000 births a second, 5 s lifetimes, a cap that
// never binds): a long simulation runs only the stretch whose births can live to its end, so its time
// stops growing with the simulated time once that is longer than a lifetime.
#include <benchmark/benchmark.h>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/particles/particle_system.h"

namespace {

void Simulated(benchmark::State& state, float seconds) {
  engine::FrameLoop loop;
  auto* ps = engine::GameObject::Create("Fx")->AddComponent<engine::ParticleSystem>();
  ps->main.playOnAwake = false;
  ps->main.useAutoRandomSeed = false;
  ps->main.startLifetime = engine::MinMaxCurve(4, 5);
  ps->main.startSpeed = engine::MinMaxCurve(1, 3);
  ps->SetMaxParticles(engine::ParticleSystem::kMaxParticles);
  ps->emission.rateOverTime = 4000;
  for (auto _ : state) {
    ps->Simulate(seconds);
    benchmark::DoNotOptimize(ps->particleCount());
  }
  state.counters["particles"] = double(ps->particleCount());
}

void BM_Simulate400s(benchmark::State& state) { Simulated(state, 400); }
void BM_Simulate4s(benchmark::State& state) { Simulated(state, 4); }

}  // namespace

BENCHMARK(BM_Simulate400s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simulate4s)->Unit(benchmark::kMillisecond);
