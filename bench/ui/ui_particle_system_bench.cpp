// Interface particle graphic: rebuilding the quads of 1,000 live particles (turned, on a 4 x 2 texture
// sheet) as a frame does, against a plain loop writing the same quads into arrays it keeps. The graphic's
// rebuild allocates nothing once its builder has grown (allocs_per_frame). And the whole frame a game pays
// (the graphic's simulation step, its quads, the canvas rebuild) against a plain loop ageing and moving the
// same particles and writing their quads. Last, the memory a drawn particle costs (bytes_per_particle).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <vector>

#include "bench/allocation_count.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/vertex_helper.h"
#include "engine/math/mathf.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "ui/ui_particle_system.h"

namespace {

using namespace engine;

constexpr int kParticles = 1000;

std::vector<Particle> MakeParticles() {
  std::vector<Particle> out(kParticles);
  for (int i = 0; i < kParticles; ++i) {
    Particle& p = out[size_t(i)];
    p.position = Vector3(float(i % 40) * 10, float(i / 40) * 10, 0);
    p.rotation = float(i * 7 % 360);
    p.startLifetime = 2;
    p.remainingLifetime = 2 * float(i % 100 + 1) / 101;
    p.startSize = 8;
    p.startColor = Color(1, 0.5f, 0.25f, 1);
  }
  return out;
}

void Sheet(ParticleSystem::TextureSheetAnimationModule& m) {
  m.enabled = true;
  m.numTilesX = 4;
  m.numTilesY = 2;
}

// A canvas with a particle system of at most `max` particles that does not play on awake, and its renderer.
ParticleSystem* MakeSystem(int max) {
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* go = GameObject::Create("Fx", canvas->transform());
  go->AddComponent<RectTransform>();
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->main.playOnAwake = false;
  ps->main.maxParticles = max;
  go->AddComponent<ParticleSystemRenderer>();
  return ps;
}

// A canvas with the graphic over a paused particle system (no emission) holding `particles`.
UIParticleSystem* MakeGraphic(const std::vector<Particle>& particles) {
  ParticleSystem* ps = MakeSystem(kParticles);
  ps->emission.enabled = false;
  Sheet(ps->textureSheetAnimation);
  auto* ui = ps->gameObject()->AddComponent<UIParticleSystem>();
  ps->SetParticles(particles.data(), int(particles.size()));
  return ui;
}

void BM_UIParticleQuads1000(benchmark::State& state) {
  FrameLoop loop;
  UIParticleSystem* ui = MakeGraphic(MakeParticles());
  VertexHelper vh;
  ui->PopulateQuads(vh);  // the builder grows once
  long allocations = 0;
  for (auto _ : state) {
    const long before = bench::Allocations();
    ui->PopulateQuads(vh);
    allocations += bench::Allocations() - before;
    benchmark::DoNotOptimize(vh.currentVertCount());
  }
  state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}

// The quads of `particles` written plainly into arrays the caller keeps.
void WriteQuads(const ParticleSystem::TextureSheetAnimationModule& sheet, const std::vector<Particle>& particles,
                std::vector<UIVertex>& verts, std::vector<int>& indices) {
  const int frames = sheet.numTilesX * sheet.numTilesY;
  const float fw = 1.0f / float(sheet.numTilesX), fh = 1.0f / float(sheet.numTilesY);
  for (int i = 0; i < kParticles; ++i) {
    const Particle& p = particles[size_t(i)];
    const float r = -p.rotation * Mathf::Deg2Rad, s = p.startSize * 0.5f;
    const float age = 1.0f - p.remainingLifetime / p.startLifetime;
    int frame = int(std::floor(sheet.frameOverTime.Evaluate(age) * float(frames))) % frames;
    const float u = float(frame % sheet.numTilesX) * fw, v = std::floor(float(sheet.numTilesY) - 1 - float(frame / sheet.numTilesX)) * fh;
    const Vector3 right = Vector3(std::cos(r), std::sin(r), 0) * s;
    const Vector3 up = Vector3(std::cos(r + Mathf::PI / 2), std::sin(r + Mathf::PI / 2), 0) * s;
    const Color32 c(p.startColor);
    UIVertex* q = &verts[size_t(i) * 4];
    q[0].position = p.position - right - up;
    q[1].position = p.position - right + up;
    q[2].position = p.position + right + up;
    q[3].position = p.position + right - up;
    q[0].uv0 = Vector4(u, v, 0, 0);
    q[1].uv0 = Vector4(u, v + fh, 0, 0);
    q[2].uv0 = Vector4(u + fw, v + fh, 0, 0);
    q[3].uv0 = Vector4(u + fw, v, 0, 0);
    for (int k = 0; k < 4; ++k) q[k].color = c;
    int* t = &indices[size_t(i) * 6];
    const int b = i * 4;
    t[0] = b, t[1] = b + 1, t[2] = b + 2, t[3] = b + 2, t[4] = b + 3, t[5] = b;
  }
}

void BM_PlainParticleQuads1000(benchmark::State& state) {
  ParticleSystem::TextureSheetAnimationModule sheet;
  Sheet(sheet);
  const std::vector<Particle> particles = MakeParticles();
  std::vector<UIVertex> verts(size_t(kParticles) * 4);
  std::vector<int> indices(size_t(kParticles) * 6);
  for (auto _ : state) {
    WriteQuads(sheet, particles, verts, indices);
    benchmark::DoNotOptimize(verts.data());
    benchmark::DoNotOptimize(indices.data());
  }
}

// Particles that live for the whole run, moving: each frame ages and moves all of them.
std::vector<Particle> MakeMovingParticles() {
  std::vector<Particle> out = MakeParticles();
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].startLifetime = 1e6f;
    out[i].remainingLifetime = 1e6f * float(i % 100 + 1) / 101;
    out[i].velocity = Vector3(float(i % 7) - 3, float(i % 5) - 2, 0);
  }
  return out;
}

constexpr float kFrame = 1.0f / 30;

void BM_UIParticleFrame1000(benchmark::State& state) {
  FrameLoop loop;
  UIParticleSystem* ui = MakeGraphic(MakeMovingParticles());
  const ParticleSystem* ps = ui->GetComponent<ParticleSystem>();
  loop.Step(kFrame);
  loop.Step(kFrame);
  for (auto _ : state) {
    loop.Step(kFrame);
    benchmark::ClobberMemory();
  }
  if (ps->particleCount() != kParticles) state.SkipWithError("particles died");
}

// The same frame plainly: an empty frame of the loop, every particle aged and moved, its quad written.
void BM_PlainParticleFrame1000(benchmark::State& state) {
  FrameLoop loop;
  ParticleSystem::TextureSheetAnimationModule sheet;
  Sheet(sheet);
  std::vector<Particle> particles = MakeMovingParticles();
  std::vector<UIVertex> verts(size_t(kParticles) * 4);
  std::vector<int> indices(size_t(kParticles) * 6);
  for (auto _ : state) {
    loop.Step(kFrame);
    for (Particle& p : particles) {
      p.remainingLifetime -= kFrame;
      p.position = p.position + p.velocity * kFrame;
    }
    WriteQuads(sheet, particles, verts, indices);
    benchmark::DoNotOptimize(verts.data());
    benchmark::DoNotOptimize(indices.data());
  }
}

size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Memory of a particle drawn through the graphic: what the heap holds more, per live particle, once the
// graphic is on a full system and three frames have drawn it through a camera (the graphic's particle buffer
// and quads, the builder, what the canvas records for the screen), beside what the system itself holds.
void BM_DrawnUIParticleBytes(benchmark::State& state) {
  constexpr int kFull = 100000;
  double per_particle = 0;
  for (auto _ : state) {
    FrameLoop loop;
    GameObject::Create("Camera")->AddComponent<Camera>();
    ParticleSystem* ps = MakeSystem(kFull);
    ps->main.startLifetime = 1e6f;
    ps->main.startSpeed = 1;
    ps->emission.rateOverTime = 1e9f;
    // Off from the start, as the graphic turns it off: its billboards are not the graphic's drawing.
    ps->GetComponent<ParticleSystemRenderer>()->SetEnabled(false);
    ps->Simulate(1.0f, false, true, true);
    loop.Step(kFrame);
    const size_t before = HeapInUse();
    ps->gameObject()->AddComponent<UIParticleSystem>();
    for (int i = 0; i < 3; ++i) loop.Step(kFrame);
    if (ps->particleCount() != kFull) return state.SkipWithError("the system is not full");
    per_particle = (double(HeapInUse()) - double(before)) / kFull;
  }
  state.counters["bytes_per_particle"] = per_particle;
}

}  // namespace

BENCHMARK(BM_UIParticleQuads1000);
BENCHMARK(BM_PlainParticleQuads1000);
BENCHMARK(BM_UIParticleFrame1000);
BENCHMARK(BM_PlainParticleFrame1000);
BENCHMARK(BM_DrawnUIParticleBytes)->Iterations(1)->Unit(benchmark::kMillisecond);
