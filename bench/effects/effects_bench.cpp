// 10,000 playing scale animations advanced by the frame loop (each one's clock, curve and scale write),
// against a plain loop doing the same clock, curve evaluation and scale writes on the same transforms:
// what the component, its clock and the frame loop's dispatch cost on top of the work itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "effects/effect_transform_anims.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace {

using engine::Vector3;

constexpr int kAnims = 10000;
constexpr float kStep = 1.0f / 30;

struct Anims {
  engine::FrameLoop loop;
  std::vector<EffectScaleAnim*> anims;
  Anims() {
    anims.reserve(kAnims);
    for (int i = 0; i < kAnims; ++i) {
      auto* a = engine::GameObject::Create("fx")->AddComponent<EffectScaleAnim>();
      a->time_ = 1.0f + float(i % 7) * 0.25f;
      anims.push_back(a);
    }
    loop.Step(kStep);  // everyone started
  }
};

void BM_EffectScaleAnimFrame(benchmark::State& state) {
  Anims a;
  for (auto _ : state) a.loop.Step(kStep);
  benchmark::DoNotOptimize(a.anims.back()->transform()->localScale());
  state.SetItemsProcessed(state.iterations() * kAnims);
}
BENCHMARK(BM_EffectScaleAnimFrame)->Unit(benchmark::kMicrosecond);

// The same work without the components: one clock per transform, wrapped, through a curve of its own
// (as each animation carries its designer curve), in one array.
void BM_PlainScaleCurveLoop(benchmark::State& state) {
  engine::FrameLoop loop;
  struct Item {
    engine::Transform* t;
    float time, clock;
    engine::AnimationCurve curve;
  };
  std::vector<Item> items;
  items.reserve(kAnims);
  for (int i = 0; i < kAnims; ++i)
    items.push_back({engine::GameObject::Create("plain")->transform(), 1.0f + float(i % 7) * 0.25f, 0.0f,
                     EffectAnimBase::DefaultProcess()});
  const Vector3 from(1, 1, 1), to(2, 2, 2), base(1, 1, 1);
  for (auto _ : state) {
    for (Item& it : items) {
      float t = it.clock + kStep;
      if (t > 0.0f) t = std::fmod(t, it.time);
      it.clock = t;
      const float p = it.curve.Evaluate(t / it.time);
      it.t->SetLocalScale(Vector3::Scale(base, Vector3::Lerp(from, to, p)));
    }
  }
  benchmark::DoNotOptimize(items.back().t->localScale());
  state.SetItemsProcessed(state.iterations() * kAnims);
}
BENCHMARK(BM_PlainScaleCurveLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
