#include <gtest/gtest.h>

#include "engine/gui/image.h"
#include "engine/gui/vertex_helper.h"
#include "tests/engine/gui/gui_test_support.h"
#include "text/ui_fade_color.h"
#include "text/ui_gradient.h"

namespace {

using engine::Color32;
using engine::UIVertex;
using engine::Vector3;

// Quads as a builder holds them (4 vertices, triangles (0,1,2) and (2,3,0)), each (x, y)-(x + 10, y + 10).
engine::VertexHelper Quads(std::initializer_list<std::pair<float, float>> corners, Color32 c = {255, 255, 255, 255}) {
  engine::VertexHelper vh;
  for (auto [x, y] : corners) {
    UIVertex q[4];
    q[0].position = Vector3(x, y + 10, 0);
    q[1].position = Vector3(x + 10, y + 10, 0);
    q[2].position = Vector3(x + 10, y, 0);
    q[3].position = Vector3(x, y, 0);
    for (UIVertex& v : q) v.color = c;
    vh.AddUIVertexQuad(q);
  }
  return vh;
}

engine::Gradient Keys(std::vector<engine::GradientColorKey> keys) {
  engine::Gradient g;
  g.SetKeys(std::move(keys), {{1, 0}, {1, 1}});
  return g;
}

const engine::Color kWhite(1, 1, 1, 1), kBlack(0, 0, 0, 1), kGrey(0.5f, 0.5f, 0.5f, 1);

class ColourEffectsTest : public ::testing::Test {
 protected:
  engine::gui_test::GuiFixture gui_;
  engine::GameObject* go_ = gui_.Box("Graphic", 0, 0, 100, 100);
};

}  // namespace

TEST_F(ColourEffectsTest, LocalGradientColoursEachQuadFromTopToBottom) {
  auto* g = go_->AddComponent<UIGradient>();
  g->gradient_color = Keys({{kWhite, 0}, {kBlack, 1}});
  engine::VertexHelper vh = Quads({{0, 0}, {20, 0}});
  g->ModifyMesh(vh);
  std::vector<UIVertex> s;
  vh.GetUIVertexStream(s);
  ASSERT_EQ(s.size(), 12u);
  for (size_t q = 0; q < 12; q += 6) {
    EXPECT_EQ(s[q + 0].color, Color32(255, 255, 255, 255));  // top-left
    EXPECT_EQ(s[q + 1].color, Color32(255, 255, 255, 255));  // top-right
    EXPECT_EQ(s[q + 2].color, Color32(0, 0, 0, 255));        // bottom-right
    EXPECT_EQ(s[q + 4].color, Color32(0, 0, 0, 255));        // bottom-left
  }
}

TEST_F(ColourEffectsTest, AThreeKeyLocalGradientSplitsEveryQuadInTwoBands) {
  auto* g = go_->AddComponent<UIGradient>();
  g->gradient_color = Keys({{kWhite, 0}, {kGrey, 0.25f}, {kBlack, 1}});
  engine::VertexHelper vh = Quads({{0, 0}});
  g->ModifyMesh(vh);
  std::vector<UIVertex> s;
  vh.GetUIVertexStream(s);
  ASSERT_EQ(s.size(), 12u);
  // The inner edge a quarter of the way down (y 7.5), grey (0.5 x 255 truncated: 127).
  EXPECT_FLOAT_EQ(s[2].position.y, 7.5f);
  EXPECT_EQ(s[2].color, Color32(127, 127, 127, 255));
}

TEST_F(ColourEffectsTest, OneKeyDrawsNothingAndWhiteOnWhiteMultipliesTo254) {
  auto* g = go_->AddComponent<UIGradient>();
  g->gradient_color = Keys({{kWhite, 0}});
  engine::VertexHelper one = Quads({{0, 0}});
  g->ModifyMesh(one);
  EXPECT_EQ(one.currentVertCount(), 0);
  g->gradient_color = Keys({{kWhite, 0}, {kWhite, 1}});
  g->is_multiply_text_color = true;
  engine::VertexHelper vh = Quads({{0, 0}});
  g->ModifyMesh(vh);
  EXPECT_EQ(vh.vertices()[0].color, Color32(254, 254, 254, 254));
  // Global mode replaces colours.
  g->is_gradient_global = true;
  engine::VertexHelper global = Quads({{0, 0}});
  g->ModifyMesh(global);
  EXPECT_EQ(global.vertices()[0].color, Color32(255, 255, 255, 255));
}

TEST_F(ColourEffectsTest, GlobalGradientRunsAcrossTwoLinesAndSplitsOnlyTheQuadHoldingAKey) {
  auto* g = go_->AddComponent<UIGradient>();
  g->is_gradient_global = true;
  g->gradient_color = Keys({{kWhite, 0}, {kGrey, 0.75f}, {kBlack, 1}});
  // Line 1 at y 10-20, line 2 at y 0-10: the key at 0.75 (y 5) falls inside line 2's quad only.
  engine::VertexHelper vh = Quads({{0, 10}, {0, 0}});
  g->ModifyMesh(vh);
  std::vector<UIVertex> s;
  vh.GetUIVertexStream(s);
  ASSERT_EQ(s.size(), 18u);
  EXPECT_EQ(s[0].color, Color32(255, 255, 255, 255));  // the top of line 1
  // Line 2 (stream 6 on): its first band ends at the key's edge, y 5, grey.
  EXPECT_FLOAT_EQ(s[8].position.y, 5);
  EXPECT_EQ(s[8].color, Color32(127, 127, 127, 255));
  EXPECT_EQ(s[14].color, Color32(0, 0, 0, 255));  // the bottom of line 2
}

TEST_F(ColourEffectsTest, FadeAt90DegreesPutsTheEndColourOnTop) {
  auto* f = go_->AddComponent<UIFadeColor>();
  engine::VertexHelper vh = Quads({{0, 0}, {0, 10}});
  f->ModifyMesh(vh);
  std::vector<UIVertex> s;
  vh.GetUIVertexStream(s);
  ASSERT_EQ(s.size(), 12u);
  EXPECT_EQ(s[6].color, Color32(255, 0, 0, 255));  // top of the upper quad: end_color
  EXPECT_EQ(s[2].color, Color32(0, 0, 0, 255));    // bottom of the lower quad: start_color
  EXPECT_EQ(s[0].color, Color32(127, 0, 0, 255));  // y 10, the middle: 0.5 x 255 truncated
}

TEST_F(ColourEffectsTest, FadeOverNoExtentTakesTheMiddleBlend) {
  auto* f = go_->AddComponent<UIFadeColor>();
  f->is_whole_rect = false;
  f->angle = 0;
  engine::VertexHelper vh;
  for (int i = 0; i < 3; ++i) vh.AddVert(Vector3(4, static_cast<float>(i), 0), Color32(1, 2, 3, 4), engine::Vector2());
  vh.AddTriangle(0, 1, 2);
  f->ModifyMesh(vh);
  // A triangle with no extent along the direction (x): blend 0.5 between black and red, no NaN.
  EXPECT_EQ(vh.vertices()[0].color, Color32(127, 0, 0, 255));
}
