/*
 * Tests the outline effect from its sample offsets up to a graphic's rebuilt mesh. SampleOffsets
 * is called directly for counts and positions, then ModifyMesh is given a hand-made quad, and one
 * test lets an Image's rebuild apply the effect. The resulting mesh holds one shifted, recoloured
 * copy of the source per offset, followed by the source itself, so its size is the source's times
 * the sample count plus one.
 */
#include "text/ui_out_line.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/gui/image.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

// Rebuilds now (the subclasses hide the no-argument form).
void Build(engine::Graphic* g) { g->Rebuild(); }

using engine::Vector2;

// One opaque white quad (4 vertices, 6 indices) at (0, 0)-(10, 10).
engine::VertexHelper Quad(uint8_t alpha = 255) {
  engine::VertexHelper vh;
  const engine::Color32 c(255, 255, 255, alpha);
  // The corners go top left, top right, bottom right, bottom left; the index checks below rely on
  // this order and on the last index being 0.
  vh.AddVert(engine::Vector3(0, 10, 0), c, Vector2(0, 1));
  vh.AddVert(engine::Vector3(10, 10, 0), c, Vector2(1, 1));
  vh.AddVert(engine::Vector3(10, 0, 0), c, Vector2(1, 0));
  vh.AddVert(engine::Vector3(0, 0, 0), c, Vector2(0, 0));
  vh.AddTriangle(0, 1, 2);
  vh.AddTriangle(2, 3, 0);
  return vh;
}

}  // namespace

TEST(UIOutLine, SampleCountsPerQuality) {
  const struct {
    SampleQuality q;
    size_t n;
  } cases[] = {{SampleQuality::Low_X8, 8},
               {SampleQuality::Normal_X12, 12},
               {SampleQuality::High_X18, 18},
               {SampleQuality::VeryHigh_X26, 26},
               {static_cast<SampleQuality>(7), 0}};
  // A value outside the enumeration has to give an empty list, which ModifyMesh then treats as
  // nothing to draw.
  for (const auto& c : cases) EXPECT_EQ(UIOutLine::SampleOffsets(c.q, Vector2(-2, -2)).size(), c.n);
}

TEST(UIOutLine, OddRingsStartHalfAStepTurned) {
  // Low_X8 at (-2, -2): radius 2, first sample at pi/8 = 22.5 degrees.
  const auto low = UIOutLine::SampleOffsets(SampleQuality::Low_X8, Vector2(-2, -2));
  // The distance is negative, so the offsets point opposite to their angle: x is -2 x cos 22.5 =
  // -1.848 and y is -2 x sin 22.5 = -0.765. Samples are 45 degrees apart, which puts low[2] at
  // 112.5.
  EXPECT_NEAR(low[0].x, -1.8477591f, 1e-5);
  EXPECT_NEAR(low[0].y, -0.7653669f, 1e-5);
  EXPECT_NEAR(low[2].x, 0.7653669f, 1e-5);   // 112.5 degrees
  EXPECT_NEAR(low[2].y, -1.8477591f, 1e-5);
  // High_X18: ring 1 of 8 at radius 1 from pi/8, ring 2 of 10 at radius 2 from 0.
  const auto high = UIOutLine::SampleOffsets(SampleQuality::High_X18, Vector2(-2, -2));
  EXPECT_NEAR(high[0].x, -0.9238795f, 1e-5);
  EXPECT_NEAR(high[0].y, -0.3826834f, 1e-5);
  // Index 8 is the first sample of the second ring, after the eight of the first. Its ten samples
  // are 36 degrees apart, so high[9] is (-2 x cos 36, -2 x sin 36).
  EXPECT_NEAR(high[8].x, -2.0f, 1e-5);
  EXPECT_NEAR(high[8].y, 0.0f, 1e-5);
  EXPECT_NEAR(high[9].x, -1.6180340f, 1e-5);  // 36 degrees
  EXPECT_NEAR(high[9].y, -1.1755705f, 1e-5);
}

TEST(UIOutLine, CopiesTheMeshUnderItselfWithTheOutlineColour) {
  engine::gui_test::GuiFixture gui;
  engine::GameObject* go = gui.Box("Label", 0, 0, 10, 10);
  go->AddComponent<engine::Image>();
  auto* outline = go->AddComponent<UIOutLine>();
  outline->SetColor(engine::Color(1, 0, 0, 0.5f));
  engine::VertexHelper vh = Quad(200);
  outline->ModifyMesh(vh);
  // The quality is left at its default, which gives eight samples: (8 + 1) x 4 vertices and (8 +
  // 1) x 6 indices.
  ASSERT_EQ(vh.currentVertCount(), 36);
  ASSERT_EQ(vh.currentIndexCount(), 54);
  const auto& v = vh.vertices();
  // Takes the offset from the effect itself, so these checks hold whatever the default distance
  // is.
  const Vector2 s0 = outline->offset_pos_list[0];
  EXPECT_FLOAT_EQ(v[0].position.x, 0 + s0.x);
  EXPECT_FLOAT_EQ(v[0].position.y, 10 + s0.y);
  // int(0.5 x 200) = 100 alpha, red.
  EXPECT_EQ(v[5].color, engine::Color32(255, 0, 0, 100));
  // The last block is the graphic itself, unchanged.
  EXPECT_EQ(v[32].position, engine::Vector3(0, 10, 0));
  // The graphic keeps its own alpha of 200; only the copies are scaled by the outline's alpha.
  EXPECT_EQ(v[35].color, engine::Color32(255, 255, 255, 200));
  // Each block's indices are moved by the vertices before it: the second copy starts at 4, and the
  // quad's closing index 0 becomes 32 in the last block. Triangles are drawn in index order, so
  // the graphic has to come last to lie on top of its outline.
  const auto& idx = vh.indices();
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[6], 4);
  EXPECT_EQ(idx[53], 32);
}

TEST(UIOutLine, TheGraphicsRebuildCarriesItAndSetColorRebuilds) {
  engine::gui_test::GuiFixture gui;
  engine::GameObject* go = gui.Box("Picture", 0, 0, 10, 10);
  auto* image = go->AddComponent<engine::Image>();
  auto* outline = go->AddComponent<UIOutLine>();
  Build(image);
  ASSERT_EQ(image->vertices().size(), 36u);
  // No colour has been set yet, so this pins the default, opaque black.
  EXPECT_EQ(image->vertices()[0].color, engine::Color32(0, 0, 0, 255));
  outline->SetColor(engine::Color(0, 0, 1, 1));
  EXPECT_TRUE(image->verticesDirty());
  Build(image);
  EXPECT_EQ(image->vertices()[0].color, engine::Color32(0, 0, 255, 255));
  outline->SetEnabled(false);
  Build(image);
  EXPECT_EQ(image->vertices().size(), 4u);
}

TEST(UIOutLine, LeavesAnEmptyMeshAndAQualityWithoutSamplesAlone) {
  engine::gui_test::GuiFixture gui;
  // No Image is added beside the effect, so ModifyMesh also has to work on an object without one.
  auto* outline = gui.Box("Empty", 0, 0, 10, 10)->AddComponent<UIOutLine>();
  engine::VertexHelper empty;
  outline->ModifyMesh(empty);
  EXPECT_EQ(empty.currentVertCount(), 0);
  outline->SetEnabled(false);
  // Written while the effect is off, so the new quality is in place before it is enabled again.
  outline->quality = static_cast<SampleQuality>(9);
  outline->SetEnabled(true);
  engine::VertexHelper vh = Quad();
  outline->ModifyMesh(vh);
  EXPECT_EQ(vh.currentVertCount(), 4);
  EXPECT_EQ(vh.currentIndexCount(), 6);
}

TEST(UIOutLine, ColourBytesAreTruncatedNotRounded) {
  engine::gui_test::GuiFixture gui;
  engine::GameObject* go = gui.Box("Label", 0, 0, 10, 10);
  go->AddComponent<engine::Image>();
  auto* outline = go->AddComponent<UIOutLine>();
  // channel x 255, its integer part: 127.5 -> 127, 254.745 -> 254, 7.97 -> 7; out of 0..1 clamped.
  const struct {
    // Rounding would give 128, 255 and 8 for the first three rows, so those tell the two
    // conversions apart. The rows outside 0 to 1 need the clamp first, as 1.5 x 255 = 382 does not
    // fit a byte.
    float channel;
    uint8_t byte;
  } cases[] = {{0.5f, 127}, {0.999f, 254}, {2.0f / 64.0f, 7}, {1.0f, 255}, {-0.2f, 0}, {1.5f, 255}, {0.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    outline->SetColor(engine::Color(c.channel, c.channel, c.channel, 1));
    // A new quad for each row, because ModifyMesh grows the mesh it is given and a second pass
    // would outline the outline.
    engine::VertexHelper vh = Quad();
    outline->ModifyMesh(vh);
    EXPECT_EQ(vh.vertices()[0].color, engine::Color32(c.byte, c.byte, c.byte, 255));
  }
}
