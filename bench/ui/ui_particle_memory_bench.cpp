// Memory of a particle drawn through the interface particle graphic: what the heap holds more, per live
// particle, once the graphic is on a full system and three frames have drawn it through a camera (the
// graphic's particle buffer and quads, the builder, what the canvas records for the screen), beside what the
// particle system itself holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "ui/ui_particle_system.h"

namespace {

using namespace engine;

size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void BM_DrawnUIParticleBytes(benchmark::State& state) {
  constexpr int kParticles = 100000;
  double per_particle = 0;
  for (auto _ : state) {
    FrameLoop loop;
    GameObject::Create("Camera")->AddComponent<Camera>();
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* go = GameObject::Create("Fx", canvas->transform());
    go->AddComponent<RectTransform>();
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main.playOnAwake = false;
    ps->main.maxParticles = kParticles;
    ps->main.startLifetime = 1e6f;
    ps->main.startSpeed = 1;
    ps->emission.rateOverTime = 1e9f;
    // Off from the start, as the graphic turns it off: its billboards are not the graphic's drawing.
    go->AddComponent<ParticleSystemRenderer>()->SetEnabled(false);
    ps->Simulate(1.0f, false, true, true);
    loop.Step(1.0f / 30);
    const size_t before = HeapInUse();
    go->AddComponent<UIParticleSystem>();
    for (int i = 0; i < 3; ++i) loop.Step(1.0f / 30);
    if (ps->particleCount() != kParticles) return state.SkipWithError("the system is not full");
    per_particle = (double(HeapInUse()) - double(before)) / kParticles;
  }
  state.counters["bytes_per_particle"] = per_particle;
}
BENCHMARK(BM_DrawnUIParticleBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
