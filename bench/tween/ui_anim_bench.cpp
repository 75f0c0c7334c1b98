// Interface animation behaviours on the path a game takes: a frame of 10,000 UIAnimPosition components
// (an arc, repeating for ever, in different phases) run by the frame loop, against a plain loop that
// advances as many timers and makes the same curve evaluations, arc offsets and anchored-position writes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/math/mathf.h"
#include "tween/ui_anim_base.h"

namespace {

constexpr int kAnims = 10000;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kRun = 1.5f;

engine::Vector3 EndOf(int i) { return engine::Vector3(100.0f + static_cast<float>(i % 7), 40.0f, 0.0f); }
float PhaseOf(int i) { return kRun * static_cast<float>(i % 97) / 97.0f; }

void BM_UIAnimPosition10k(benchmark::State& state) {
  engine::FrameLoop loop;
  std::vector<engine::GameObject*> objects;
  objects.reserve(kAnims);
  for (int i = 0; i < kAnims; ++i) {
    auto* go = engine::GameObject::Create("Badge");
    go->AddComponent<engine::RectTransform>();
    auto* a = go->AddComponent<UIAnimPosition>();
    a->time_ = kRun;
    a->repeat_count = 0;
    a->arc_height_ = -20;
    a->arc_pct_ = 0.4f;
    a->SetEndPos(EndOf(i));
    objects.push_back(go);
  }
  loop.Step(kFrame);  // every component starts
  for (int i = 0; i < kAnims; ++i) objects[static_cast<size_t>(i)]->GetComponent<UIAnimPosition>()->cur_time_ = PhaseOf(i);
  for (auto _ : state) loop.Step(kFrame);
  state.counters["anims"] = kAnims;
  for (auto* go : objects) engine::Object::DestroyImmediate(go);
}
BENCHMARK(BM_UIAnimPosition10k)->Unit(benchmark::kMicrosecond);

// The same work written out: a timer per object, the curve, the arc and the write.
void BM_PlainAnimPositionLoop10k(benchmark::State& state) {
  engine::FrameLoop loop;
  struct Item {
    engine::RectTransform* rect;
    engine::AnimationCurve curve;
    engine::Vector3 start, end;
    engine::Vector2 arc_dir;
    float t;
  };
  std::vector<engine::GameObject*> objects;
  std::vector<Item> items;
  items.reserve(kAnims);
  for (int i = 0; i < kAnims; ++i) {
    auto* go = engine::GameObject::Create("Badge");
    auto* r = go->AddComponent<engine::RectTransform>();
    const engine::Vector3 end = EndOf(i);
    items.push_back({r, UIAnimBase::DefaultCurve(), engine::Vector3(), end,
                     engine::Vector2(end.y, -end.x).normalized(), PhaseOf(i)});
    objects.push_back(go);
  }
  const float height = 20, pct = 0.4f;
  for (auto _ : state) {
    for (Item& it : items) {
      it.t += kFrame;
      if (it.t >= kRun) it.t = 0;
      const float process = engine::Mathf::Clamp01(it.t / kRun);
      engine::Vector3 pos = engine::Vector3::Lerp(it.start, it.end, it.curve.Evaluate(process));
      const float s = process <= pct ? process / pct : (1 - process) / (1 - pct);
      const engine::Vector2 off = it.arc_dir * (-height * std::sin(s * engine::Mathf::PI / 2));
      pos.x += off.x;
      pos.y += off.y;
      it.rect->SetAnchoredPosition3D(pos);
    }
    benchmark::ClobberMemory();
  }
  state.counters["anims"] = kAnims;
  for (auto* go : objects) engine::Object::DestroyImmediate(go);
}
BENCHMARK(BM_PlainAnimPositionLoop10k)->Unit(benchmark::kMicrosecond);

}  // namespace
