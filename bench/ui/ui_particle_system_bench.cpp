// Interface particle graphic: rebuilding the quads of 1,000 live particles (turned, on a 4 x 2 texture
// sheet) as a frame does, against a plain loop writing the same quads into arrays it keeps. The graphic's
// rebuild allocates nothing once its builder has grown (allocs_per_frame).
#include <benchmark/benchmark.h>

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

void BM_UIParticleQuads1000(benchmark::State& state) {
  FrameLoop loop;
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* go = GameObject::Create("Fx", canvas->transform());
  go->AddComponent<RectTransform>();
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->main.playOnAwake = false;
  ps->main.maxParticles = kParticles;
  Sheet(ps->textureSheetAnimation);
  go->AddComponent<ParticleSystemRenderer>();
  auto* ui = go->AddComponent<UIParticleSystem>();
  const std::vector<Particle> particles = MakeParticles();
  ps->SetParticles(particles.data(), kParticles);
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

void BM_PlainParticleQuads1000(benchmark::State& state) {
  ParticleSystem::TextureSheetAnimationModule sheet;
  Sheet(sheet);
  const std::vector<Particle> particles = MakeParticles();
  std::vector<UIVertex> verts(size_t(kParticles) * 4);
  std::vector<int> indices(size_t(kParticles) * 6);
  const int frames = sheet.numTilesX * sheet.numTilesY;
  const float fw = 1.0f / float(sheet.numTilesX), fh = 1.0f / float(sheet.numTilesY);
  for (auto _ : state) {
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
    benchmark::DoNotOptimize(verts.data());
    benchmark::DoNotOptimize(indices.data());
  }
}

}  // namespace

BENCHMARK(BM_UIParticleQuads1000);
BENCHMARK(BM_PlainParticleQuads1000);
