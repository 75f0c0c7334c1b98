// Many graphics on one object: the frame after each of them changed (every one rebuilds, looks for the masks,
// groups and canvas above it, is clipped and drawn in component order), 3,000 images on one object against
// 300, also with another object's activity flipped at each rebuild; and adding 10,000 images to one object
// (by name, as scripts do) and drawing them against 1,000. Linear work gives 10.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/graphic.h"
#include "engine/gui/gui_types.h"
#include "engine/gui/image.h"
#include "engine/gui/mask.h"
#include "engine/render/camera.h"

namespace {

using namespace engine;

// Flips another object's activity as each graphic of its object rebuilds.
class FlipElsewhere : public Behaviour, public MeshModifier {
 public:
  GameObject* other = nullptr;
  void ModifyMesh(VertexHelper&) override { other->SetActive(!other->activeSelf()); }
};

// The canvas, the masked view and the crowded object below it.
GameObject* CrowdedObject(GameObject** view_out = nullptr) {
  GameObject::Create("Camera")->AddComponent<Camera>();
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* view = GameObject::Create("View", canvas->transform());
  view->AddComponent<RectTransform>()->SetSizeDelta(Vector2(400, 400));
  view->AddComponent<RectMask2D>();
  if (view_out) *view_out = view;
  GameObject* crowd = GameObject::Create("Crowd", view->transform());
  crowd->AddComponent<RectTransform>()->SetSizeDelta(Vector2(100, 100));
  return crowd;
}

void RebuildFrames(benchmark::State& state, bool elsewhere) {
  FrameLoop loop;
  GameObject* view = nullptr;
  GameObject* crowd = CrowdedObject(&view);
  if (elsewhere) {
    GameObject* other = GameObject::Create("Other", view->transform());
    other->AddComponent<RectTransform>();
    crowd->AddComponent<FlipElsewhere>()->other = other;
  }
  std::vector<Image*> images;
  for (int64_t i = 0; i < state.range(0); ++i) images.push_back(crowd->AddComponent<Image>());
  loop.Step(1.0f / 60);
  for (auto _ : state) {
    for (Image* image : images) image->SetVerticesDirty();
    loop.Step(1.0f / 60);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RebuildGraphicsOnOneObject(benchmark::State& state) { RebuildFrames(state, false); }
BENCHMARK(BM_RebuildGraphicsOnOneObject)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_RebuildGraphicsBesideAChangeElsewhere(benchmark::State& state) { RebuildFrames(state, true); }
BENCHMARK(BM_RebuildGraphicsBesideAChangeElsewhere)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// Each repetition adds the images to a new object and draws them in one frame; the object is destroyed
// untimed.
void BM_AddGraphicsToOneObject(benchmark::State& state) {
  RegisterGuiComponentTypes();
  FrameLoop loop;
  GameObject* view = nullptr;
  Object::DestroyImmediate(CrowdedObject(&view));
  loop.Step(1.0f / 60);
  for (auto _ : state) {
    GameObject* crowd = GameObject::Create("Crowd", view->transform());
    crowd->AddComponent<RectTransform>()->SetSizeDelta(Vector2(100, 100));
    for (int64_t i = 0; i < state.range(0); ++i) crowd->AddComponent("Image");
    loop.Step(1.0f / 60);
    state.PauseTiming();
    Object::DestroyImmediate(crowd);
    loop.Step(1.0f / 60);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddGraphicsToOneObject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
