// Name plates over a crowd: 200 labels (60 x 20) over units packed around one point, placed in the frame's
// interface pass by the overlap avoider (sorted by distance to the crowd's centre, each pushed away from it
// in 20-pixel steps until it overlaps no placed one), against the same labels each following its own unit
// unavoided.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "ui/ui_follow_target.h"

namespace {

using namespace engine;

constexpr int kLabels = 200;

struct Crowd {
  FrameLoop loop;
  std::vector<UIFollowTarget*> labels;
  UIInfoAvoid* avoid = nullptr;
  Vector3 centre{0, 0, 30};

  explicit Crowd(bool avoided) {
    Screen::SetResolution(1920, 1080);
    GameObject* cam_go = GameObject::Create("MainCamera");
    cam_go->SetTag("MainCamera");
    // The headless screen clear of 1920 x 1080 pixels would outweigh the placement the goal is about.
    cam_go->AddComponent<Camera>()->SetClearFlags(CameraClearFlags::Depth);
    if (avoided) avoid = GameObject::Create("Avoid")->AddComponent<UIInfoAvoid>();
    // Units on a sunflower spiral of radius 3 around the centre: every plate overlaps its neighbours, and
    // the push directions point every way.
    for (int i = 0; i < kLabels; ++i) {
      const float r = 3.0f * std::sqrt((i + 0.5f) / kLabels), a = 2.39996f * float(i);
      GameObject* unit = GameObject::Create("Unit");
      unit->transform()->SetPosition(centre + Vector3(r * std::cos(a), 0, r * std::sin(a)));
      GameObject* go = GameObject::Create("Plate");
      go->AddComponent<RectTransform>()->SetSizeDelta(Vector2(60, 20));
      auto* label = go->AddComponent<UIFollowTarget>();
      label->SetTarget(unit->transform(), Vector2(0, 40));
      if (avoid) avoid->AddItem(label, centre);
      labels.push_back(label);
    }
    loop.Step(1.0f / 60);
  }
};

// A frame of the crowd; `avoided` reports how many plates the avoider moved off their own spot.
void RunCrowd(benchmark::State& state, bool avoided) {
  Crowd crowd(avoided);
  for (auto _ : state) {
    crowd.loop.Step(1.0f / 60);
    benchmark::DoNotOptimize(crowd.labels.back()->transform()->position());
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
  Camera* cam = Camera::main();
  int moved = 0;
  for (UIFollowTarget* l : crowd.labels) {
    const Vector3 own = cam->WorldToScreenPoint(l->GetTargetPoint()->position()) + Vector3(0, 40, 0);
    const Vector3 at = cam->WorldToScreenPoint(l->transform()->position());
    if (std::fabs(at.x - own.x) > 1 || std::fabs(at.y - own.y) > 1) ++moved;
  }
  state.counters["pushed"] = moved;
}

void BM_InfoAvoid200Overlapping(benchmark::State& state) { RunCrowd(state, true); }
BENCHMARK(BM_InfoAvoid200Overlapping)->Unit(benchmark::kMicrosecond);

void BM_Place200Unavoided(benchmark::State& state) { RunCrowd(state, false); }
BENCHMARK(BM_Place200Unavoided)->Unit(benchmark::kMicrosecond);

}  // namespace
