// A frame of a playing particle system with 10,000 live particles (2,000 born a second, each living 5 s, so
// as many die as are born), advanced by the frame loop, against a plain loop ageing, moving and removing as
// many particles and appending the same births.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/particles/particle_system.h"

namespace {

using namespace engine;

constexpr float kRate = 2000, kLifetime = 5, kSpeed = 5;
constexpr float kFrame = 1.0f / 30;
constexpr int kLive = int(kRate * kLifetime);

void BM_ParticleFrame10k(benchmark::State& state) {
  FrameLoop loop;
  auto* ps = GameObject::Create("Fx")->AddComponent<ParticleSystem>();
  ps->main.startLifetime = MinMaxCurve(kLifetime);
  ps->main.startSpeed = MinMaxCurve(kSpeed);
  ps->main.maxParticles = kLive + 1000;
  ps->emission.rateOverTime = kRate;
  for (int i = 0; i < 200; ++i) loop.Step(kFrame);  // past one lifetime: births and deaths balance
  if (ps->particleCount() < kLive - 100) return state.SkipWithError("the system did not fill");
  for (auto _ : state) {
    loop.Step(kFrame);
    benchmark::ClobberMemory();
  }
  state.counters["live"] = double(ps->particleCount());
  state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_ParticleFrame10k);

void BM_PlainParticleAgeing10k(benchmark::State& state) {
  FrameLoop loop;
  std::vector<Particle> particles(kLive);
  for (int i = 0; i < kLive; ++i) {
    Particle& p = particles[size_t(i)];
    p.startLifetime = kLifetime;
    p.remainingLifetime = kLifetime * float(i + 1) / float(kLive);
    p.velocity = Vector3(0, 0, kSpeed);
    p.position = p.velocity * (kLifetime - p.remainingLifetime);
  }
  particles.reserve(size_t(kLive) + 1000);
  double owed = 0;
  for (auto _ : state) {
    loop.Step(kFrame);
    size_t live = 0;
    for (Particle& p : particles) {
      p.remainingLifetime -= kFrame;
      if (!(p.remainingLifetime > 0)) continue;
      p.position = p.position + p.velocity * kFrame;
      particles[live++] = p;
    }
    particles.resize(live);
    for (owed += double(kRate) * kFrame; owed >= 1; owed -= 1) {
      Particle p;
      p.velocity = Vector3(0, 0, kSpeed);
      p.startLifetime = p.remainingLifetime = kLifetime;
      particles.push_back(p);
    }
    benchmark::ClobberMemory();
  }
  state.counters["live"] = double(particles.size());
  state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_PlainParticleAgeing10k);

}  // namespace
