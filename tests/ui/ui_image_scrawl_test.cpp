/*
 * Checks a component that paints a brush onto a canvas texture wherever a touch moves over its
 * rectangle. A touch in screen pixels becomes a place from 0 to 1 in the rectangle, and one stamp
 * is drawn for each pixel travelled since the last point. The z of lastScreenPos marks the stroke:
 * 0 while it runs, -1 once it has ended, and the next point then starts afresh without a joining
 * line. Coverage is read back from the canvas's alpha, over the whole canvas or over a shape
 * centred on it. The tests paint by touches or write alpha directly to get known pictures.
 */
#include "ui/ui_image_scrawl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/core/screen.h"
#include "engine/gui/raw_image.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::TouchPhase;
using engine::Vector2;

// One colour throughout, so each pixel counts alike and expected totals are plain areas, such as
// 64 for 8 x 8.
std::shared_ptr<engine::Texture2D> Flat(int w, int h, Color c) {
  auto t = std::make_shared<engine::Texture2D>(w, h);
  t->SetPixels(std::vector<Color>(size_t(w) * size_t(h), c));
  return t;
}

// Every canvas pixel's alpha byte set by `alpha(x, y)`.
template <class F>
void PaintAlpha(engine::RenderTexture* rt, F alpha) {
  // Four bytes a pixel, row after row, alpha last. With a width of 64, pixel (16, 1) has its alpha
  // at (64 + 16) * 4 + 3 = 323. The colour bytes stay as they were.
  uint8_t* p = rt->mutablePixelData();
  for (int y = 0; y < rt->height(); ++y)
    for (int x = 0; x < rt->width(); ++x) p[(size_t(y) * size_t(rt->width()) + size_t(x)) * 4 + 3] = alpha(x, y);
}

class UIImageScrawlTest : public ::testing::Test, public engine::gui_test::GuiFixture {
 protected:
  UIImageScrawlTest() {
    registration::RegisterAllTypes();
    shader = engine::Shader::Create(UIImageScrawl::kShaderName);
    // Errors are picked by type, coverage lines by their opening words whatever their type. The
    // lambda captures the fixture, so the destructor has to remove it.
    errors_token = engine::Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Error) errors.push_back(text);
          if (text.rfind("GetTextureCoverage ", 0) == 0) coverage_log.push_back(text);
        });
  }
  ~UIImageScrawlTest() override { engine::Application::logMessageReceived().Remove(errors_token); }

  // A canvas object covering screen pixels (x, y, w, h), with a raw image, painting on.
  UIImageScrawl* Paint(float x, float y, float w, float h) {
    GameObject* go = Box("Paint", x, y, w, h);
    go->AddComponent<engine::RawImage>();
    auto* s = go->AddComponent<UIImageScrawl>();
    s->SetIsUpdate(true);
    // This call also empties the record, which is why the tests repeat it before a frame whose
    // stamps they count.
    s->RecordStamps(true);
    return s;
  }
  // One frame with touch 0 at (x, y).
  void Hold(float x, float y, TouchPhase phase = TouchPhase::Moved) { Touch(0, x, y, phase); }
  // One more frame after the release, so that the painter has ended its stroke before the marker
  // is read or a new touch begins.
  void Lift(float x, float y) {
    Touch(0, x, y, TouchPhase::Ended);
    loop.Step(1.0f / 30);
  }

  std::shared_ptr<engine::Shader> shader;
  std::vector<std::string> errors, coverage_log;
  int errors_token = 0;
};

TEST_F(UIImageScrawlTest, TheCanvasIsTheRectanglesWholePixelsShownByTheRawImageAndGoesWhenDisabled) {
  UIImageScrawl* s = Paint(10, 20, 200.9f, 100.2f);
  const auto tex = s->canvasTexture();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 200);
  EXPECT_EQ(tex->height(), 100);
  EXPECT_EQ(tex->depth(), 0);
  EXPECT_TRUE(tex->sRGB());
  EXPECT_FALSE(tex->useMipMap());
  EXPECT_FALSE(tex->autoGenerateMips());
  EXPECT_EQ(tex->filterMode(), engine::FilterMode::Bilinear);
  EXPECT_EQ(s->GetComponent<engine::RawImage>()->texture(), tex);
  EXPECT_EQ(s->GetTextureCoverage(nullptr), 0.0f);
  EXPECT_FALSE(s->isScrawlSuccess());

  // The old canvas is filled completely, so the coverage of 0 after re-enabling can only come from
  // a new, empty one.
  PaintAlpha(tex.get(), [](int, int) { return uint8_t(255); });
  s->SetEnabled(false);
  EXPECT_FALSE(s->canvasTexture());
  loop.Step(0);
  EXPECT_TRUE(tex->IsDestroyed());
  s->SetEnabled(true);
  ASSERT_TRUE(s->canvasTexture());
  EXPECT_NE(s->canvasTexture(), tex);
  EXPECT_EQ(s->GetTextureCoverage(nullptr), 0.0f) << "a new canvas starts empty";
  EXPECT_EQ(s->GetComponent<engine::RawImage>()->texture(), s->canvasTexture());
}

TEST_F(UIImageScrawlTest, StampsOnePerPixelTravelledFromTheLastPointNotAtTheNewOne) {
  // Fractional on purpose: stamps are scaled by the exact rectangle and not by the canvas's 200
  // whole pixels. The first is at 50 / 200.5 = 0.24938, while 50 / 200 = 0.25 would miss the
  // tolerance.
  const float w = 200.5f, h = 100.5f;
  UIImageScrawl* s = Paint(100, 100, w, h);
  s->SetBrushTex(Flat(2, 2, Color(1, 1, 1, 1)));
  // Screen points of the expected stamps, as offsets from the rectangle's corner.
  struct Frame {
    float x, y;
    TouchPhase phase;
    std::vector<Vector2> stamps;
    float z;  // the stroke marker after the frame
  } frames[] = {
      {150, 130, TouchPhase::Began, {{150, 130}}, 0},                                   // a new stroke: once
      {153.5f, 130, TouchPhase::Moved, {{150, 130}, {151, 130}, {152, 130}, {153, 130}}, 0},  // 3.5 px: 0, 1, 2, 3
      {153.5f, 130, TouchPhase::Moved, {}, 0},                                          // holding still
      {156.5f, 134, TouchPhase::Moved, {{153.5f, 130}, {154.1f, 130.8f}, {154.7f, 131.6f}, {155.3f, 132.4f},
                                        {155.9f, 133.2f}}, 0},                          // 3-4-5: the stroke went on
  };
  // Stamps lie at whole distances from the previous point that are less than the way travelled:
  // 3.5 pixels give 0 to 3, exactly 5 give 0 to 4, standing still gives none. The new point is
  // left to the next movement. In the last frame each pixel of travel is (0.6, 0.8), from a 3-4-5
  // triangle.
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << "to (" << f.x << ", " << f.y << ")");
    s->RecordStamps(true);
    Hold(f.x, f.y, f.phase);
    ASSERT_EQ(s->stamps().size(), f.stamps.size());
    for (size_t i = 0; i < f.stamps.size(); ++i) {
      EXPECT_NEAR(s->stamps()[i].x, (f.stamps[i].x - 100) / w, 1e-5f) << i;
      EXPECT_NEAR(s->stamps()[i].y, (f.stamps[i].y - 100) / h, 1e-5f) << i;
    }
    EXPECT_EQ(s->lastScreenPos().z, f.z);
  }
  EXPECT_TRUE(s->isScrawlSuccess());
  Lift(156.5f, 134);
  EXPECT_EQ(s->lastScreenPos().z, -1) << "released: the stroke ended";
  s->RecordStamps(true);
  Hold(180, 150, TouchPhase::Began);
  EXPECT_EQ(s->stamps().size(), 1u) << "a new stroke, no line from the old one";

  // Switching off ends the stroke at once; otherwise switching on again would draw a line from the
  // old point to the new one.
  s->SetIsUpdate(false);
  EXPECT_EQ(s->lastScreenPos().z, -1);
  s->RecordStamps(true);
  Hold(190, 150);
  EXPECT_TRUE(s->stamps().empty()) << "painting off";
  s->SetIsUpdate(true);
  Hold(190, 150);
  EXPECT_EQ(s->stamps().size(), 1u) << "painting on again starts a new stroke";

  s->ClearScrawlCanvas();
  EXPECT_FALSE(s->isScrawlSuccess());
  EXPECT_EQ(s->GetTextureCoverage(nullptr), 0.0f);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(UIImageScrawlTest, PointsOutsideTheRectangleStampNothingButTheStrokeGoesOn) {
  UIImageScrawl* s = Paint(100, 100, 50, 50);
  s->SetBrushTex(Flat(2, 2, Color(1, 1, 1, 1)));
  Hold(90, 120, TouchPhase::Began);
  EXPECT_TRUE(s->stamps().empty());
  EXPECT_EQ(s->lastScreenPos().z, 0);
  // From 90 to 104 the steps fall on 90 to 103, and each is tested against the rectangle by
  // itself. The stroke had to keep its point outside, or entering would not draw from the edge
  // inwards.
  Hold(104, 120);  // 14 px: only 100..103 lie inside
  ASSERT_EQ(s->stamps().size(), 4u);
  // A point exactly on the left edge counts as inside and maps to 0.
  EXPECT_NEAR(s->stamps()[0].x, 0.0f, 1e-6f);
}

TEST_F(UIImageScrawlTest, AStampPaintsTheBrushAtThePointerInCanvasPixels) {
  UIImageScrawl* s = Paint(0, 0, 64, 64);
  s->SetBrushTex(Flat(4, 4, Color(1, 0, 0, 1)));
  Hold(32, 32, TouchPhase::Began);
  // The 4 x 4 brush centred on pixel corner (32, 32): pixels 30..33 both ways.
  const auto tex = s->canvasTexture();
  int painted = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 30 && x < 34 && y >= 30 && y < 34;
      const Color c = tex->GetPixel(x, y);
      EXPECT_EQ(c.a, inside ? 1.0f : 0.0f) << x << "," << y;
      painted += c.a > 0;
    }
  EXPECT_EQ(painted, 16);
  EXPECT_EQ(tex->GetPixel(31, 31).r, 1.0f);
  EXPECT_FLOAT_EQ(s->GetTextureCoverage(nullptr), 16.0f / 4096);
  EXPECT_EQ(engine::RenderTexture::active(), nullptr) << "the caller's target is restored";
  EXPECT_FALSE(engine::GL::sRGBWrite());

  s->SetBrushScale(2);
  s->ClearScrawlCanvas();
  // The stroke has to end first: a touch still at (32, 32) would have travelled nothing and would
  // stamp nothing on the cleared canvas.
  Lift(32, 32);
  Hold(32, 32, TouchPhase::Began);
  EXPECT_FLOAT_EQ(s->GetTextureCoverage(nullptr), 64.0f / 4096) << "scale 2: 8 x 8 pixels";
}

// Several frames and two strokes without a brush must give one error in all, not one a frame, and
// must not count as painting.
TEST_F(UIImageScrawlTest, WithoutABrushNothingIsStampedAndOneLineIsLogged) {
  UIImageScrawl* s = Paint(0, 0, 64, 64);
  Hold(10, 10, TouchPhase::Began);
  Hold(20, 10);
  Lift(20, 10);
  Hold(30, 30, TouchPhase::Began);
  EXPECT_FALSE(s->isScrawlSuccess());
  EXPECT_TRUE(s->stamps().empty());
  EXPECT_EQ(s->GetTextureCoverage(nullptr), 0.0f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no brush texture"), std::string::npos) << errors[0];

  auto brush = Flat(2, 2, Color(1, 1, 1, 1));
  s->SetBrushTex(brush);
  Hold(40, 30);
  EXPECT_TRUE(s->isScrawlSuccess());
  // Destroys the engine object while the shared pointer still holds its memory, so the painter has
  // to ask whether the brush is destroyed and cannot rely on a null check. The second error shows
  // that the log is armed again once a brush has been in use.
  engine::Object::DestroyImmediate(brush.get());
  Hold(50, 30);
  EXPECT_EQ(errors.size(), 2u) << "a destroyed brush is none: logged once again, never read";
}

struct CoverageCase {
  const char* name;
  uint8_t alpha;
  float want;
};

TEST_F(UIImageScrawlTest, CoverageCountsAlphaAboveFourFifths) {
  UIImageScrawl* s = Paint(0, 0, 64.9f, 32.9f);
  const auto tex = s->canvasTexture();
  ASSERT_EQ(tex->width(), 64);
  // The limit lies between two neighbouring bytes: 204 / 255 = 0.8 counts, 203 / 255 = 0.796 does
  // not.
  const CoverageCase cases[] = {
      {"all 255", 255, 1}, {"all 204", 204, 1}, {"all 203", 203, 0}, {"all 0", 0, 0}};
  for (const CoverageCase& c : cases) {
    PaintAlpha(tex.get(), [&](int, int) { return c.alpha; });
    EXPECT_EQ(s->GetTextureCoverage(nullptr), c.want) << c.name;
  }
  // Columns 0 to 15 of 64 are painted, a quarter of the canvas.
  PaintAlpha(tex.get(), [](int x, int) { return uint8_t(x < 16 ? 255 : 0); });
  EXPECT_EQ(s->GetTextureCoverage(nullptr), 0.25f);
  EXPECT_TRUE(coverage_log.empty()) << "the whole canvas logs nothing";
}

// The logged line holds the ratio, the painted pixels under the shape and the shape's pixels
// inside the canvas. For 8 x 8 on 64 x 32 the corner is (56 / 2, 24 / 2) = (28, 12), and half of
// its 64 pixels lie in the painted columns, so 0.5, 32, 64.
TEST_F(UIImageScrawlTest, CoverageOfAShapeCentredOnTheCanvasCountsOnlyItsPartInside) {
  UIImageScrawl* s = Paint(0, 0, 64, 32);
  const auto tex = s->canvasTexture();
  auto left_half = [](int x, int) { return uint8_t(x < 32 ? 255 : 0); };
  auto full = [](int, int) { return uint8_t(255); };
  struct ShapeCase {
    const char* name;
    int w, h;
    Color colour;
    // A plain function pointer; the unary plus in the table turns the lambdas into one, which
    // works only as long as they capture nothing.
    uint8_t (*canvas)(int, int);
    float want;
    const char* log;
  } cases[] = {
      // 8 x 8 at corner (28, 12): columns 28..31 of 28..35 painted.
      {"8x8 over the middle", 8, 8, Color(1, 1, 1, 1), +left_half, 0.5f, "GetTextureCoverage 0.5, 32, 64"},
      {"8x8 alpha 204 counts", 8, 8, Color(1, 1, 1, 0.8f), +full, 1, "GetTextureCoverage 1, 64, 64"},
      // 80 x 40 at corner (-8, -4): only the canvas's 64 x 32 pixels of it count.
      {"larger, canvas full", 80, 40, Color(1, 1, 1, 1), +full, 1, "GetTextureCoverage 1, 2048, 2048"},
      {"larger, left half", 80, 40, Color(1, 1, 1, 1), +left_half, 0.5f, "GetTextureCoverage 0.5, 1024, 2048"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PaintAlpha(tex.get(), c.canvas);
    coverage_log.clear();
    // The temporary shape lives until the end of this full expression, so the raw pointer is valid
    // during the call but must not be kept.
    EXPECT_EQ(s->GetTextureCoverage(Flat(c.w, c.h, c.colour).get()), c.want);
    ASSERT_EQ(coverage_log.size(), 1u);
    EXPECT_EQ(coverage_log[0], c.log);
  }
  // The corner truncates: a 9 x 1 shape sits at (27, 15); only pixel (27, 15) painted gives 1 of 9.
  PaintAlpha(tex.get(), [](int x, int y) { return uint8_t(x == 27 && y == 15 ? 255 : 0); });
  EXPECT_FLOAT_EQ(s->GetTextureCoverage(Flat(9, 1, Color(1, 1, 1, 1)).get()), 1.0f / 9);
  // No shape pixel above the threshold: 0 / 0.
  coverage_log.clear();
  // With no pixel to count the result is 0 / 0. NaN is not equal even to itself, so it needs isnan
  // and not an equality check.
  EXPECT_TRUE(std::isnan(s->GetTextureCoverage(Flat(8, 8, Color(1, 1, 1, 203.0f / 255)).get())));
  ASSERT_EQ(coverage_log.size(), 1u);
  EXPECT_EQ(coverage_log[0], "GetTextureCoverage NaN, 0, 0");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(UIImageScrawlTest, LeavingTheMaskColliderEndsTheStrokeAndReenteringStartsANewOne) {
  engine::Screen::SetResolution(200, 100);
  GameObject* cam_go = GameObject::Create("MainCamera");
  cam_go->SetTag("MainCamera");
  cam_go->AddComponent<engine::Camera>();
  // A box straight ahead covers screen x 57..143, y 33..67 (camera at the origin looking along +Z, 60 degrees
  // high, aspect 2); a smaller one nearer covers x 91..109.
  GameObject* mask = GameObject::Create("Mask");
  mask->transform()->SetPosition(engine::Vector3(0, 0, 10));
  mask->AddComponent<engine::BoxCollider>()->SetSize(engine::Vector3(10, 4, 1));
  GameObject* other = GameObject::Create("Other");
  other->transform()->SetPosition(engine::Vector3(0, 0, 5));
  other->AddComponent<engine::BoxCollider>()->SetSize(engine::Vector3(1, 1, 1));
  // The painted rectangle covers the whole 200 x 100 screen, so only the collider can stop a stamp
  // here.
  UIImageScrawl* s = Paint(0, 0, 200, 100);
  s->SetBrushTex(Flat(2, 2, Color(1, 1, 1, 1)));
  s->SetScrawlMaskColliderGo(mask);
  struct Step {
    float x, y;
    size_t stamps;
    float z;
  } steps[] = {
      {70, 50, 1, 0},   // inside: a new stroke
      {72, 50, 2, 0},   // 2 px on
      {195, 50, 0, -1},  // off the collider: the stroke ends
      {74, 50, 1, 0},   // back: a new stroke, no line from (72, 50)
      {100, 50, 0, -1},  // the other box is in front: the first hit is not the mask
  };
  // Each touch is of the Moved kind, so strokes start from the marker and not from the touch
  // phase. At 74 a stroke still running from 72 would give two stamps; the single one shows that
  // it was new.
  for (const Step& st : steps) {
    SCOPED_TRACE(testing::Message() << "at (" << st.x << ", " << st.y << ")");
    s->RecordStamps(true);
    Hold(st.x, st.y);
    EXPECT_EQ(s->stamps().size(), st.stamps);
    EXPECT_EQ(s->lastScreenPos().z, st.z);
  }
  s->RemoveMaskColliderGo();
  s->RecordStamps(true);
  // The last step left the marker at -1, so this point starts a stroke and gives one stamp, at a
  // place the mask had refused.
  Hold(195, 50);
  EXPECT_EQ(s->stamps().size(), 1u) << "no mask: anywhere on the canvas";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(UIImageScrawlTest, SetScrawlTexToGoShowsTheLiveCanvasOrASnapshot) {
  UIImageScrawl* s = Paint(0, 0, 16, 8);
  const auto tex = s->canvasTexture();
  PaintAlpha(tex.get(), [](int x, int) { return uint8_t(x < 4 ? 255 : 0); });
  auto* live = Box("Live", 0, 0, 16, 8)->AddComponent<engine::RawImage>();
  // With false the target shares the canvas texture and follows later painting; with true it gets
  // its own Texture2D copy.
  s->SetScrawlTexToGo(live->gameObject(), false);
  EXPECT_EQ(live->texture(), tex);
  auto* copy = Box("Copy", 0, 0, 16, 8)->AddComponent<engine::RawImage>();
  s->SetScrawlTexToGo(copy->gameObject(), true);
  auto snap = std::dynamic_pointer_cast<engine::Texture2D>(copy->texture());
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->width(), 16);
  EXPECT_EQ(snap->height(), 8);
  EXPECT_EQ(snap->GetPixel(3, 5).a, 1.0f);
  EXPECT_EQ(snap->GetPixel(4, 5).a, 0.0f);
  // Wipes the live canvas after the copy was taken; a snapshot that shared its pixels would lose
  // them too.
  PaintAlpha(tex.get(), [](int, int) { return uint8_t(0); });
  EXPECT_EQ(snap->GetPixel(3, 5).a, 1.0f) << "a snapshot keeps what it copied";

  // An object with a renderer instead of a raw image gets the canvas as its material's main
  // texture, together with a small depth offset value.
  GameObject* quad = GameObject::Create("Quad");
  auto* mr = quad->AddComponent<engine::MeshRenderer>();
  mr->SetSharedMaterial(std::make_shared<engine::Material>(engine::Shader::Create("Game/Scene/Paper")));
  s->SetScrawlTexToGo(quad, false);
  EXPECT_EQ(mr->material()->GetTexture("_MainTex"), tex);
  EXPECT_FLOAT_EQ(mr->material()->GetFloat("_ZOffset"), 0.01f);
  EXPECT_TRUE(errors.empty()) << errors.front();
  // With neither a raw image nor a renderer there is nothing to show the canvas on, and this is
  // logged as an error.
  s->SetScrawlTexToGo(GameObject::Create("Nothing"), false);
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
