/*
 * Builds a polygon, a wire frame, an empty graphic and an interface camera on a GUI fixture and
 * checks what they produce. The mesh tests share one path: put the graphic on a box, give it
 * values or point and index lists, call Rebuild by hand, then read vertices and indices back.
 * Growth and fog depend on time or rendering, so those tests also step the fixture's frame loop.
 * Expected positions are worked out by hand in the graphic's local space.
 */
#include "ui/ui_polygon_graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

constexpr double kPi = 3.14159265358979323846;

// Keeps the vertex order and drops z. The tests rely on that order: a polygon's centre comes
// first, and a wire frame's given points come before its outline.
std::vector<Vector2> Positions(const engine::Graphic& g) {
  std::vector<Vector2> out;
  for (const auto& v : g.vertices()) out.emplace_back(v.position.x, v.position.y);
  return out;
}

// The error lines logged while `f` runs.
template <class F>
std::vector<std::string> Errors(F f) {
  std::vector<std::string> errors;
  // The listener holds a reference to the local vector, so it has to be removed by its token
  // before this function returns.
  const int token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType type) {
        // Other log types are dropped, so comparing the result with a one-element list also proves
        // that just one error was logged.
        if (type == engine::LogType::Error) errors.push_back(text);
      });
  f();
  engine::Application::logMessageReceived().Remove(token);
  return errors;
}

class UIPolygonGraphicsTest : public ::testing::Test, public engine::gui_test::GuiFixture {
 protected:
  // The centred pivot puts the local origin in the middle of the box, so a width of 200 gives a
  // radius of 100 and corners at plus or minus 100.
  UIPolygon* Polygon(float w) {
    GameObject* go = Box("Poly", 300, 300, w, w);
    go->GetComponent<engine::RectTransform>()->SetPivot(Vector2(0.5f, 0.5f));
    return go->AddComponent<UIPolygon>();
  }
  // Two entries of the index list make one edge: {0, 1} joins the first point to the second.
  UIWireFrame* Wire(std::vector<Vector2> points, std::vector<int> pairs) {
    auto* w = Box("Wire", 0, 0, 100, 100)->AddComponent<UIWireFrame>();
    w->vertex_list = std::move(points);
    w->index_list = std::move(pairs);
    // The lists are plain fields, so writing them doesn't tell the graphic that its mesh is out of
    // date.
    w->SetVerticesDirty();
    return w;
  }
};

// The tolerance absorbs float rounding in the sines and cosines, where an expected 0 comes out as
// a tiny number.
void ExpectAt(Vector2 got, double x, double y, const std::string& what) {
  EXPECT_NEAR(got.x, x, 1e-4) << what;
  EXPECT_NEAR(got.y, y, 1e-4) << what;
}

TEST_F(UIPolygonGraphicsTest, FourFullValuesPutTheCornersOnTheAxesAndFanFromTheCentre) {
  UIPolygon* poly = Polygon(200);
  // With false as the second argument the shape has its full size at the first rebuild, with no
  // frame step.
  poly->SetValue({1, 1, 1, 1}, false);
  poly->Rebuild();
  const auto p = Positions(*poly);
  ASSERT_EQ(p.size(), 5u);
  ExpectAt(p[0], 0, 0, "centre");
  ExpectAt(p[1], 100, 0, "corner 1");
  ExpectAt(p[2], 0, 100, "corner 2");
  ExpectAt(p[3], -100, 0, "corner 3");
  ExpectAt(p[4], 0, -100, "corner 4");
  // Every triangle starts at the centre, vertex 0. The last one goes from corner 4 back to corner
  // 1 and closes the fan.
  EXPECT_EQ(poly->indices(), (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1}));
  EXPECT_EQ(poly->radius_, 100);
}

TEST_F(UIPolygonGraphicsTest, ValuesGrowFromTheCentreOverAFifthOfASecond) {
  UIPolygon* poly = Polygon(200);
  // The half value separates growth from value: after 0.1 s of 0.2 s the first corner is at 100 *
  // 0.5 = 50 and the second at 100 * 0.5 * 0.5 = 25.
  poly->SetValue({1, 0.5f, 1, 1}, true);
  poly->Rebuild();
  for (const Vector2& v : Positions(*poly)) ExpectAt(v, 0, 0, "at the start");
  loop.Step(0.1f);
  poly->Rebuild();
  ExpectAt(Positions(*poly)[1], 50, 0, "half way");
  ExpectAt(Positions(*poly)[2], 0, 25, "half way, half value");
  EXPECT_TRUE(poly->is_play_anim_);
  // This brings the total to 0.25 s, past the end of the growth, so the corners must stop at their
  // values and the flag must clear.
  loop.Step(0.15f);
  poly->Rebuild();
  ExpectAt(Positions(*poly)[1], 100, 0, "grown");
  ExpectAt(Positions(*poly)[2], 0, 50, "grown, half value");
  EXPECT_FALSE(poly->is_play_anim_);
}

TEST_F(UIPolygonGraphicsTest, TheStepIsWholeDegreesAndTheRotationTurnsTheFirstRay) {
  UIPolygon* poly = Polygon(200);
  poly->rot_ = 90;
  // Seven doesn't divide 360, which makes the whole-degree step visible: six steps reach 306
  // degrees, where exact ones would reach about 308.6.
  poly->SetValue(std::vector<float>(7, 1.0f), false);
  poly->Rebuild();
  const auto p = Positions(*poly);
  ASSERT_EQ(p.size(), 8u);
  ExpectAt(p[1], 0, 100, "the first ray at 90 degrees");
  // 360 / 7 in whole degrees is 51: the last corner at 6 * 51 + 90 = 396 degrees.
  ExpectAt(p[7], 100 * std::cos(396 * kPi / 180), 100 * std::sin(396 * kPi / 180), "the last corner");
}

// Mended: no values means no corners, never a division of 360 by 0.
TEST_F(UIPolygonGraphicsTest, AnEmptyListDrawsNothing) {
  UIPolygon* poly = Polygon(200);
  // A real mesh is built first, so the empty one below shows that the old vertices were cleared.
  poly->SetValue({1, 1, 1}, false);
  poly->Rebuild();
  ASSERT_FALSE(poly->vertices().empty());
  poly->SetValue({}, true);
  poly->Rebuild();
  EXPECT_TRUE(poly->vertices().empty());
  EXPECT_TRUE(poly->indices().empty());
  loop.Step(0.3f);
  EXPECT_TRUE(poly->vertices().empty());
}

TEST_F(UIPolygonGraphicsTest, OneEdgeIsOneLoopWithARoundCapOfEightStepsAtEachEnd) {
  UIWireFrame* w = Wire({{0, 0}, {10, 0}}, {0, 1});
  static_cast<engine::Graphic*>(w)->Rebuild();
  const auto p = Positions(*w);
  // The two points, then per end one vertex where the band arrives and eight arc steps.
  ASSERT_EQ(p.size(), 2u + 2 * 9);
  // Each end takes two band triangles and eight cap triangles, so 20 triangles and 60 indices in
  // all.
  EXPECT_EQ(w->indices().size(), 2u * (2 + 8) * 3);
  for (size_t i = 2; i < p.size(); ++i) {
    // Vertices 2 to 10 belong to the far end and 11 to 19 to the start. Each lies half the line
    // width, 0.25, from its point.
    const Vector2 end = i < 11 ? Vector2(10, 0) : Vector2(0, 0);
    EXPECT_NEAR((p[i] - end).magnitude(), 0.25, 1e-5) << i;
    // The cap round the far end bulges past it, the one round the start before it.
    if (i < 11) EXPECT_GE(p[i].x, 10 - 1e-5) << i;
    else EXPECT_LE(p[i].x, 1e-5) << i;
  }
  ExpectAt(p[2], 10, -0.25, "the band's right side arrives");
  ExpectAt(p[10], 10, 0.25, "the cap ends on the other side");
  for (int index : w->indices()) EXPECT_LT(index, static_cast<int>(p.size()));
}

TEST_F(UIPolygonGraphicsTest, AClosedSquareIsMitredInsideAndRoundedOutside) {
  // The last pair leads back to point 0, which closes the loop, so no end needs a cap.
  UIWireFrame* w = Wire({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 1, 1, 2, 2, 3, 3, 0});
  static_cast<engine::Graphic*>(w)->Rebuild();
  const auto p = Positions(*w);
  // The four points, four mitres, and four joins of one vertex and four quarter-turn steps.
  ASSERT_EQ(p.size(), 4u + 4 + 4 * 5);
  const Vector2 corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  int mitres = 0, round = 0;
  for (size_t i = 4; i < p.size(); ++i) {
    double nearest = 1e9;
    for (const Vector2& c : corners) nearest = std::min(nearest, static_cast<double>((p[i] - c).magnitude()));
    const bool inside = p[i].x > 0 && p[i].x < 10 && p[i].y > 0 && p[i].y < 10;
    // A mitre is 0.25 from both edges, so it lies 0.25 / sin 45 = 0.354 from the corner, as (0.25,
    // 0.25) does from (0, 0).
    if (inside && std::fabs(nearest - 0.25 / std::sin(kPi / 4)) < 1e-5) ++mitres;
    if (!inside && std::fabs(nearest - 0.25) < 1e-5) ++round;
  }
  EXPECT_EQ(mitres, 4);
  // With the four mitres this accounts for all 24 vertices after the points, so none lies anywhere
  // else.
  EXPECT_EQ(round, 20);
  EXPECT_EQ(w->indices().size() % 3, 0u);
  for (int index : w->indices()) EXPECT_LT(index, static_cast<int>(p.size()));
}

// The number in an out of range message is the position in the index list, not the value found
// there: {0, 4} reports 1.
TEST_F(UIPolygonGraphicsTest, BadIndexListsLogOneErrorAndBuildNothing) {
  struct Case {
    std::vector<int> pairs;
    std::string error;
  };
  const Case cases[] = {
      {{0, 4}, "index out of range:1"},        // an index equal to the point count
      {{0, -1}, "index out of range:1"},       // mended: a negative index
      {{0, 1, 2}, "index out of range:2"},     // mended: the unpaired end of an odd-length list
      {{0, 1, 2, 2}, "index repeat:2"},        // an edge from a point to itself
  };
  for (const Case& k : cases) {
    // Each case starts from a valid edge with a mesh, so the empty result shows that a bad list
    // also discards what was built before.
    UIWireFrame* w = Wire({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 1});
    static_cast<engine::Graphic*>(w)->Rebuild();
    ASSERT_FALSE(w->vertices().empty());
    w->index_list = k.pairs;
    w->SetVerticesDirty();
    EXPECT_EQ(Errors([&] { static_cast<engine::Graphic*>(w)->Rebuild(); }), std::vector<std::string>{k.error});
    EXPECT_TRUE(w->vertices().empty()) << k.error;
    EXPECT_TRUE(w->indices().empty()) << k.error;
    engine::Object::DestroyImmediate(w->gameObject());
  }
}

TEST_F(UIPolygonGraphicsTest, TheWireTextureIsItsOwnElseTheMaterialsElseWhite) {
  UIWireFrame* w = Wire({}, {});
  EXPECT_EQ(w->mainTexture(), engine::Graphic::whiteTexture());
  // A copy is used because the default material is shared, and a texture set on it would reach
  // other graphics.
  auto material = std::make_shared<engine::Material>(*engine::Graphic::defaultGraphicMaterial());
  auto from_material = std::make_shared<engine::Texture2D>(2, 2);
  material->SetMainTexture(from_material);
  w->SetMaterial(material);
  EXPECT_EQ(w->mainTexture(), from_material);
  auto own = std::make_shared<engine::Texture2D>(2, 2);
  // The material keeps its texture here, so the result shows which of the two wins.
  w->m_Texture = own;
  EXPECT_EQ(w->mainTexture(), own);
}

TEST_F(UIPolygonGraphicsTest, AnEmptyGraphicBuildsNothingButIsHit) {
  auto* e = Box("Empty", 10, 10, 50, 50)->AddComponent<UIEmpty>();
  e->Rebuild();
  EXPECT_TRUE(e->vertices().empty());
  EXPECT_TRUE(e->raycastTarget());
  EXPECT_TRUE(e->Raycast(Vector2(30, 30), nullptr));
}

// Reads the fog setting while the camera renders.
class FogProbe : public engine::Behaviour, public engine::RenderCallbacks {
 public:
  std::vector<bool> seen;
  // Adds one entry per render, so a list of one value also shows that the camera rendered once in
  // the step.
  void OnPreRender() override { seen.push_back(engine::RenderSettings::fog()); }
};

TEST_F(UIPolygonGraphicsTest, TheInterfaceCameraRendersWithoutFogAndRestoresIt) {
  GameObject* cam = GameObject::Create("UICamera");
  cam->AddComponent<engine::Camera>();
  cam->AddComponent<UICamera>();
  // Reading false while fog is on shows that UICamera has already switched it off when this
  // callback runs.
  auto* probe = cam->AddComponent<FogProbe>();
  // Starting with fog off as well shows that the earlier value is put back, rather than fog being
  // turned on after each render.
  for (bool fog : {true, false}) {
    engine::RenderSettings::SetFog(fog);
    probe->seen.clear();
    loop.Step(1.0f / 60);
    EXPECT_EQ(probe->seen, std::vector<bool>{false}) << fog;
    EXPECT_EQ(engine::RenderSettings::fog(), fog);
  }
  // Fog is a global setting and would carry over into later tests.
  engine::RenderSettings::SetFog(false);
}

}  // namespace
