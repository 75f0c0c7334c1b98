// Many graphics on one object: the frame after each of them changed (every one rebuilds, looks for the masks,
// groups and canvas above it, is clipped and drawn in component order), 3,000 images on one object against
// 300. Linear work gives 10.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/image.h"
#include "engine/gui/mask.h"
#include "engine/render/camera.h"

namespace {

using namespace engine;

void BM_RebuildGraphicsOnOneObject(benchmark::State& state) {
  FrameLoop loop;
  GameObject::Create("Camera")->AddComponent<Camera>();
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* view = GameObject::Create("View", canvas->transform());
  view->AddComponent<RectTransform>()->SetSizeDelta(Vector2(400, 400));
  view->AddComponent<RectMask2D>();
  GameObject* crowd = GameObject::Create("Crowd", view->transform());
  crowd->AddComponent<RectTransform>()->SetSizeDelta(Vector2(100, 100));
  std::vector<Image*> images;
  for (int64_t i = 0; i < state.range(0); ++i) images.push_back(crowd->AddComponent<Image>());
  loop.Step(1.0f / 60);
  for (auto _ : state) {
    for (Image* image : images) image->SetVerticesDirty();
    loop.Step(1.0f / 60);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildGraphicsOnOneObject)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
