// Canvases in the picture: overlay graphics and text over the scene on their rectangles' pixels, rect
// masks clipping them, a camera canvas following its camera. The answers are hand layouts in pixels.
#include "engine/gui/canvas_draw.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/screen.h"
#include "engine/gui/font.h"
#include "engine/gui/mask.h"
#include "engine/gui/text.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

constexpr int kW = 64, kH = 48;

class CanvasDrawTest : public ::testing::Test {
 protected:
  CanvasDrawTest() { Screen::SetResolution(kW, kH); }
  void SetUp() override {
    GameObject* go = GameObject::Create("cam");
    cam = go->AddComponent<Camera>();
    cam->SetClearFlags(CameraClearFlags::SolidColor);
    cam->SetBackgroundColor(Color(0, 0, 1, 1));
    // A red wall across the whole view at depth 20.
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({Vector3(-100, -100, 20), Vector3(100, -100, 20), Vector3(-100, 100, 20), Vector3(100, 100, 20)});
    mesh->SetTriangles({0, 2, 1, 1, 2, 3});
    auto shader = Shader::Find("Test/Unlit");
    if (!shader) shader = Shader::Create("Test/Unlit");
    auto mat = std::make_shared<Material>(shader);
    mat->SetColor("_Color", Color(1, 0, 0, 1));
    GameObject* wall = GameObject::Create("wall");
    wall->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    wall->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
  }
  Color32 At(int x, int y) const { return Color32(Graphics::screenBuffer()->GetPixel(x, y)); }
  bool Is(int x, int y, const Color& c) const {
    const Color32 a = At(x, y), b(c);
    return a.r == b.r && a.g == b.g && a.b == b.b;
  }
  // Every pixel: `inside(x, y)` shows `in`, the others the red wall.
  template <class F>
  void ExpectLayout(F inside, const Color& in) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        EXPECT_TRUE(Is(x, y, inside(x, y) ? in : Color(1, 0, 0, 1))) << "pixel " << x << "," << y;
  }
  gui_test::GuiFixture ui;
  Camera* cam = nullptr;
};

bool InBox(int x, int y, int x0, int y0, int w, int h) { return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h; }

TEST_F(CanvasDrawTest, AnOverlayImageCoversItsRectanglesPixelsOverTheScene) {
  ui.Hit("img", 10, 8, 20, 12)->GetComponent<Image>()->SetColor(Color(0, 1, 0, 1));
  ui.loop.Step(0.02f);
  ExpectLayout([](int x, int y) { return InBox(x, y, 10, 8, 20, 12); }, Color(0, 1, 0, 1));
}

TEST_F(CanvasDrawTest, LaterSiblingsDrawOverEarlierOnesAndARectMaskClipsItsChildren) {
  ui.Hit("under", 4, 4, 30, 30)->GetComponent<Image>()->SetColor(Color(0, 1, 0, 1));
  GameObject* mask = ui.Box("mask", 20, 10, 24, 14);
  mask->AddComponent<RectMask2D>();
  // Reaches out of the mask on every side: only the mask's rectangle of it shows.
  ui.Hit("clipped", -10, -5, 60, 40, mask->transform())->GetComponent<Image>()->SetColor(Color(1, 1, 1, 1));
  ui.loop.Step(0.02f);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Color want = InBox(x, y, 20, 10, 24, 14) ? Color(1, 1, 1, 1)
                         : InBox(x, y, 4, 4, 30, 30) ? Color(0, 1, 0, 1)
                                                     : Color(1, 0, 0, 1);
      EXPECT_TRUE(Is(x, y, want)) << "pixel " << x << "," << y;
    }
}

TEST_F(CanvasDrawTest, TextDrawsItsGlyphsFromTheAtlasWithinItsRectangleAndAMaskCutsIt) {
  const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  auto font = Font::FromFile(kDejaVu);
  ASSERT_TRUE(font);
  GameObject* go = ui.Box("label", 8, 10, 40, 24);
  auto* text = go->AddComponent<Text>();
  text->SetFont(font);
  text->SetFontSize(18);
  text->SetColor(Color(1, 1, 1, 1));
  text->SetText(u"HH");
  ui.loop.Step(0.02f);
  int lit = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Color32 c = At(x, y);
      const bool wall = c.r == 255 && c.g == 0 && c.b == 0;
      if (!wall) EXPECT_TRUE(InBox(x, y, 8, 10, 40, 24)) << "text ink outside its rectangle at " << x << "," << y;
      // White over red by the glyph's coverage: green and blue rise together, red stays full.
      if (!wall) EXPECT_EQ(c.g, c.b);
      lit += c.g > 200;
    }
  EXPECT_GT(lit, 20) << "the glyphs' solid strokes";
  // A rect mask over the left half: no ink right of x 28.
  GameObject* mask = ui.Box("mask", 0, 0, 28, 48);
  mask->AddComponent<RectMask2D>();
  go->transform()->SetParent(mask->transform(), false);
  ui.loop.Step(0.02f);
  int left = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Color32 c = At(x, y);
      const bool wall = c.r == 255 && c.g == 0 && c.b == 0;
      if (!wall) EXPECT_LT(x, 28) << "ink past the mask at " << x << "," << y;
      left += !wall;
    }
  EXPECT_GT(left, 10);
}

// Overlay canvases draw over every camera's picture, whatever it holds: a green particle in front of the
// wall, covering the whole view, is under an overlay text as it is under an overlay image. The fixed font
// fills each glyph's box (20 px: 'H' 10 wide, from 4 px below the baseline to 16 above), so the text's
// ink is two white boxes.
TEST_F(CanvasDrawTest, OverlayTextAndImagesDrawOverTheScenesParticles) {
  GameObject* sparks = GameObject::Create("sparks");
  auto* ps = sparks->AddComponent<ParticleSystem>();
  ps->main.playOnAwake = false;
  ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
  auto* r = sparks->AddComponent<ParticleSystemRenderer>();
  auto mat = std::make_shared<Material>(Shader::Find("Test/Unlit"));
  mat->SetRenderQueue(3000);
  r->SetSharedMaterial(mat);
  Particle p;
  p.position = Vector3(0, 0, 10);
  p.startSize = 40;
  p.startColor = Color(0, 1, 0, 1);
  p.startLifetime = p.remainingLifetime = 100;
  ps->SetParticles(&p, 1);

  FixedFontMetrics m;
  m.font_size = 20;
  auto font = Font::CreateFixed("Fixed", m);
  GameObject* label = ui.Box("label", 10, 10, 40, 30);
  auto* text = label->AddComponent<Text>();
  text->SetFont(font);
  text->SetFontSize(20);
  text->SetColor(Color(1, 1, 1, 1));
  text->SetText(u"HH");
  ui.Hit("img", 54, 0, 10, 10)->GetComponent<Image>()->SetColor(Color(0, 0, 1, 1));
  ui.loop.Step(0.02f);
  ASSERT_EQ(ps->particleCount(), 1);
  int white = 0, green = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Color32 c = At(x, y);
      if (InBox(x, y, 54, 0, 10, 10)) {
        EXPECT_TRUE(Is(x, y, Color(0, 0, 1, 1))) << "image at " << x << "," << y;
        continue;
      }
      const bool ink = c.r == 255 && c.g == 255 && c.b == 255;
      if (ink)
        EXPECT_TRUE(InBox(x, y, 10, 10, 40, 30)) << "ink outside the label at " << x << "," << y;
      else
        EXPECT_TRUE(Is(x, y, Color(0, 1, 0, 1))) << "neither ink nor particle at " << x << "," << y;
      white += ink;
      green += !ink;
    }
  EXPECT_EQ(white, 2 * 10 * 20);  // both glyph boxes, whole
  EXPECT_GT(green, 0);
}

TEST_F(CanvasDrawTest, ACameraCanvasFollowsItsCamera) {
  ui.canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
  ui.canvas->SetWorldCamera(cam);
  ui.canvas->SetPlaneDistance(10);
  ui.Hit("img", 10, 8, 20, 12)->GetComponent<Image>()->SetColor(Color(0, 1, 0, 1));
  for (const Vector3& where : {Vector3(0, 0, 0), Vector3(3, -2, 1)}) {
    SCOPED_TRACE(where.x);
    cam->transform()->SetPosition(where);
    ui.loop.Step(0.02f);
    ExpectLayout([](int x, int y) { return InBox(x, y, 10, 8, 20, 12); }, Color(0, 1, 0, 1));
  }
  // Behind the wall (plane distance 30 > 20) the scene hides it: camera canvases are depth-tested.
  ui.canvas->SetPlaneDistance(30);
  cam->SetFarClipPlane(100);
  ui.loop.Step(0.02f);
  ExpectLayout([](int, int) { return false; }, Color(0, 1, 0, 1));
}

// Four corners of a 4 x 2 box shared by two triangles, then a triangle with a corner that is not there
// and two indices short of a triangle: both skipped.
class SharedCorners : public MaskableGraphic {
 public:
  float shift = 0;

 protected:
  void OnPopulateMesh(VertexHelper& vh) override {
    vh.Clear();
    vh.AddVert(Vector3(shift, 0, 0), Color32(255, 0, 0, 255), Vector2(0, 0));
    vh.AddVert(Vector3(shift + 4, 0, 0), Color32(0, 255, 0, 255), Vector2(1, 0));
    vh.AddVert(Vector3(shift + 4, 2, 0), Color32(0, 0, 255, 255), Vector2(1, 1));
    vh.AddVert(Vector3(shift, 2, 0), Color32(255, 255, 255, 51), Vector2(0, 1));
    vh.editIndices() = {0, 1, 2, 2, 3, 0, 1, 7, 2, 3, 0};
  }
};

// The recorded geometry keeps one copy of each corner, the triangles sharing it by index.
TEST(CanvasGeometryTest, AnOverlayGraphicsTrianglesComeInCanvasSpaceSharingTheirCorners) {
  gui_test::GuiFixture ui;  // its loop resets the screen: the resolution comes after
  Screen::SetResolution(kW, kH);
  // The box's lower left corner sits at screen (10, 8); the overlay canvas's origin is the screen centre.
  auto* g = ui.Box("shared", 10, 8, 4, 2)->AddComponent<SharedCorners>();
  ui.loop.Step(0.02f);
  const std::vector<DrawItem> first = DrawList::CollectScreen();
  ASSERT_EQ(first.size(), 1u);
  const DrawGeometry& geo = *first[0].geometry;
  const float x0 = 10 - kW / 2.0f, y0 = 8 - kH / 2.0f;
  EXPECT_EQ(geo.positions, (std::vector<Vector3>{{x0, y0, 0}, {x0 + 4, y0, 0}, {x0 + 4, y0 + 2, 0}, {x0, y0 + 2, 0}}));
  EXPECT_EQ(geo.uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  const Color red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), faint(1, 1, 1, 51 / 255.0f);
  EXPECT_EQ(geo.colors, (std::vector<Color>{red, green, blue, faint}));
  EXPECT_EQ(geo.indices, (std::vector<int>{0, 1, 2, 2, 3, 0}));

  // Geometry someone still holds is never refilled by a later frame.
  const std::vector<Vector3> kept = geo.positions;
  g->shift = 1;
  g->SetVerticesDirty();
  for (int i = 0; i < 3; ++i) ui.loop.Step(0.02f);
  const std::vector<DrawItem> later = DrawList::CollectScreen();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(first[0].geometry->positions, kept);
  ASSERT_EQ(later[0].geometry->positions.size(), 4u);
  EXPECT_EQ(later[0].geometry->positions[0], Vector3(x0 + 1, y0, 0));
}

}  // namespace
}  // namespace engine
