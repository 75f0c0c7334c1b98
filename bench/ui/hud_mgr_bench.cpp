// Floating texts on a game's path: 1,000 ten-character damage numbers added in one frame over units spread in
// front of the camera (AddHud: projection to the interface, pooled entry and quads, centring) and the one
// UpdateRender that builds the type's mesh, against a plain loop that computes the same anchors and fills the
// same channels (positions, corner offsets, glyph UVs, (dir, spawn time), indices) of one mesh from the same
// glyph records.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/screen.h"
#include "engine/gui/canvas.h"
#include "engine/gui/font.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/shader.h"
#include "ui/hud_mgr.h"

namespace {

using namespace engine;

constexpr int kTexts = 1000;
const std::u16string kDigits = u"0123456789";

// Glyphs are requested here, before any timing, so the per-character lookups in the benchmarks
// find digits already asked for. A null font is passed back as it is when the file can't be
// loaded.
std::shared_ptr<Font> DigitFont() {
  auto font = Font::FromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (font) font->RequestCharactersInTexture(kDigits);
  return font;
}

// Ten digits, a different order per text.
std::u16string Text(int i) {
  std::u16string s;
  // The step of 3 shares no factor with 10, so each text holds every digit exactly once: i = 1
  // gives 7036925814. The start digit i * 7 % 10 makes ten distinct texts, repeating every ten.
  for (int k = 0; k < 10; ++k) s.push_back(kDigits[(i * 7 + k * 3) % 10]);
  return s;
}

// A grid of 40 columns and 25 rows, with depth cycling from 20 to 26. For example, i = 85 is
// column 5, row 2, depth step 1, which gives (-7.5, -3.4, 21).
Vector3 UnitPos(int i) { return Vector3(float(i % 40) * 0.5f - 10, float(i / 40) * 0.3f - 4, 20 + float(i % 7)); }

struct Scene {
  FrameLoop loop;
  std::shared_ptr<Shader> shader = Shader::Create(HudMgr::kShaderName);
  Camera* cam = nullptr;
  GameObject* hud_go = nullptr;

  Scene() {
    Screen::SetResolution(1920, 1080);
    GameObject* cam_go = GameObject::Create("MainCamera");
    cam_go->SetTag("MainCamera");
    cam = cam_go->AddComponent<Camera>();
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    hud_go = GameObject::Create("Hud", canvas->transform());
    hud_go->AddComponent<RectTransform>();
    // One frame runs before either benchmark starts its loop, which keeps first-frame work out of
    // the timings.
    loop.Step(1.0f / 60);
  }
};

void BM_AddHud1000AndUpdateRender(benchmark::State& state) {
  Scene scene;
  auto font = DigitFont();
  auto* mgr = scene.hud_go->AddComponent<HudMgr>();
  auto setting = std::make_shared<HudSetting>();
  setting->hud_type = "damage";
  setting->font = font;
  mgr->SetHudSettingList({setting});
  std::vector<std::u16string> texts;
  // Built ahead of the loop so that string construction isn't measured.
  for (int i = 0; i < kTexts; ++i) texts.push_back(Text(i));
  for (auto _ : state) {
    for (int i = 0; i < kTexts; ++i) mgr->AddHud("hit", "damage", texts[i], UnitPos(i), 0.5f);
    mgr->UpdateRender();
    benchmark::DoNotOptimize(mgr->all_mesh_list[0]->mesh->vertices().data());
    // Clearing is untimed but needed: without it each iteration would add its texts on top of the
    // previous ones.
    state.PauseTiming();
    mgr->ClearHudEntry();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_AddHud1000AndUpdateRender)->Unit(benchmark::kMillisecond);

void BM_PlainHudChannels1000(benchmark::State& state) {
  Scene scene;
  auto font = DigitFont();
  auto* rect = dynamic_cast<RectTransform*>(scene.hud_go->transform());
  auto mesh = std::make_shared<Mesh>();
  std::vector<std::u16string> texts;
  for (int i = 0; i < kTexts; ++i) texts.push_back(Text(i));
  std::vector<Vector3> verts, offsets;
  std::vector<Vector2> uvs, uv2s;
  std::vector<int> indices;
  // Four vertices per glyph make 40,000, and six indices per quad make 60,000.
  const size_t n = size_t(kTexts) * 10 * 4;
  for (auto _ : state) {
    // clear() keeps the capacity, so the reserves below allocate only in the first iteration.
    verts.clear();
    offsets.clear();
    uvs.clear();
    uv2s.clear();
    indices.clear();
    verts.reserve(n);
    offsets.reserve(n);
    uvs.reserve(n);
    uv2s.reserve(n);
    indices.reserve(n / 4 * 6);
    for (int i = 0; i < kTexts; ++i) {
      const Vector3 s = scene.cam->WorldToScreenPoint(UnitPos(i));
      Vector2 local;
      RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, Vector2(s.x, s.y), nullptr, &local);
      const Vector3 anchor(local.x, local.y, 0);
      // Marks where this text's corners begin, so the centring pass below leaves earlier texts
      // alone.
      const size_t first = offsets.size();
      float pen = 0, height = 0;
      for (char16_t c : texts[i]) {
        const CharacterInfo* ci = font->FindCharacterInfo(c, font->fontSize());
        // Corners run bottom right, top right, top left, bottom left; the UVs below must keep the
        // same order.
        offsets.emplace_back(pen + ci->maxX, ci->minY, 0);
        offsets.emplace_back(pen + ci->maxX, ci->maxY, 0);
        offsets.emplace_back(pen + ci->minX, ci->maxY, 0);
        offsets.emplace_back(pen + ci->minX, ci->minY, 0);
        uvs.push_back(ci->uvBottomRight);
        uvs.push_back(ci->uvTopRight);
        uvs.push_back(ci->uvTopLeft);
        uvs.push_back(ci->uvBottomLeft);
        for (int k = 0; k < 4; ++k) {
          // All four corners share the anchor, and the quad gets its extent only from the offsets.
          // The 0.5 matches the direction passed to AddHud.
          verts.push_back(anchor);
          uv2s.emplace_back(0.5f, 0.0f);
        }
        pen += ci->advance;
        height = std::max(height, ci->maxY - ci->minY);
      }
      // Centring waits for the whole text because the total advance is known only after the last
      // glyph: a pen of 120 shifts every corner left by 60.
      for (size_t k = first; k < offsets.size(); ++k) {
        offsets[k].x -= pen * 0.5f;
        offsets[k].y += height * 0.5f;
      }
    }
    // Each quad becomes two triangles sharing the diagonal v to v + 2; the second quad gives 4, 5,
    // 6, 6, 7, 4.
    for (int v = 0; v < int(verts.size()); v += 4) indices.insert(indices.end(), {v, v + 1, v + 2, v + 2, v + 3, v});
    mesh->Clear();
    mesh->SetVertices(verts);
    // The normals channel carries the corner offsets, not lighting normals.
    mesh->SetNormals(offsets);
    mesh->SetUVs(0, uvs);
    mesh->SetUVs(1, uv2s);
    mesh->SetTriangles(indices, 0);
    benchmark::DoNotOptimize(mesh->vertices().data());
  }
  // Counted in texts, as in the other benchmark, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_PlainHudChannels1000)->Unit(benchmark::kMillisecond);

}  // namespace
