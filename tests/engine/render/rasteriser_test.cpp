// The rasteriser's coverage and blending rules, and the shader behaviours the framework draws with.
#include "engine/render/rasteriser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/core/frame_loop.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture_2d.h"

namespace engine {
namespace {

// Finds the shader by name and creates it when the lookup gives null, so a test may name any
// shader. Calls with the same name give separate materials, so properties set by one test do not
// show in another's.
std::shared_ptr<Material> MaterialOf(const char* shader) {
  auto s = Shader::Find(shader);
  if (!s) s = Shader::Create(shader);
  return std::make_shared<Material>(s);
}

std::shared_ptr<Texture2D> Flat(int w, int h, const Color& c) {
  auto t = std::make_shared<Texture2D>(w, h);
  t->SetPixels(std::vector<Color>(size_t(w) * size_t(h), c));
  return t;
}

// A quad mesh over the rectangle (x, y, w, h) of 0..1 space, texture coordinates 0..1.
std::shared_ptr<Mesh> Quad(float x, float y, float w, float h) {
  auto m = std::make_shared<Mesh>();
  // Corners run bottom-left, bottom-right, top-left, top-right. The triangles 0-1-2 and 2-1-3 are
  // both counter-clockwise with y up and meet on the diagonal 1-2, so a shared-edge error would
  // show as a seam in the quads drawn below.
  m->SetVertices({{x, y, 0}, {x + w, y, 0}, {x, y + h, 0}, {x + w, y + h, 0}});
  m->SetUVs({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  m->SetTriangles({0, 1, 2, 2, 1, 3});
  return m;
}

struct SharedEdgeCase {
  // Not owned: the string must outlive the case, since failure messages read it late.
  const char* name;
  RasterVertex a, b, c, d;  // triangles a-b-c and c-b-d share the edge b-c
};

// Red is one byte step and alpha is 0. Additive blending adds colour without weighting it by
// alpha, so each paint raises a pixel's red byte by exactly 1 and the byte serves as a paint
// counter.
RasterVertex V(float x, float y) {
  RasterVertex v;
  v.x = x;
  v.y = y;
  v.color = Color(1.0f / 255.0f, 0, 0, 0);
  return v;
}

// The cases differ in where pixel centres fall against the shared edge b-c. In the first, the edge
// is x + y = 16 and passes exactly through the 16 centres whose indices sum to 15, such as (7.5,
// 8.5), so the tie rule decides them. In the horizontal case the edge y = 8 lies between the
// centres at 7.5 and 8.5, so no tie arises.
const SharedEdgeCase kSharedEdges[] = {
    {"axis-aligned square, diagonal edge", V(0, 0), V(16, 0), V(0, 16), V(16, 16)},
    {"edge through pixel centres", V(0.5f, 0.5f), V(12.5f, 0.5f), V(0.5f, 12.5f), V(12.5f, 12.5f)},
    {"skewed quad at fractions", V(1.3f, 2.7f), V(14.1f, 0.2f), V(3.9f, 15.5f), V(15.8f, 13.3f)},
    {"horizontal shared edge", V(2, 2), V(14, 8), V(2, 8), V(8, 14)},
    {"vertical shared edge", V(2, 2), V(8, 2), V(8, 14), V(14, 8)},
};

TEST(Rasteriser, TwoTrianglesOnOneEdgePaintEachPixelOnce) {
  for (const auto& c : kSharedEdges) {
    std::vector<uint8_t> px(16 * 16 * 4, 0);
    Surface s{px.data(), 16, 16};
    Blend add;
    add.mode = Blend::Mode::Additive;
    auto shade = [](float, float, const Color& col) { return col; };
    // This triangle runs along the shared edge from b to c and the next one from c to b. The
    // opposite directions are what let a direction-based tie rule give a centre on the edge to one
    // triangle and not to both.
    raster::FillTriangle(s, c.a, c.b, c.c, shade, add);
    raster::FillTriangle(s, c.c, c.b, c.d, shade, add);  // the other winding
    int painted = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
      // A red of 2 means both triangles claimed the pixel. Zero has to be accepted, because the
      // shapes do not fill the target; gaps along the edge are caught by the exact count below.
      EXPECT_LE(px[i], 1) << c.name << " pixel " << i / 4;
      painted += px[i];
    }
    EXPECT_GT(painted, 0) << c.name;
  }
  // A square exactly on pixel edges paints its area.
  std::vector<uint8_t> px(16 * 16 * 4, 0);
  Surface s{px.data(), 16, 16};
  Blend add;
  add.mode = Blend::Mode::Additive;
  auto shade = [](float, float, const Color& col) { return col; };
  raster::FillTriangle(s, V(4, 4), V(12, 4), V(4, 12), shade, add);
  raster::FillTriangle(s, V(4, 12), V(12, 4), V(12, 12), shade, add);
  int painted = 0;
  for (size_t i = 0; i < px.size(); i += 4) painted += px[i];
  // 8 x 8 pixels. The diagonal x + y = 16 passes through 8 centres, so painting them twice would
  // give 72 and missing them 56.
  EXPECT_EQ(painted, 64);
}

// The coverage rule worked out exactly, apart from the rasteriser: positions snapped to 1/256 pixel
// (halves up), a texel centre inside when it is strictly left of every edge of the counter-clockwise
// triangle (y up), or on an edge that runs downwards or is horizontal running to -x.
struct ExactTriangle {
  // Snapped positions in 1/256 pixel units, held as integers so that the edge tests are exact.
  int64_t x[3], y[3];
  // Snaps the corners, takes twice the signed area and reorders the corners if needed, so that
  // Covers can assume counter-clockwise order. Positions must be finite and fit an int64_t after
  // scaling, as the casts do not check.
  explicit ExactTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    const RasterVertex* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
      // The float is widened to double before scaling so that the rounding itself adds no error
      // that matters: 2.7 becomes 691.2, then floor(691.7) = 691.
      x[i] = int64_t(std::floor(double(v[i]->x) * 256.0 + 0.5));
      y[i] = int64_t(std::floor(double(v[i]->y) * 256.0 + 0.5));
    }
    // The products are formed in 128 bits, so multiplying two 64-bit differences cannot overflow
    // and flip the sign.
    const __int128 twice_area = __int128(x[1] - x[0]) * (y[2] - y[0]) - __int128(y[1] - y[0]) * (x[2] - x[0]);
    // A negative area means clockwise. Swapping the last two corners reverses the direction of the
    // edges, which both the side test and the tie rule depend on.
    if (twice_area < 0) {
      std::swap(x[1], x[2]);
      std::swap(y[1], y[2]);
    }
    degenerate = twice_area == 0;
  }
  bool degenerate = false;
  // Walks the three edges and rejects the texel at the first one that has its centre on the outer
  // side, or on the line without owning it.
  bool Covers(int px, int py) const {
    if (degenerate) return false;
    // Texel centres are at index + 0.5, which is index * 256 + 128 in snapped units: texel 3 has
    // its centre at 896.
    const int64_t cx = int64_t(px) * 256 + 128, cy = int64_t(py) * 256 + 128;
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      // The cross product of the edge with the vector to the centre: positive is left of the edge
      // (inside), negative right, zero exactly on its line.
      const __int128 side = __int128(x[j] - x[i]) * (cy - y[i]) - __int128(y[j] - y[i]) * (cx - x[i]);
      if (side < 0) return false;
      // In a counter-clockwise triangle with y up, downward edges are on the left and horizontal
      // edges towards -x are on the top. Centres on those are in; centres on right and bottom
      // edges are out. A neighbour walks the shared edge the other way, so exactly one of the two
      // accepts the tie.
      if (side == 0 && !(y[j] < y[i] || (y[j] == y[i] && x[j] < x[i]))) return false;
    }
    return true;
  }
};

RasterVertex Counting(float x, float y) { return V(x, y); }  // adds 1 to red where painted

// Paints the pair (a-b-c and c-b-d, sharing b-c) into a w x h counter and compares every texel with the
// exact rule; returns the red counts.
std::vector<uint8_t> PaintPairAndCompare(const SharedEdgeCase& c, int w, int h) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
  Surface s{px.data(), w, h};
  Blend add;
  add.mode = Blend::Mode::Additive;
  auto shade = [](float, float, const Color& col) { return col; };
  raster::FillTriangle(s, c.a, c.b, c.c, shade, add);
  raster::FillTriangle(s, c.c, c.b, c.d, shade, add);
  // Built from the same corners in the same order as the two fills, so any difference comes from
  // the coverage rule and not from the input.
  const ExactTriangle t1(c.a, c.b, c.c), t2(c.c, c.b, c.d);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // This can be 2: with arbitrary corners, a and d may lie on the same side of b-c, and then
      // the triangles really overlap. That is why the count is compared with the rule and not
      // simply held to 1.
      const int want = int(t1.Covers(x, y)) + int(t2.Covers(x, y));
      const int got = px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      // The counter goes up for every mismatch, but messages stop after five, so a broken rule
      // does not flood the log with up to w * h lines. The total is reported by the check after
      // the loop.
      if (got != want && ++wrong <= 5) ADD_FAILURE() << c.name << ": texel (" << x << ", " << y << ") painted " << got << " times, " << want << " wanted";
    }
  EXPECT_EQ(wrong, 0) << c.name;
  return px;
}

TEST(Rasteriser, LargeTrianglesSharingAnEdgePaintEachTexelAsTheExactRuleSays) {
  const SharedEdgeCase fixtures[] = {
      {"a texel painted twice before", Counting(311.033875f, 195.079315f), Counting(309.000061f, 357.928833f),
       Counting(246.920105f, 259.668304f), Counting(-4.62589169f, 1.64894295f)},
      {"a texel missed before", Counting(525.3797f, 181.46994f), Counting(439.744781f, 323.457245f),
       Counting(254.975311f, 106.713058f), Counting(24.2435417f, 236.277313f)},
  };
  // One texel for each fixture, in the same order. Its count is checked against the literal 1, so
  // this check does not lean on ExactTriangle.
  const struct {
    int x, y;
  } named[] = {{252, 268}, {360, 230}};
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> px = PaintPairAndCompare(fixtures[i], 512, 512);
    EXPECT_EQ(px[(size_t(named[i].y) * 512 + size_t(named[i].x)) * 4], 1) << fixtures[i].name;
  }
  // Random pairs over and past a 512 x 512 target, with coordinates at any fraction.
  std::mt19937 rng(20261219);
  // The range reaches 64 pixels past each side of the target, so triangles crossing its borders
  // are tested too.
  std::uniform_real_distribution<float> coord(-64.0f, 576.0f);
  for (int i = 0; i < 24; ++i) {
    // The case keeps the raw c_str() pointer, so this string has to stay alive until the
    // comparison is done.
    const std::string name = "random pair " + std::to_string(i);
    const SharedEdgeCase c{name.c_str(), Counting(coord(rng), coord(rng)), Counting(coord(rng), coord(rng)),
                           Counting(coord(rng), coord(rng)), Counting(coord(rng), coord(rng))};
    PaintPairAndCompare(c, 512, 512);
  }
}

TEST(Rasteriser, VerticesFarOutAreClippedAndNonFiniteOnesSkipped) {
  Blend add;
  add.mode = Blend::Mode::Additive;
  auto shade = [](float, float, const Color& col) { return col; };
  auto painted = [](const std::vector<uint8_t>& px, int x, int y) { return int(px[(size_t(y) * 16 + size_t(x)) * 4]); };
  // A quad of four far corners split along its diagonal y = -x: over the 16 x 16 target (x, y >= 0)
  // only the upper triangle lies, and it covers every texel once.
  const float f = 1e20f;
  std::vector<uint8_t> px(16 * 16 * 4, 0);
  Surface s{px.data(), 16, 16};
  // This half satisfies x + y <= 0, while the nearest texel centre has x + y = 1, so it should add
  // nothing. The other half should supply the whole count. At 1e20 a position times 256 is beyond
  // a 64-bit integer, so it cannot simply be snapped.
  raster::FillTriangle(s, Counting(-f, -f), Counting(f, -f), Counting(-f, f), shade, add);
  raster::FillTriangle(s, Counting(-f, f), Counting(f, -f), Counting(f, f), shade, add);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(painted(px, x, y), 1) << "texel (" << x << ", " << y << ")";
  // One far vertex level with its neighbours: over the target the triangle is the band between
  // y = 0.5 (a bottom edge: row 0's centres on it are out) and y = 12.25, from x = 0.5 (a left edge:
  // column 0's centres on it are in).
  std::fill(px.begin(), px.end(), 0);
  // The long edge falls 11.75 pixels over a run of 1e20, so across 16 texels it is level at 12.25.
  // Row 11 has its centre at 11.5 and is in; row 12, at 12.5, is out.
  raster::FillTriangle(s, Counting(0.5f, 0.5f), Counting(f, 0.5f), Counting(0.5f, 12.25f), shade, add);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(painted(px, x, y), (y >= 1 && y <= 11) ? 1 : 0) << "texel (" << x << ", " << y << ")";
  // NaN or infinite positions paint nothing.
  std::fill(px.begin(), px.end(), 0);
  // One bad coordinate is enough to drop the triangle. The three attempts share a buffer, since
  // not one of them may leave a mark in it.
  for (float bad : {NAN, INFINITY, -INFINITY})
    raster::FillTriangle(s, Counting(0, 0), Counting(bad, 0), Counting(0, 16), shade, add);
  EXPECT_EQ(px, std::vector<uint8_t>(16 * 16 * 4, 0));
}

TEST(Rasteriser, BlendFactorsOutOfRangeOrNaNReadAsOne) {
  // Held for the whole test. A new FrameLoop starts without an active target or temporaries in
  // use, so engine state left by an earlier test does not reach this one.
  FrameLoop loop;
  auto m = MaterialOf("Game/UI/UISolidColor");
  // A factor is tested against its range first and loses its fraction afterwards: 10.5 reads as 10
  // and 0.5 as 0, but -0.5 gives One, where cutting the fraction first would have made it 0 and so
  // Zero. 11 is the first value past the top.
  const struct {
    float src, dst;
    BlendFactor want_src, want_dst;
  } cases[] = {{5, 10, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha},
               {NAN, 0, BlendFactor::One, BlendFactor::Zero},
               {1e20f, -1e20f, BlendFactor::One, BlendFactor::One},
               {11, -0.5f, BlendFactor::One, BlendFactor::One},
               {10.5f, 0.5f, BlendFactor::OneMinusSrcAlpha, BlendFactor::Zero}};
  for (const auto& c : cases) {
    m->SetFloat("_SrcBlend", c.src);
    m->SetFloat("_DstBlend", c.dst);
    const Blend b = MaterialBlend(*m, Blend());
    EXPECT_EQ(b.mode, Blend::Mode::Factors);
    EXPECT_EQ(b.src, c.want_src) << c.src;
    EXPECT_EQ(b.dst, c.want_dst) << c.dst;
  }
  // A NaN colour paints zero, as any value below 0 does.
  EXPECT_EQ(raster::ToByte(NAN), 0);
  EXPECT_EQ(raster::ToByte(-1), 0);
  EXPECT_EQ(raster::ToByte(2), 255);
}

TEST(Rasteriser, SamplingIsBottomLeftOriginPointOrBilinear) {
  auto t = std::make_shared<Texture2D>(2, 2);
  t->SetPixel(0, 0, Color(1, 0, 0, 1));
  t->SetPixel(1, 0, Color(0, 1, 0, 1));
  t->SetPixel(0, 1, Color(0, 0, 1, 1));
  t->SetPixel(1, 1, Color(1, 1, 1, 1));
  // Without clamping, bilinear samples near a border could mix in texels from the opposite side.
  t->SetWrapMode(TextureWrapMode::Clamp);
  t->SetFilterMode(FilterMode::Point);
  Sampler p = Sampler::Of(t.get());
  // On 2 texels, 0.1 scales to 0.2 and falls in texel 0, and 0.9 scales to 1.8 and falls in texel
  // 1.
  EXPECT_EQ(p.Sample(0.1f, 0.1f), Color(1, 0, 0, 1));
  EXPECT_EQ(p.Sample(0.9f, 0.1f), Color(0, 1, 0, 1));
  EXPECT_EQ(p.Sample(0.1f, 0.9f), Color(0, 0, 1, 1));
  t->SetFilterMode(FilterMode::Bilinear);
  // Taken again after the filter change, so the test does not depend on whether an existing
  // sampler notices it.
  Sampler b = Sampler::Of(t.get());
  // With centres at index + 0.5, u gives 0.5 * 2 - 0.5 = 0.5, an even mix of red and green. v
  // gives 0.25 * 2 - 0.5 = 0, so the upper row has no weight.
  Color mid = b.Sample(0.5f, 0.25f);  // halfway between the two bottom texels
  EXPECT_NEAR(mid.r, 0.5f, 1e-5f);
  EXPECT_NEAR(mid.g, 0.5f, 1e-5f);
  // No texture reads as opaque white, which leaves a colour unchanged when multiplied by it.
  EXPECT_EQ(Sampler::Of(nullptr).Sample(0.3f, 0.3f), Color(1, 1, 1, 1));
}

struct BlendCase {
  const char* name;
  Blend::Mode mode;
  Color src;
  Color32 dst, expected;
};

// Bytes round to nearest: 0.5 * 255 = 127.5 is stored as 128. Alpha weights the alpha channel as
// well, 0.5 * 0.5 + 1 * 0.5 = 0.75 or 191, while Over adds the uncovered part of the destination,
// 0.5 + 1 * 0.5 = 1. Over onto a clear pixel divides by the resulting alpha, so red stays 255 and
// is not darkened. Additive stops at 255 where 200 + 128 would be 328.
const BlendCase kBlends[] = {
    {"none replaces", Blend::Mode::None, Color(1, 0, 0, 0.5f), {0, 0, 255, 255}, {255, 0, 0, 128}},
    {"alpha", Blend::Mode::Alpha, Color(1, 0, 0, 0.5f), {0, 0, 255, 255}, {128, 0, 128, 191}},
    {"over keeps opaque alpha", Blend::Mode::Over, Color(1, 0, 0, 0.5f), {0, 0, 255, 255}, {128, 0, 128, 255}},
    {"over onto clear takes the source", Blend::Mode::Over, Color(1, 0, 0, 0.5f), {0, 0, 0, 0}, {255, 0, 0, 128}},
    {"additive clamps", Blend::Mode::Additive, Color(0.5f, 0.5f, 0, 0), {200, 0, 0, 10}, {255, 128, 0, 10}},
};

TEST(Rasteriser, BlendModes) {
  for (const auto& c : kBlends) {
    uint8_t px[4] = {c.dst.r, c.dst.g, c.dst.b, c.dst.a};
    Blend b;
    b.mode = c.mode;
    raster::BlendPixel(px, c.src, b);
    EXPECT_EQ(Color32(px[0], px[1], px[2], px[3]), c.expected) << c.name;
  }
  // Factors from the material: "_SrcBlend" One, "_DstBlend" One is additive.
  auto m = MaterialOf("Game/UI/UISolidColor");
  // The material sets neither factor yet, so no Factors mode is expected here.
  EXPECT_EQ(MaterialBlend(*m, Blend()).mode, Blend::Mode::None);
  m->SetFloat("_SrcBlend", float(BlendFactor::One));
  m->SetFloat("_DstBlend", float(BlendFactor::One));
  Blend f = MaterialBlend(*m, Blend());
  uint8_t px[4] = {100, 0, 0, 0};
  // 100 * 1 + 100 * 1 = 200, which is below the clamp, so a wrong factor on either side would
  // show.
  raster::BlendPixel(px, Color(100 / 255.0f, 0, 0, 0), f);
  EXPECT_EQ(px[0], 200);
}

// The brush stamp of the paint canvas: positions 0..1 span the target.
void Stamp(const std::shared_ptr<RenderTexture>& canvas, const std::shared_ptr<Material>& mat, float cx, float cy,
           float size) {
  // The draw goes to the active target with the pass set last, so both must be set before
  // DrawMeshNow. The canvas stays active after the return.
  RenderTexture::SetActive(canvas);
  // The size is in texels: 32 on a 256 canvas is 0.125 of its width.
  const float s = size / float(canvas->width()), t = size / float(canvas->height());
  mat->SetPass(0);
  Graphics::DrawMeshNow(Quad(cx - s / 2, cy - t / 2, s, t), Matrix4x4::identity);
}

TEST(ShaderBehaviours, OpaqueBrushCentredOnTheCanvasPaintsExactlyItsTexels) {
  FrameLoop loop;
  auto canvas = std::make_shared<RenderTexture>(256, 256, 0);
  auto mat = MaterialOf("Game/UI/UIScrawl");
  mat->SetTexture("_MainTex", Flat(32, 32, Color(1, 1, 1, 1)));
  Stamp(canvas, mat, 0.5f, 0.5f, 32);
  int painted = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // The stamp starts at 0.5 - 0.0625 = 0.4375, which is texel 112, and ends at texel edge 144.
      // Its borders lie on texel edges, so no partly covered texels arise.
      const bool inside = x >= 112 && x < 144 && y >= 112 && y < 144;
      const Color c = canvas->GetPixel(x, y);
      EXPECT_EQ(c.a, inside ? 1.0f : 0.0f) << x << "," << y;
      painted += c.a > 0;
    }
  EXPECT_EQ(painted, 32 * 32);
  ASSERT_FALSE(Graphics::draws().empty());
  EXPECT_TRUE(Graphics::draws().back().rasterised);
  EXPECT_EQ(Graphics::draws().back().shader, "Game/UI/UIScrawl");
}

TEST(ShaderBehaviours, HalfAlphaStampTwiceGivesThreeQuarters) {
  FrameLoop loop;
  auto canvas = std::make_shared<RenderTexture>(64, 64, 0);
  auto mat = MaterialOf("Game/UI/UIScrawl");
  mat->SetTexture("_MainTex", Flat(8, 8, Color(1, 1, 1, 0.5f)));
  Stamp(canvas, mat, 0.5f, 0.5f, 8);
  EXPECT_NEAR(canvas->GetPixel(32, 32).a, 0.5f, 1.0f / 255);
  // The second stamp covers half of what was left: 0.5 + 0.5 * 0.5 = 0.75. Red must stay 1, as
  // blending with the clear canvas may not darken the stroke.
  Stamp(canvas, mat, 0.5f, 0.5f, 8);
  EXPECT_NEAR(canvas->GetPixel(32, 32).a, 0.75f, 1.0f / 255);
  EXPECT_EQ(canvas->GetPixel(32, 32).r, 1.0f);
}

TEST(ShaderBehaviours, MaskOfHalfResolutionPaintsTheColourWithARotatedTransparentHole) {
  FrameLoop loop;
  const float w = 1001, h = 601;  // mask rectangle in units; the picture is at half resolution
  auto tex = std::make_shared<RenderTexture>(int(std::floor(w * 0.5f)), int(std::floor(h * 0.5f)), 0,
                                             RenderTextureFormat::ARGB32, RenderTextureReadWrite::sRGB);
  ASSERT_EQ(tex->width(), 500);
  ASSERT_EQ(tex->height(), 300);
  auto mat = MaterialOf("Game/UI/UISolidColor");
  const Color mask(0, 0, 0, 0.8f);
  GL::SetSRGBWrite(true);
  RenderTexture::SetActive(tex);
  GL::PushMatrix();
  GL::LoadOrtho();
  GL::LoadIdentity();
  mat->SetPass(0);
  GL::Begin(GL::QUADS);
  GL::Color(mask);
  // QUADS takes corners in order around the outline. This quad runs clockwise and the hole below
  // counter-clockwise, and both have to be painted.
  for (Vector3 p : {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0)}) GL::Vertex(p);
  GL::End();
  // Rectangle-local coordinates (pivot at the centre) onto 0..1; a 45-degree square hole around (100, 50).
  GL::SetModelview(Matrix4x4::TRS(Vector3(0.5f, 0.5f, 0), Quaternion::identity, Vector3(1 / w, 1 / h, 1)));
  GL::Begin(GL::QUADS);
  // Clear colour cuts a hole because the material sets no blend factors and so replaces. Under
  // alpha blending a source alpha of 0 would leave the 0.8 in place.
  GL::Color(Color(0, 0, 0, 0));
  for (Vector3 p : {Vector3(100, 0, 0), Vector3(150, 50, 0), Vector3(100, 100, 0), Vector3(50, 50, 0)}) GL::Vertex(p);
  GL::End();
  GL::PopMatrix();
  EXPECT_EQ(GL::pushDepth(), 0);
  // Applies the same mapping as the modelview above, then scales to texels: local (100, 50) is
  // texel (299, 174).
  auto at_local = [&](float lx, float ly) {
    return tex->GetPixel(int((lx / w + 0.5f) * 500), int((ly / h + 0.5f) * 300));
  };
  EXPECT_EQ(at_local(100, 50), Color(0, 0, 0, 0));
  EXPECT_NEAR(at_local(100, 95).a, 0.0f, 1e-6f);   // inside, near the top corner
  // The offset from the hole's centre is (40, 40), and 40 + 40 is over the half diagonal of 50.
  // The point is still within the hole's bounding box, so an unrotated hole would have cleared it.
  EXPECT_NEAR(at_local(140, 90).a, 0.8f, 1.0f / 255);  // beside the corner: outside the rotated hole
  EXPECT_NEAR(tex->GetPixel(0, 0).a, 0.8f, 1.0f / 255);
  EXPECT_NEAR(tex->GetPixel(499, 299).a, 0.8f, 1.0f / 255);
}

TEST(ShaderBehaviours, CopyIntoAQuarterRectangleFillsOneQuadrantOnly) {
  FrameLoop loop;
  for (const char* shader : {"Game/Utility/copy", "Game/Unit/CombineUnitTex"}) {
    auto rt = RenderTexture::GetTemporary(128, 128, 0, RenderTextureFormat::ARGB32);
    // A temporary comes back from the pool with its old pixels, so the second shader would
    // otherwise start from the first one's picture.
    rt->ClearPixels(Color(0, 0, 0, 0));
    RenderTexture::SetActive(rt);
    auto mat = MaterialOf(shader);
    // A flat texture: the test shows where texels land, not which coordinates were sampled.
    mat->SetTexture("_MainTex", Flat(4, 4, Color(0, 1, 0, 1)));
    mat->SetVector("_uv_param", Vector4(0, 0, 1, 1));
    mat->SetPass(0);
    Graphics::DrawMeshNow(Quad(0.5f, 0.5f, 0.5f, 0.5f), Matrix4x4::identity);
    int filled = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const bool quadrant = x >= 64 && y >= 64;
        EXPECT_EQ(rt->GetPixel(x, y), quadrant ? Color(0, 1, 0, 1) : Color(0, 0, 0, 0)) << shader << " " << x << "," << y;
        filled += quadrant;
      }
    EXPECT_EQ(filled, 64 * 64);
    RenderTexture::ReleaseTemporary(rt);
  }
}

TEST(ShaderBehaviours, FaceMultipliesTheScaledMainTextureByColourAndBlends) {
  FrameLoop loop;
  auto rt = std::make_shared<RenderTexture>(16, 16, 0);
  rt->ClearPixels(Color(0, 0, 0, 1));
  auto sheet = std::make_shared<Texture2D>(2, 1);
  sheet->SetFilterMode(FilterMode::Point);
  sheet->SetPixel(0, 0, Color(1, 0, 0, 1));
  sheet->SetPixel(1, 0, Color(1, 1, 1, 1));
  auto mat = MaterialOf("Game/Unit/NewFace");
  mat->SetTexture("_MainTex", sheet);
  // u becomes u * 0.5 + 0.5. Texel 5 has u = 0.344, which maps to 0.672 and falls in the white
  // cell. The red cell times the green colour would be black, so the green check tells the cells
  // apart.
  mat->SetTextureScale("_MainTex", Vector2(0.5f, 1));   // the right cell only
  mat->SetTextureOffset("_MainTex", Vector2(0.5f, 0));
  mat->SetColor("_Color", Color(0, 1, 0, 0.5f));
  RenderTexture::SetActive(rt);
  GL::PushMatrix();
  GL::LoadOrtho();
  mat->SetPass(0);
  Graphics::DrawMeshNow(Quad(0, 0, 1, 1), Matrix4x4::identity);
  GL::PopMatrix();
  const Color c = rt->GetPixel(5, 5);
  // White times the colour is green at alpha 0.5, and over black that gives 0.5. The material sets
  // no blend factors, so the blending comes from the shader's own behaviour.
  EXPECT_NEAR(c.r, 0, 1.0f / 255);
  EXPECT_NEAR(c.g, 0.5f, 1.0f / 255);
}

// One layer of full weight over an 8-texel row: its splat (red | green) tiles twice, its normal map
// (blue | white) as its own tiling says. Texel x samples u = (x + 0.5) / 8 times the scale, point filtered.
TEST(ShaderBehaviours, TheSplatBakeSamplesEachTextureUnderItsOwnTiling) {
  FrameLoop loop;
  auto two = [](Color a, Color b) {
    auto t = std::make_shared<Texture2D>(2, 1);
    t->SetFilterMode(FilterMode::Point);
    t->SetPixel(0, 0, a);
    t->SetPixel(1, 0, b);
    return t;
  };
  const Color R(1, 0, 0, 1), G(0, 1, 0, 1), B(0, 0, 1, 1), W(1, 1, 1, 1);
  struct Case {
    const char* what;
    bool normal_tiled;  // "_Normal0" given a scale of (4, 1); else none, which reads (1, 1)
    int pass;
    // With a scale of 2, texel 2 has u = 0.625 (second cell) and texel 4 has u = 1.125, which
    // wraps to 0.125 (first cell). With 4, texel 1 has u = 0.75, so the cells alternate. With 1,
    // the change falls between texels 3 and 4.
    std::vector<Color> row;
  } cases[] = {
      {"colour: the splat's tiling of 2", true, 0, {R, R, G, G, R, R, G, G}},
      {"normals: their own tiling of 4", true, 1, {B, W, B, W, B, W, B, W}},
      {"normals without a tiling of their own: 1", false, 1, {B, B, B, B, W, W, W, W}},
  };
  for (const Case& c : cases) {
    auto rt = std::make_shared<RenderTexture>(8, 1, 0);
    rt->ClearPixels(Color(0, 0, 0, 0));
    auto mat = MaterialOf("Game/Terrain/TerrainCombine");
    // Full weight in the red channel and none in the others, so layer 0 alone decides the result.
    mat->SetTexture("_Control", Flat(1, 1, Color(1, 0, 0, 0)));
    mat->SetFloat("_SrcBlend", 1);
    mat->SetFloat("_DstBlend", 0);
    mat->SetTexture("_Splat0", two(R, G));
    mat->SetTextureScale("_Splat0", Vector2(2, 1));
    mat->SetTexture("_Normal0", two(B, W));
    // The splat's scale stays at 2 in every case, so the untiled case also shows that the normal
    // map does not inherit it.
    if (c.normal_tiled) mat->SetTextureScale("_Normal0", Vector2(4, 1));
    RenderTexture::SetActive(rt);
    mat->SetPass(c.pass);
    Graphics::DrawMeshNow(Quad(0, 0, 1, 1), Matrix4x4::identity);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(rt->GetPixel(x, 0), c.row[size_t(x)]) << c.what << " at " << x;
    RenderTexture::SetActive(nullptr);
  }
}

// The parameter is the pass index given to Blit.
class PostPass : public testing::TestWithParam<int> {};

TEST_P(PostPass, KeepsAFlatImageFlat) {
  FrameLoop loop;
  const int pass = GetParam();
  auto src = RenderTexture::GetTemporary(64, 32);
  src->ClearPixels(Color(0.4f, 0.6f, 0.2f, 1));
  auto dst = RenderTexture::GetTemporary(pass == 2 || pass == 3 ? 16 : 32, pass == 2 || pass == 3 ? 8 : 16);
  // A known grey, so that a pass which adds to its destination has a definite base.
  dst->ClearPixels(Color(0.1f, 0.1f, 0.1f, 1));
  auto mat = MaterialOf("Game/Post process");
  mat->SetVector("_uv_param", Vector4(1, 1, 1.0f / 64, 1.0f / 32));
  mat->SetVector("_norm_dist_param", Vector4(0.7f / 32, 2.4f / 32, 0.3f, 0.2f));
  Graphics::Blit(src, dst, mat, pass);
  // Needed before the colour checks: a pass the rasteriser cannot paint copies its source through,
  // and that copy would be flat and of the right colour too.
  ASSERT_TRUE(Graphics::draws().back().rasterised) << pass;
  const Color first = dst->GetPixel(0, 0);
  // Compared exactly, borders included, so a filter that loses weight at the edge of the source
  // fails here.
  for (int y = 0; y < dst->height(); ++y)
    for (int x = 0; x < dst->width(); ++x) ASSERT_EQ(dst->GetPixel(x, y), first) << "pass " << pass << " " << x << "," << y;
  if (pass != 6) {
    EXPECT_NEAR(first.r, 0.4f, 1.5f / 255) << pass;
    EXPECT_NEAR(first.g, 0.6f, 1.5f / 255) << pass;
  } else {
    // 0.1 from the clear plus 0.4 from the source.
    EXPECT_NEAR(first.r, 0.5f, 1.5f / 255);  // added on
  }
  RenderTexture::ReleaseTemporary(src);
  RenderTexture::ReleaseTemporary(dst);
}

// Pass 5, the bloom threshold, runs here without its threshold values set and must then keep the
// colour. A pass added to this list also needs a destination size and an expected colour in the
// test body.
INSTANTIATE_TEST_SUITE_P(Passes, PostPass, testing::Values(0, 2, 3, 4, 5, 6, 7));

TEST(ShaderBehaviours, BloomThresholdKeepsOnlyWhatIsAbove) {
  FrameLoop loop;
  auto src = std::make_shared<RenderTexture>(8, 8, 0);
  src->ClearPixels(Color(0.75f, 0.25f, 0.4f, 1));
  auto dst = std::make_shared<RenderTexture>(8, 8, 0);
  auto mat = MaterialOf("Game/Post process");
  mat->SetVector("_norm_dist_param", Vector4(0, 0, 0.25f, 0.25f));
  // The threshold is passed as a line, c * s - t * s, here c * 2 - 1. Green gives -0.5 and blue
  // -0.2, and both must end at 0 and not go on as negative light.
  const float t = 0.5f, s = 1 / (1 - t);
  mat->SetFloat("_threshold_scale", s);
  mat->SetFloat("_threshold_offset", -t * s);
  mat->SetFloat("_bright", 2);
  Graphics::Blit(src, dst, mat, 5);
  const Color c = dst->GetPixel(4, 4);
  EXPECT_NEAR(c.r, 1.0f, 1.0f / 255);  // (0.75 - 0.5) / 0.5 * 2
  EXPECT_NEAR(c.g, 0.0f, 1.0f / 255);
  EXPECT_NEAR(c.b, 0.0f, 1.0f / 255);
}

TEST(ShaderBehaviours, TemporariesBalanceAfterAThreeNodeChain) {
  FrameLoop loop;
  auto camera_rt = std::make_shared<RenderTexture>(64, 64, 24);
  camera_rt->ClearPixels(Color(0.5f, 0.5f, 0.5f, 1));
  auto mat = MaterialOf("Game/Post process");
  mat->SetVector("_uv_param", Vector4(1, 1, 0, 0));
  // Three nodes in place on the camera's texture: the first two draw into temporaries.
  std::shared_ptr<RenderTexture> cur = camera_rt;
  for (int node = 1; node <= 3; ++node) {
    // The destination is taken before the source is released, so the pool cannot hand out the
    // texture that is about to be read.
    std::shared_ptr<RenderTexture> dst = node == 3 ? camera_rt : RenderTexture::GetTemporary(64, 64);
    Graphics::Blit(cur, dst, mat, 0);
    // The source is released once it has been read. The camera's texture did not come from the
    // pool and is skipped, so nodes 2 and 3 return one temporary each.
    if (cur != camera_rt) RenderTexture::ReleaseTemporary(cur);
    cur = dst;
  }
  EXPECT_EQ(cur, camera_rt);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
  // 0.5 is stored as 128 and has to stay 128 through three passes, so rounding may not drift.
  EXPECT_EQ(camera_rt->GetPixel(10, 10), Color(Color32(128, 128, 128, 255)));
}

// A blit pass the rasteriser cannot paint is recorded as not rasterised, and the destination gets the
// source as it is (rather than staying as it was).
TEST(ShaderBehaviours, APassWithoutABehaviourIsRecordedAndPassesItsSourceThrough) {
  FrameLoop loop;
  auto dst = std::make_shared<RenderTexture>(4, 4, 0);
  auto mat = MaterialOf("Game/Unknown");
  // Set so that the draw record has a property value to show.
  mat->SetFloat("_x", 3);
  Graphics::Blit(Flat(4, 4, Color::red), dst, mat, 0);
  const DrawRecord& r = Graphics::draws().back();
  EXPECT_FALSE(r.rasterised);
  EXPECT_EQ(r.shader, "Game/Unknown");
  EXPECT_EQ(r.target, dst);
  EXPECT_EQ(r.properties->GetFloat("_x"), 3);
  EXPECT_EQ(dst->GetPixel(0, 0), Color::red);
  EXPECT_EQ(dst->GetPixel(3, 3), Color::red);
}

TEST(ShaderBehaviours, AMaterialReadsGlobalsForWhatItNeitherSetsNorDeclares) {
  FrameLoop loop;
  auto shader = Shader::Create("Custom/Globals");
  ShaderProperty declared;
  declared.name = "_Declared";
  declared.type = ShaderPropertyType::Texture;
  shader->AddProperty(declared);
  Material m(shader);
  auto tex = Flat(2, 2, Color::red);
  Shader::SetGlobalTexture("_Declared", tex);
  Shader::SetGlobalTexture("_GlobalTex", tex);
  Shader::SetGlobalFloat("_GlobalF", 2.5f);
  // Declaring the name is enough to hide the global, even though the material has set nothing for
  // it.
  EXPECT_EQ(m.GetTexture("_Declared"), nullptr);  // declared: the material's own (none)
  EXPECT_EQ(m.GetTexture("_GlobalTex"), tex);
  EXPECT_EQ(m.GetFloat("_GlobalF"), 2.5f);
  // The material's own value wins from here on, though the global is still 2.5.
  m.SetFloat("_GlobalF", 1);
  EXPECT_EQ(m.GetFloat("_GlobalF"), 1.0f);
  // The material was made before the globals were set and still saw them, and after this it no
  // longer does, so they are looked up at the time of the read.
  Shader::ClearGlobals();
  EXPECT_EQ(m.GetTexture("_GlobalTex"), nullptr);
}

TEST(GL, EndWithoutBeginAndUnbalancedPopChangeNothing) {
  FrameLoop loop;
  const size_t before = Graphics::draws().size();
  GL::LoadOrtho();
  const Matrix4x4 proj = GL::projection();
  // Neither call has a partner. The pop must keep the projection and the end must not record a
  // draw.
  GL::PopMatrix();
  GL::End();
  EXPECT_EQ(GL::projection(), proj);
  EXPECT_EQ(Graphics::draws().size(), before);
  GL::PushMatrix();
  GL::LoadIdentity();
  GL::LoadProjectionMatrix(Matrix4x4::identity);
  // A matched pop brings back the projection too, so the matrix stack saves more than the
  // modelview.
  GL::PopMatrix();
  EXPECT_EQ(GL::projection(), proj);
}

}  // namespace
}  // namespace engine
