// The paint canvas on a game's path: a 1,000-pixel stroke (the sides of a 250-pixel square, one frame a side)
// painted into a 512 x 512 canvas with a 32 x 32 soft brush through the pointer and the frame loop, against
// the same 1,001 stamps (one where the stroke began, one per pixel after) drawn by the rasteriser directly
// with the same material.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/raw_image.h"
#include "engine/render/material.h"
#include "engine/render/rasteriser.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/texture_2d.h"
#include "ui/ui_image_scrawl.h"

namespace {

using namespace engine;

constexpr int kCanvas = 512, kBrush = 32;
constexpr float kSide = 250, kStart = 100;
constexpr int kStamps = 1 + 4 * int(kSide);

std::shared_ptr<Texture2D> SoftBrush() {
  auto t = std::make_shared<Texture2D>(kBrush, kBrush);
  std::vector<Color> px;
  for (int y = 0; y < kBrush; ++y)
    for (int x = 0; x < kBrush; ++x) {
      const float dx = (x + 0.5f) / kBrush - 0.5f, dy = (y + 0.5f) / kBrush - 0.5f;
      px.emplace_back(1, 1, 1, std::fmax(0.0f, 1 - 2 * std::sqrt(dx * dx + dy * dy)));
    }
  t->SetPixels(px);
  return t;
}

// The stroke's corners in screen pixels (the canvas sits at the screen origin).
const Vector2 kCorners[] = {{kStart, kStart}, {kStart + kSide, kStart}, {kStart + kSide, kStart + kSide},
                            {kStart, kStart + kSide}, {kStart, kStart}};

void Touch(Vector2 p, TouchPhase phase) {
  engine::Touch t;
  t.position = p;
  t.phase = phase;
  Input::InjectTouch(t);
}

void BM_ScrawlStroke1000(benchmark::State& state) {
  FrameLoop loop;
  auto shader = Shader::Create(UIImageScrawl::kShaderName);
  GameObject* root = GameObject::Create("Canvas");
  root->AddComponent<Canvas>();
  GameObject* go = GameObject::Create("Paint", root->transform());
  auto* rt = go->AddComponent<RectTransform>();
  rt->SetAnchorMin(Vector2(0, 0));
  rt->SetAnchorMax(Vector2(0, 0));
  rt->SetPivot(Vector2(0, 0));
  rt->SetSizeDelta(Vector2(kCanvas, kCanvas));
  go->AddComponent<RawImage>();
  auto* scrawl = go->AddComponent<UIImageScrawl>();
  scrawl->SetBrushTex(SoftBrush());
  scrawl->SetIsUpdate(true);
  loop.Step(1.0f / 60);
  for (auto _ : state) {
    scrawl->ClearScrawlCanvas();
    Touch(kCorners[0], TouchPhase::Began);
    loop.Step(1.0f / 60);
    for (int i = 1; i < 5; ++i) {
      Touch(kCorners[i], TouchPhase::Moved);
      loop.Step(1.0f / 60);
    }
    Touch(kCorners[4], TouchPhase::Ended);
    loop.Step(1.0f / 60);
    benchmark::DoNotOptimize(scrawl->canvasTexture()->pixelData());
  }
  state.SetItemsProcessed(state.iterations() * kStamps);
}
BENCHMARK(BM_ScrawlStroke1000)->Unit(benchmark::kMillisecond);

// The same stamps: each brush quad placed in 0..1 canvas coordinates and run through the shader's behaviour.
void BM_ScrawlStampsRasterised1000(benchmark::State& state) {
  FrameLoop loop;
  auto shader = Shader::Create(UIImageScrawl::kShaderName);
  auto mat = std::make_shared<Material>(shader);
  mat->SetTexture("_MainTex", SoftBrush());
  auto canvas = std::make_shared<RenderTexture>(kCanvas, kCanvas, 0, RenderTextureFormat::ARGB32);
  canvas->Create();
  std::vector<Vector2> centres{kCorners[0]};
  for (int i = 1; i < 5; ++i)
    for (int c = 0; c < int(kSide); ++c) centres.push_back(kCorners[i - 1] + (kCorners[i] - kCorners[i - 1]) * (c / kSide));
  const std::vector<Vector2> uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const std::vector<int> indices = {0, 1, 2, 2, 3, 0};
  std::vector<Vector3> positions(4);
  const float s = float(kBrush) / kCanvas;
  DrawInput in;
  in.material = mat.get();
  in.positions = &positions;
  in.uvs = &uvs;
  in.indices = &indices;
  for (auto _ : state) {
    canvas->ClearPixels(Color(0, 0, 0, 0));
    in.target = Surface{canvas->mutablePixelData(), kCanvas, kCanvas};
    for (const Vector2& c : centres) {
      const float ox = c.x / kCanvas - s / 2, oy = c.y / kCanvas - s / 2;
      positions = {{ox, oy, 0}, {ox, oy + s, 0}, {ox + s, oy + s, 0}, {ox + s, oy, 0}};
      ShaderBehaviours::Run(in);
    }
    benchmark::DoNotOptimize(canvas->pixelData());
  }
  state.SetItemsProcessed(state.iterations() * kStamps);
}
BENCHMARK(BM_ScrawlStampsRasterised1000)->Unit(benchmark::kMillisecond);

}  // namespace
