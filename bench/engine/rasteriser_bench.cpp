// The rasteriser on the paths games take: brush stamps through the paint shader (material pass, the
// brush quad drawn at once into the canvas), and a Gaussian post-processing pass blitted over a full
// picture, each against a plain loop doing the same pixel work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/rasteriser.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture_2d.h"

namespace {

using namespace engine;

constexpr int kStamps = 10000, kCanvas = 512, kBrush = 32;

// White throughout, with the shape in alpha alone: it falls in a straight line from the centre to
// 0 at half the brush's width. The texel at (16, 16) gets about 0.96; the corner at (0, 0) would
// come to about -0.37 and is held at 0.
std::shared_ptr<Texture2D> Brush() {
  auto t = std::make_shared<Texture2D>(kBrush, kBrush);
  std::vector<Color> px;
  for (int y = 0; y < kBrush; ++y)
    for (int x = 0; x < kBrush; ++x) {
      const float dx = (x + 0.5f) / kBrush - 0.5f, dy = (y + 0.5f) / kBrush - 0.5f;
      px.emplace_back(1, 1, 1, std::fmax(0.0f, 1 - 2 * std::sqrt(dx * dx + dy * dy)));  // a soft round brush
    }
  t->SetPixels(px);
  return t;
}

// Stamp centres in canvas pixels: a walk over the whole canvas, some stamps over its edges.
std::vector<Vector2> StampCentres() {
  std::vector<Vector2> c;
  // Both remainders lie in 0 to 544, so after the shift the centres lie from -16 up to 528, at
  // most half a brush outside the canvas. The i / 40 is an integer division that moves y by a
  // further 5.1 every 40 stamps. Stamp 40 lands near (388, 457.1).
  for (int i = 0; i < kStamps; ++i)
    c.emplace_back(std::fmod(i * 37.3f, float(kCanvas + kBrush)) - kBrush / 2.0f,
                   std::fmod(i * 11.7f + (i / 40) * 5.1f, float(kCanvas + kBrush)) - kBrush / 2.0f);
  return c;
}

void BM_BrushStamps(benchmark::State& state) {
  FrameLoop loop;
  auto shader = Shader::Create("Game/UI/UIScrawl");
  auto mat = std::make_shared<Material>(shader);
  mat->SetTexture("_MainTex", Brush());
  auto canvas = std::make_shared<RenderTexture>(kCanvas, kCanvas, 0, RenderTextureFormat::ARGB32);
  auto mesh = std::make_shared<Mesh>();
  // Gives indices 0 to 3 something to point to; the real corners are set for each stamp. Those
  // must keep the order of the UVs here: bottom left, top left, top right, bottom right.
  mesh->SetVertices(std::vector<Vector3>(4));
  mesh->SetUVs({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  mesh->SetTriangles({0, 1, 2, 2, 3, 0});
  const auto centres = StampCentres();
  const float s = float(kBrush) / kCanvas;
  for (auto _ : state) {
    // Each iteration starts from an empty canvas, so that it blends over the same pixels as the
    // last one did.
    canvas->ClearPixels(Color(0, 0, 0, 0));
    for (const Vector2& c : centres) {
      // The quad is placed in fractions of the canvas, where a brush is 32 / 512 = 0.0625 wide. A
      // centre at pixel 256 gives 0.46875 to 0.53125, which is pixels 240 to 272.
      const float ox = c.x / kCanvas - s / 2, oy = c.y / kCanvas - s / 2;
      mesh->SetVertices({{ox, oy, 0}, {ox, oy + s, 0}, {ox + s, oy + s, 0}, {ox + s, oy, 0}});
      // DrawMeshNow is given neither target nor material: it draws into the active texture with
      // the pass set last, so both calls have to come before it.
      RenderTexture::SetActive(canvas);
      mat->SetPass(0);
      Graphics::DrawMeshNow(mesh, Matrix4x4::identity);
    }
    benchmark::DoNotOptimize(canvas->pixelData());
  }
  state.SetItemsProcessed(state.iterations() * kStamps);
}
BENCHMARK(BM_BrushStamps)->Unit(benchmark::kMillisecond);

// The same stamps as a plain loop: for each canvas pixel under the stamp, the brush sampled bilinearly
// at that pixel's centre and composited over it.
void BM_PlainBlendStamps(benchmark::State& state) {
  auto brush = Brush();
  std::vector<uint8_t> canvas(size_t(kCanvas) * kCanvas * 4);
  const uint8_t* b = brush->pixelData();
  const auto centres = StampCentres();
  // Coordinates outside the brush repeat its border texels, which the bilinear taps need at the
  // stamp's edges.
  auto texel = [&](int x, int y) {
    x = std::clamp(x, 0, kBrush - 1);
    y = std::clamp(y, 0, kBrush - 1);
    return b + (size_t(y) * kBrush + size_t(x)) * 4;
  };
  for (auto _ : state) {
    std::fill(canvas.begin(), canvas.end(), 0);
    for (const Vector2& c : centres) {
      const float left = c.x - kBrush / 2.0f, bottom = c.y - kBrush / 2.0f;
      // Takes the pixels whose centres lie under the stamp, cut to the canvas. With the left edge
      // at 84.3 the range is 84 up to but not including 116, which is 32 pixels; a stamp wholly
      // outside gives an empty range.
      const int x0 = std::max(0, int(std::ceil(left - 0.5f))), x1 = std::min(kCanvas, int(std::ceil(left + kBrush - 0.5f)));
      const int y0 = std::max(0, int(std::ceil(bottom - 0.5f))), y1 = std::min(kCanvas, int(std::ceil(bottom + kBrush - 0.5f)));
      for (int cy = y0; cy < y1; ++cy) {
        const float fy = cy + 0.5f - bottom - 0.5f, ty = fy - std::floor(fy);
        const int by = int(std::floor(fy));
        for (int cx = x0; cx < x1; ++cx) {
          // Measured from texel centres, hence the second half. Pixel 84 under a left edge of 84.3
          // gives -0.3, so bx is -1 and tx is 0.7. The floor matters here: a plain cast would turn
          // -0.3 into 0.
          const float fx = cx + 0.5f - left - 0.5f, tx = fx - std::floor(fx);
          const int bx = int(std::floor(fx));
          const uint8_t *p00 = texel(bx, by), *p10 = texel(bx + 1, by), *p01 = texel(bx, by + 1), *p11 = texel(bx + 1, by + 1);
          float s[4];
          for (int k = 0; k < 4; ++k)
            s[k] = ((p00[k] * (1 - tx) + p10[k] * tx) * (1 - ty) + (p01[k] * (1 - tx) + p11[k] * tx) * ty) / 255.0f;
          uint8_t* d = &canvas[(size_t(cy) * kCanvas + size_t(cx)) * 4];
          // Source over destination with colours not multiplied by alpha, so the weighted sum is
          // divided by the resulting alpha. A stamp alpha of 0.5 over 0.5 keeps 0.25 of the old
          // and gives 0.75.
          const float sa = s[3], da = d[3] / 255.0f, keep = da * (1 - sa), oa = sa + keep;
          // Nothing on either side: the pixel stays as it is, and the division by oa below is
          // never by zero.
          if (oa <= 0) continue;
          for (int k = 0; k < 3; ++k) d[k] = uint8_t((s[k] * sa + d[k] / 255.0f * keep) / oa * 255 + 0.5f);
          d[3] = uint8_t(oa * 255 + 0.5f);
        }
      }
    }
    benchmark::DoNotOptimize(canvas.data());
  }
  state.SetItemsProcessed(state.iterations() * kStamps);
}
BENCHMARK(BM_PlainBlendStamps)->Unit(benchmark::kMillisecond);

constexpr int kW = 1920, kH = 1080;

// Fills all four channels with noise computed from the byte's index, so both Gaussian benchmarks
// read the same picture without a random generator. Byte 1 becomes 158 and byte 2 becomes 60.
std::shared_ptr<RenderTexture> Picture() {
  auto rt = std::make_shared<RenderTexture>(kW, kH, 0);
  uint8_t* p = rt->mutablePixelData();
  for (size_t i = 0; i < size_t(kW) * kH * 4; ++i) p[i] = uint8_t((i * 2654435761u) >> 24);
  return rt;
}

// x and y are tap distances of 0.7 and 2.4 pixels as fractions of the width; z and w weigh the
// near and the far pair. Two taps at 0.3 and two at 0.2 add up to 1, so an even area keeps its
// brightness.
const Vector4 kNorm(0.7f / kW, 2.4f / kW, 0.3f, 0.2f);

void BM_GaussianPass(benchmark::State& state) {
  FrameLoop loop;
  auto shader = Shader::Create("Game/Post process");
  auto mat = std::make_shared<Material>(shader);
  auto src = Picture();
  auto dst = RenderTexture::GetTemporary(kW, kH);
  mat->SetVector("_norm_dist_param", kNorm);
  for (auto _ : state) {
    Graphics::Blit(src, dst, mat, 4);
    benchmark::DoNotOptimize(dst->pixelData());
  }
  RenderTexture::ReleaseTemporary(dst);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_GaussianPass)->Unit(benchmark::kMillisecond);

// The pass's four bilinear taps a pixel, as a plain loop over the picture.
void BM_PlainGaussianTaps(benchmark::State& state) {
  auto src = Picture();
  std::vector<uint8_t> dst(size_t(kW) * kH * 4);
  const uint8_t* s = src->pixelData();
  // Samples at a position given in fractions of the picture, with both neighbours held inside it.
  // The far left tap of pixel 0 falls at fx = -2.4, where x0 and x1 both clamp to 0 and the edge
  // pixel is returned.
  auto tap = [&](float u, float v, float* out) {
    const float fx = u * kW - 0.5f, fy = v * kH - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy), tx = fx - x0f, ty = fy - y0f;
    const int x0 = std::clamp(int(x0f), 0, kW - 1), x1 = std::clamp(int(x0f) + 1, 0, kW - 1);
    const int y0 = std::clamp(int(y0f), 0, kH - 1), y1 = std::clamp(int(y0f) + 1, 0, kH - 1);
    const uint8_t *a = s + (size_t(y0) * kW + x0) * 4, *b = s + (size_t(y0) * kW + x1) * 4;
    const uint8_t *c = s + (size_t(y1) * kW + x0) * 4, *d = s + (size_t(y1) * kW + x1) * 4;
    for (int k = 0; k < 4; ++k)
      out[k] = ((a[k] * (1 - tx) + b[k] * tx) * (1 - ty) + (c[k] * (1 - tx) + d[k] * tx) * ty) / 255.0f;
  };
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const float u = (x + 0.5f) / kW, v = (y + 0.5f) / kH;
        float t1[4], t2[4], t3[4], t4[4];
        // The four taps differ only in u, so the blur runs along the row; v stays at the pixel's
        // own centre.
        tap(u + kNorm.x, v, t1);
        tap(u - kNorm.x, v, t2);
        tap(u + kNorm.y, v, t3);
        tap(u - kNorm.y, v, t4);
        uint8_t* o = &dst[(size_t(y) * kW + x) * 4];
        for (int k = 0; k < 4; ++k) {
          float f = (t1[k] + t2[k]) * kNorm.z + (t3[k] + t4[k]) * kNorm.w;
          // The clamp keeps rounding in the weighted sum from leaving the range of a byte, and the
          // added 0.5 rounds to the nearest value.
          o[k] = uint8_t(std::clamp(f, 0.0f, 1.0f) * 255 + 0.5f);
        }
      }
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PlainGaussianTaps)->Unit(benchmark::kMillisecond);

}  // namespace
