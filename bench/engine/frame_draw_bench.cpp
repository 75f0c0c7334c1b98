// A camera's frame as pixels: 200 meshes of 500 triangles and an overlay canvas of 200 images drawn into
// a 1280 x 720 screen and read back once, against a plain loop filling the same triangles' pixels; and
// frames nobody reads, with one camera against none (recording the draw list is all a camera may add).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/image.h"
#include "engine/math/quaternion.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/rasteriser.h"
#include "engine/render/renderer.h"

namespace {

using namespace engine;

// Both sides of the pixel comparison take their counts and sizes from these constants, so a change
// here keeps the engine's frame and the plain loop on the same work.
constexpr int kW = 1280, kH = 720, kMeshes = 200, kGraphics = 200;

// A 25 x 10 grid of quads (500 triangles), 1.6 x 0.64 units, facing the camera.
std::shared_ptr<Mesh> Patch() {
  auto m = std::make_shared<Mesh>();
  std::vector<Vector3> v;
  std::vector<int> t;
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 25; ++x) v.emplace_back(x * 0.064f, y * 0.064f, 0.0f);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 25; ++x) {
      const int i = y * 26 + x;
      // A row holds 26 vertices, so i + 26 is the vertex one row up. For i = 0 the triangles are
      // 0, 26, 1 and 1, 26, 27: they share the edge from 1 to 26 and wind the same way.
      t.insert(t.end(), {i, i + 26, i + 1, i + 1, i + 26, i + 27});
    }
  m->SetVertices(v);
  m->SetTriangles(t);
  return m;
}

// Ten columns by ten rows, then a second layer 1.5 farther along z. Mesh 137 is column 7, row 3,
// layer 1, at (1.1, -1.05, 7.5). The steps are smaller than a patch, so neighbours overlap and
// pixels are filled more than once.
Vector3 MeshPlace(int i) {
  return Vector3(-4.5f + float(i % 10) * 0.8f, -2.4f + float(i / 10 % 10) * 0.45f, 6.0f + float(i / 100) * 1.5f);
}

// Twenty to a row: graphic 45 is column 5, row 2, at (310, 140). The last column ends at 1226 and
// the tenth row at 670, so all 200 lie wholly on the 1280 x 720 screen.
Rect GraphicRect(int i) { return Rect(float(i % 20) * 62.0f, float(i / 20) * 70.0f, 48, 40); }

struct FrameScene {
  FrameLoop loop;
  Camera* cam = nullptr;
  FrameScene(bool camera, bool graphics, int meshes) {
    Screen::SetResolution(kW, kH);
    if (camera) {
      cam = GameObject::Create("cam")->AddComponent<Camera>();
      cam->SetClearFlags(CameraClearFlags::SolidColor);
      cam->SetBackgroundColor(Color(0.1f, 0.2f, 0.3f, 1));
    }
    auto shader = Shader::Create("Bench/Unlit");
    auto mesh = Patch();
    for (int i = 0; i < meshes; ++i) {
      // The mesh is shared but each object gets a material of its own; the colours repeat every 35
      // meshes, by the formula the plain loop uses too.
      auto mat = std::make_shared<Material>(shader);
      mat->SetColor("_Color", Color(float(i % 7) / 7, float(i % 5) / 5, 0.5f, 1));
      GameObject* go = GameObject::Create("m");
      go->transform()->SetPosition(MeshPlace(i));
      go->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
      go->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
    }
    if (graphics) {
      GameObject* root = GameObject::Create("Canvas");
      root->AddComponent<Canvas>();
      for (int i = 0; i < kGraphics; ++i) {
        GameObject* go = GameObject::Create("g", root->transform());
        auto* rt = go->AddComponent<RectTransform>();
        // With anchors and pivot all at the lower left corner, the rectangle's x and y serve
        // directly as the anchored position.
        rt->SetAnchorMin(Vector2(0, 0));
        rt->SetAnchorMax(Vector2(0, 0));
        rt->SetPivot(Vector2(0, 0));
        const Rect r = GraphicRect(i);
        rt->SetSizeDelta(Vector2(r.width, r.height));
        rt->SetAnchoredPosition(Vector2(r.x, r.y));
        go->AddComponent<Image>()->SetColor(Color(1, 1, 1, 0.5f));
      }
    }
    // The first frame runs here, so first-time work stays out of the callers' timed loops.
    loop.Step(0.02f);
  }
};

void BM_FrameOf200MeshesAndACanvasReadOnce(benchmark::State& state) {
  FrameScene scene(true, true, kMeshes);
  for (auto _ : state) {
    scene.loop.Step(0.02f);
    // Asking for the pixels each frame puts the drawing itself inside the timing, which the unread
    // frames below leave out.
    benchmark::DoNotOptimize(Graphics::screenBuffer()->pixelData());
  }
}
BENCHMARK(BM_FrameOf200MeshesAndACanvasReadOnce)->Unit(benchmark::kMillisecond);

// The same triangles projected and filled with a flat colour, and the graphics' quads blended over.
void BM_PlainFillOfTheSameTriangles(benchmark::State& state) {
  FrameLoop loop;
  Screen::SetResolution(kW, kH);
  GameObject* go = GameObject::Create("cam");
  Camera* cam = go->AddComponent<Camera>();
  const Matrix4x4 vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
  auto mesh = Patch();
  std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
  Surface s{pixels.data(), kW, kH};
  Blend none, alpha;
  alpha.mode = Blend::Mode::Alpha;
  for (auto _ : state) {
    // Starting each pass from the same grey keeps the half-transparent quads from building up over
    // earlier passes.
    std::fill(pixels.begin(), pixels.end(), uint8_t(40));
    for (int i = 0; i < kMeshes; ++i) {
      const Matrix4x4 mvp = vp * Matrix4x4::Translate(MeshPlace(i));
      std::vector<RasterVertex> sv;
      for (const Vector3& p : mesh->vertices()) {
        const Vector4 c = mvp * Vector4(p.x, p.y, p.z, 1);
        RasterVertex r;
        // The divide by w gives -1 to 1, mapped onto the screen's pixels: 0.5 across becomes 0.75
        // * 1280 = 960.
        r.x = (c.x / c.w * 0.5f + 0.5f) * kW;
        r.y = (c.y / c.w * 0.5f + 0.5f) * kH;
        sv.push_back(r);
      }
      const Color col(float(i % 7) / 7, float(i % 5) / 5, 0.5f, 1);
      const auto& t = mesh->GetTriangles(0);
      for (size_t k = 0; k + 2 < t.size(); k += 3)
        raster::FillTriangle(s, sv[size_t(t[k])], sv[size_t(t[k + 1])], sv[size_t(t[k + 2])],
                             [&](float, float, const Color&) { return col; }, none);
    }
    for (int i = 0; i < kGraphics; ++i) {
      const Rect r = GraphicRect(i);
      RasterVertex a, b, c, d;
      a.x = r.x, a.y = r.y, b.x = r.xMax(), b.y = r.y, c.x = r.x, c.y = r.yMax(), d.x = r.xMax(), d.y = r.yMax();
      auto shade = [](float, float, const Color&) { return Color(1, 1, 1, 0.5f); };
      // The quad is split along the edge from b to c, its lower right and upper left corners.
      raster::FillTriangle(s, a, c, b, shade, alpha);
      raster::FillTriangle(s, b, c, d, shade, alpha);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_PlainFillOfTheSameTriangles)->Unit(benchmark::kMillisecond);

// A game's per-frame work: each behaviour turns its object a little.
class Turner : public Behaviour {
 public:
  void Update() override {
    angle_ += 0.5f;
    // The rotation is made anew from the running angle, so rounding doesn't pile up in the
    // quaternion.
    transform()->SetLocalRotation(Quaternion::Euler(0, angle_, 0));
  }

 private:
  float angle_ = 0;
};

// A small game's scene (30 meshes, a canvas of 30 images, 500 behaviours at work) for 300 frames nobody
// reads.
void UnreadFrames(benchmark::State& state, bool camera) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto scene = std::make_unique<FrameScene>(camera, false, 30);
      GameObject* root = GameObject::Create("Canvas");
      root->AddComponent<Canvas>();
      for (int i = 0; i < 30; ++i) GameObject::Create("g", root->transform())->AddComponent<Image>();
      // The 30 mesh objects turn as well, which with the 470 bare objects below makes 500
      // behaviours.
      for (Renderer* r : Renderer::AllRenderers()) r->gameObject()->AddComponent<Turner>();
      for (int i = 0; i < 470; ++i) GameObject::Create("t")->AddComponent<Turner>();
      scene->loop.Step(0.02f);
      state.ResumeTiming();
      for (int f = 0; f < 300; ++f) scene->loop.Step(0.02f);
      // The clock stops before the closing brace, so destroying the scene is untimed; each
      // iteration builds a fresh one.
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
void BM_300UnreadFramesWithACamera(benchmark::State& state) { UnreadFrames(state, true); }
void BM_300FramesWithoutACamera(benchmark::State& state) { UnreadFrames(state, false); }
BENCHMARK(BM_300UnreadFramesWithACamera)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_300FramesWithoutACamera)->Unit(benchmark::kMillisecond);

}  // namespace
