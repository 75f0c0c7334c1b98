#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/draw_mesh.h"
#include "effects/effect_alert_area.h"
#include "effects/effect_ground_decal.h"
#include "effects/sector_renderer.h"
#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/render/material_property_block.h"
#include "engine/render/renderer.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void ExpectNear(const Vector3& got, double x, double y, double z, double tol, const std::string& what) {
  EXPECT_NEAR(got.x, x, tol) << what;
  EXPECT_NEAR(got.y, y, tol) << what;
  EXPECT_NEAR(got.z, z, tol) << what;
}

bool Finite(const std::vector<Vector3>& v) {
  for (const Vector3& p : v) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  }
  return true;
}

// The error lines logged while the fixture lives.
class GroundMeshTest : public ::testing::Test {
 protected:
  GroundMeshTest() {
    token = engine::Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Error) errors.push_back(text);
        });
  }
  ~GroundMeshTest() override { engine::Application::logMessageReceived().Remove(token); }

  // An object with a mesh filter and renderer, and the component added while it is inactive, so that
  // its designer values are in place before it first wakes.
  template <class T>
  T* Make(const std::string& name, bool active = true) {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<engine::MeshFilter>();
    go->AddComponent<engine::MeshRenderer>();
    go->SetActive(false);
    T* c = go->AddComponent<T>();
    if (active) go->SetActive(true);
    return c;
  }

  engine::FrameLoop loop;
  std::vector<std::string> errors;
  int token = 0;
};

// --- DrawMesh ---

TEST_F(GroundMeshTest, DrawRectRunsForwardFromTheObjectRaisedAboveThePosition) {
  auto* draw = Make<DrawMesh>("Draw");
  auto* filter = draw->GetComponent<engine::MeshFilter>();
  draw->DrawRect(Vector3(1, 0, 2), 2, 5);
  const auto first = draw->mesh();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name(), "areaMesh");
  EXPECT_EQ(filter->sharedMesh(), first);
  ExpectNear(draw->transform()->position(), 1, 0.1, 2, 1e-6, "position");
  const std::vector<Vector3> rect = {{1, 0, 0}, {-1, 0, 0}, {-1, 0, 5}, {1, 0, 5}};
  EXPECT_EQ(first->vertices(), rect);
  EXPECT_EQ(first->triangles(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
  ExpectNear(first->bounds().center, 0, 0, 2.5, 1e-6, "bounds");
  // A line is a rect 0.1 wide; each call makes a new mesh.
  draw->DrawLine(Vector3(0, 1, 0), 3);
  EXPECT_NE(draw->mesh(), first);
  const std::vector<Vector3> line = {{0.05f, 0, 0}, {-0.05f, 0, 0}, {-0.05f, 0, 3}, {0.05f, 0, 3}};
  EXPECT_EQ(draw->mesh()->vertices(), line);
  ExpectNear(draw->transform()->position(), 0, 1.1, 0, 1e-6, "line position");
}

TEST_F(GroundMeshTest, DrawSectorOfNinetyDegreesIsCentredOnForward) {
  auto* draw = Make<DrawMesh>("Draw");
  draw->DrawSector(Vector3(0, 0, 0), 4, 1, 90);
  const auto& m = *draw->mesh();
  // 91 point pairs -> 182 points -> 180 triangles of their own three vertices.
  ASSERT_EQ(m.vertexCount(), 540);
  const std::vector<int> tris = m.triangles();
  ASSERT_EQ(tris.size(), 540u);
  // Point k: radius 1 (even k) or 4 (odd), after k / 2 turns at 135 - k / 2 degrees from +x toward +z.
  auto point = [](int k, double* x, double* z) {
    const double r = k % 2 == 0 ? 1.0 : 4.0;
    const double a = (135.0 - k / 2) * kPi / 180.0;
    *x = r * std::cos(a);
    *z = r * std::sin(a);
  };
  for (int t = 0; t < 180; ++t) {
    for (int j = 0; j < 3; ++j) {
      double x = 0, z = 0;
      point(t + j, &x, &z);
      ExpectNear(m.vertices()[static_cast<size_t>(3 * t + j)], x, 0, z, 1e-4, "vertex " + std::to_string(3 * t + j));
    }
    const bool even = t % 2 == 0;
    EXPECT_EQ(tris[static_cast<size_t>(3 * t)], even ? 3 * t : 3 * t + 2) << t;
    EXPECT_EQ(tris[static_cast<size_t>(3 * t + 2)], even ? 3 * t + 2 : 3 * t) << t;
  }
  // Symmetric about +z: the first pair mirrors the last.
  const Vector3 first_outer = m.vertices()[1];
  const Vector3 last_outer = m.vertices()[539];
  EXPECT_NEAR(first_outer.x, -last_outer.x, 1e-4);
  EXPECT_NEAR(first_outer.z, last_outer.z, 1e-4);
  // Every triangle faces the same way (up).
  for (int t = 0; t < 180; ++t) {
    const Vector3 a = m.vertices()[static_cast<size_t>(tris[static_cast<size_t>(3 * t)])];
    const Vector3 b = m.vertices()[static_cast<size_t>(tris[static_cast<size_t>(3 * t + 1)])];
    const Vector3 c = m.vertices()[static_cast<size_t>(tris[static_cast<size_t>(3 * t + 2)])];
    const double ny = static_cast<double>(b.z - a.z) * (c.x - a.x) - static_cast<double>(b.x - a.x) * (c.z - a.z);
    EXPECT_GT(ny, 0) << t;
  }
}

TEST_F(GroundMeshTest, DrawSectorTurnsWholeDegreesAndDrawsNothingForNoAngle) {
  struct Case {
    double angle;
    int triangles;
    size_t errors;
  };
  // ceil(angle) turns: 2.5 -> 3 turns, 4 pairs, 6 triangles; above a full turn: 360 turns, logged.
  const Case cases[] = {{2.5, 6, 0}, {1, 2, 0}, {0, 0, 0}, {-30, 0, 0}, {kNaN, 0, 0}, {1e9, 720, 1},
                        {std::numeric_limits<double>::infinity(), 720, 1}};
  auto* draw = Make<DrawMesh>("Draw");
  for (const Case& c : cases) {
    errors.clear();
    draw->DrawSector(Vector3(0, 0, 0), 2, 1, static_cast<float>(c.angle));
    EXPECT_EQ(draw->mesh()->vertexCount(), 3 * c.triangles) << c.angle;
    EXPECT_EQ(draw->mesh()->triangles().size(), 3u * static_cast<size_t>(c.triangles)) << c.angle;
    EXPECT_EQ(errors.size(), c.errors) << c.angle;
    EXPECT_TRUE(Finite(draw->mesh()->vertices())) << c.angle;
  }
}

// --- EffectAlertArea ---

TEST_F(GroundMeshTest, AlertAreaBuildsItsRingOnTheFirstFrame) {
  auto* area = Make<EffectAlertArea>("Area");
  EXPECT_FALSE(area->mesh());
  loop.Step(0.1f);
  const auto mesh = area->mesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->name(), "EffectAlertAreaMesh");
  EXPECT_EQ(area->GetComponent<engine::MeshFilter>()->sharedMesh(), mesh);
  // H = 50 columns, V = 3 rows: 51 x 4 vertices, 50 x 3 x 2 triangles.
  ASSERT_EQ(mesh->vertexCount(), 204);
  EXPECT_EQ(mesh->triangles().size(), 900u);
  // Column 0 at theta = pi, the outer radius first; the last vertex at theta = -pi on the inner radius 0.
  ExpectNear(mesh->vertices()[0], 0, 0, -1, 1e-5, "first");
  EXPECT_EQ(mesh->uv()[0], Vector2(0, 1));
  ExpectNear(mesh->vertices()[203], 0, 0, 0, 1e-5, "last");
  EXPECT_EQ(mesh->uv()[203], Vector2(1, 0));
  // Column 25 faces +z: theta = 0.
  ExpectNear(mesh->vertices()[25 * 4 + 1], 0, 0, 2.0 / 3.0, 1e-5, "middle");
  // First cell: c = 1 * 4 + 1, p = 1.
  const std::vector<int> tris = mesh->triangles();
  EXPECT_EQ(std::vector<int>(tris.begin(), tris.begin() + 6), (std::vector<int>{5, 4, 1, 1, 4, 0}));
}

TEST_F(GroundMeshTest, AlertAreaSetParamRebuildsAtOnce) {
  auto* area = Make<EffectAlertArea>("Area");
  loop.Step(0.1f);
  area->SetParam(0.25f, 0.5f);
  const auto& m = *area->mesh();
  // H = round(12.5) = 12 (a half goes to even), V = ceil(1.5) = 2: 13 x 3 vertices, 12 x 2 x 2 triangles.
  ASSERT_EQ(m.vertexCount(), 39);
  EXPECT_EQ(m.triangles().size(), 144u);
  const double s = std::sqrt(0.5);
  ExpectNear(m.vertices()[0], s, 0, s, 1e-5, "45 degrees right, outer");
  ExpectNear(m.vertices()[2], 0.5 * s, 0, 0.5 * s, 1e-5, "45 degrees right, inner");
  ExpectNear(m.vertices()[6 * 3 + 1], 0, 0, 0.75, 1e-5, "forward, middle row");
  ExpectNear(m.vertices()[38], -0.5 * s, 0, 0.5 * s, 1e-5, "45 degrees left, inner");
  EXPECT_EQ(m.uv()[6 * 3 + 1], Vector2(0.5f, 0.5f));
}

TEST_F(GroundMeshTest, AlertAreaBordersWidenTheBand) {
  auto* area = Make<EffectAlertArea>("Area", false);
  area->border_ = engine::Vector4(0.1f, 0.2f, 0.1f, 0.2f);
  area->angle_ = 0.5f;
  area->gameObject()->SetActive(true);
  loop.Step(0.1f);
  const auto& m = *area->mesh();
  // A = 2 / 0.8 = 2.5, R = 1 / 0.6: theta from 0.625 pi down to -0.625 pi, radius from 4/3 to -1/3.
  ASSERT_EQ(m.vertexCount(), 26 * 4);
  const double a = 0.625 * kPi;
  ExpectNear(m.vertices()[0], std::sin(a) * 4 / 3, 0, std::cos(a) * 4 / 3, 1e-5, "first");
  ExpectNear(m.vertices()[103], std::sin(-a) * -1 / 3, 0, std::cos(-a) * -1 / 3, 1e-5, "last");
}

TEST_F(GroundMeshTest, AlertAreaWithoutRowsOrColumnsStaysFinite) {
  auto* area = Make<EffectAlertArea>("Area");
  loop.Step(0.1f);
  // hole 1: V = 0, one ring of 51 vertices on the outer radius, no triangles.
  area->SetParam(1, 1);
  ASSERT_EQ(area->mesh()->vertexCount(), 51);
  EXPECT_TRUE(area->mesh()->triangles().empty());
  EXPECT_TRUE(Finite(area->mesh()->vertices()));
  ExpectNear(area->mesh()->vertices()[25], 0, 0, 1, 1e-5, "forward");
  for (const Vector2& uv : area->mesh()->uv()) EXPECT_EQ(uv.y, 1.0f);
  // angle 0: H = 0, nothing.
  area->SetParam(0, 0.5f);
  EXPECT_EQ(area->mesh()->vertexCount(), 0);
  // A NaN is refused and the last values stay; a huge angle builds nothing, logged.
  errors.clear();
  area->SetParam(std::numeric_limits<float>::quiet_NaN(), 0);
  EXPECT_EQ(area->angle_, 0.0f);
  EXPECT_EQ(errors.size(), 1u);
  area->SetParam(1e7f, 0);
  EXPECT_EQ(area->mesh()->vertexCount(), 0);
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(GroundMeshTest, AlertAreaProgressSetsTheTextureOffset) {
  auto* area = Make<EffectAlertArea>("Area");
  loop.Step(0.1f);
  struct Case {
    float progress;
    bool inverse;
    engine::Vector4 st;
  };
  const Case cases[] = {{0.25f, false, {1, 1, 0, 0.75f}}, {0.25f, true, {1, -1, 0, 1.75f}},
                        {2.0f, false, {1, 1, 0, 0}},       {-1.0f, true, {1, -1, 0, 2}}};
  auto* renderer = area->GetComponent<engine::MeshRenderer>();
  for (const Case& c : cases) {
    area->SetProgress(c.progress, c.inverse);
    engine::MaterialPropertyBlock block;
    renderer->GetPropertyBlock(block);
    EXPECT_EQ(block.GetVector("_MainTex_ST"), c.st) << c.progress << " " << c.inverse;
  }
}

// --- EffectGroundDecal ---

class GroundDecalTest : public GroundMeshTest {
 protected:
  GroundDecalTest() { engine::LayerMask::SetLayerName(8, "Land"); }
  // A box whose top is at height `top`, covering x in [x0, x1] and z in [-5, 5].
  void Ground(float x0, float x1, float top, int layer) {
    GameObject* go = GameObject::Create("Ground");
    go->SetLayer(layer);
    go->transform()->SetPosition(Vector3((x0 + x1) / 2, top - 0.5f, 0));
    go->AddComponent<engine::BoxCollider>()->SetSize(Vector3(x1 - x0, 1, 10));
  }
  // A decal at height 2 lying flat (its x-y plane turned onto the ground), scaled 3 x 2.
  EffectGroundDecal* Decal() {
    auto* d = Make<EffectGroundDecal>("Decal", false);
    engine::Transform* t = d->transform();
    t->SetPosition(Vector3(0, 2, 0));
    t->SetRotation(engine::Quaternion::Euler(90, 0, 0));
    t->SetLocalScale(Vector3(3, 2, 1));
    d->gameObject()->SetActive(true);
    loop.Step(0.1f);
    return d;
  }
};

TEST_F(GroundDecalTest, AQuadScaledThreeByTwoDrapesAFourByThreeGridOnLand) {
  Ground(0, 10, 0.5f, 8);   // land under the positive half
  Ground(-10, 0, 1.5f, 0);  // not land: ignored
  auto* d = Decal();
  const auto mesh = d->groundMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->name(), "AttachMesh");
  ASSERT_EQ(mesh->vertexCount(), 12);
  EXPECT_EQ(mesh->triangles().size(), 3u * 2 * 2 * 3);
  for (int i = 0; i <= 3; ++i) {
    for (int j = 0; j <= 2; ++j) {
      const size_t v = static_cast<size_t>(i * 3 + j);
      const Vector3 flat(i / 3.0f - 0.5f, j / 2.0f - 0.5f, 0);
      const Vector3 world = d->transform()->TransformPoint(mesh->vertices()[v]);
      const Vector3 flat_world = d->transform()->TransformPoint(flat);
      const std::string what = "vertex " + std::to_string(v);
      EXPECT_EQ(mesh->uv()[v], Vector2(i / 3.0f, j / 2.0f)) << what;
      if (flat_world.x > 0) {
        // Straight below the flat point, ground_offset above the land's top.
        ExpectNear(world, flat_world.x, 0.6, flat_world.z, 1e-4, what);
      } else if (flat_world.x < 0) {
        ExpectNear(mesh->vertices()[v], flat.x, flat.y, flat.z, 1e-6, what);
      }
    }
  }
  // First cell: c = 0, n = 3.
  const std::vector<int> tris = mesh->triangles();
  EXPECT_EQ(std::vector<int>(tris.begin(), tris.begin() + 6), (std::vector<int>{0, 1, 3, 1, 4, 3}));
}

TEST_F(GroundDecalTest, OverNothingTheQuadStaysFlat) {
  auto* d = Decal();
  const auto& m = *d->groundMesh();
  ASSERT_EQ(m.vertexCount(), 12);
  ExpectNear(m.vertices()[0], -0.5, -0.5, 0, 1e-6, "corner");
  ExpectNear(m.vertices()[11], 0.5, 0.5, 0, 1e-6, "corner");
  for (const Vector3& p : m.vertices()) EXPECT_EQ(p.z, 0.0f);
}

TEST_F(GroundDecalTest, ADiscHasRingsAndSpokesFromItsScale) {
  auto* d = Make<EffectGroundDecal>("Disc", false);
  d->model_shape = EffectGroundDecal::Shape::circle;
  d->inner_circle_ratio = 0.5f;
  d->transform()->SetLocalScale(Vector3(4, 3, 1));
  d->gameObject()->SetActive(true);
  loop.Step(0.1f);
  const auto& m = *d->groundMesh();
  // m = 4: L = floor(4 * 0.7 * 0.5) + 2 = 3 rings, C = 4 + 18 = 22 spokes (23 with the repeated first).
  ASSERT_EQ(m.vertexCount(), 23 * 3);
  EXPECT_EQ(m.triangles().size(), 22u * 2 * 2 * 3);
  ExpectNear(m.vertices()[0], 0.5, 0, 0, 1e-6, "spoke 0, inner");
  ExpectNear(m.vertices()[2], 1, 0, 0, 1e-6, "spoke 0, outer");
  const double a = 360.0 / 22 * kPi / 180;
  ExpectNear(m.vertices()[3 + 1], 0.75 * std::cos(a), 0.75 * std::sin(a), 0, 1e-5, "spoke 1, middle");
  EXPECT_EQ(m.uv()[3 + 1], Vector2(1.0f / 22, 0.5f));
  ExpectNear(m.vertices()[22 * 3 + 2], 1, 0, 0, 1e-5, "the last spoke repeats the first");
}

// --- SectorRenderer ---

TEST_F(GroundMeshTest, SectorFromZeroToTenInStepsOfFive) {
  auto* sector = Make<SectorRenderer>("Sector", false);
  sector->angle_start = 0;
  sector->angle_end = 10;
  sector->angle_step = 5;
  sector->gameObject()->SetActive(true);
  const auto mesh = sector->mesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->name(), "SectorMesh");
  EXPECT_TRUE(mesh->isDynamic());
  EXPECT_EQ(sector->GetComponent<engine::MeshFilter>()->sharedMesh(), mesh);
  ASSERT_EQ(mesh->vertexCount(), 6);
  EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}));
  const double five = 5 * kPi / 180, ten = 10 * kPi / 180;
  ExpectNear(mesh->vertices()[0], 0, 0, 0.5, 1e-6, "inner at 0");
  ExpectNear(mesh->vertices()[3], std::sin(five), 0, std::cos(five), 1e-6, "outer at 5");
  ExpectNear(mesh->vertices()[4], 0.5 * std::sin(ten), 0, 0.5 * std::cos(ten), 1e-6, "inner at 10");
  const std::vector<Vector2> uv = {{0, 0}, {0, 1}, {0.5f, 0}, {0.5f, 1}, {1, 0}, {1, 1}};
  ASSERT_EQ(mesh->uv().size(), uv.size());
  for (size_t i = 0; i < uv.size(); ++i) {
    EXPECT_NEAR(mesh->uv()[i].x, uv[i].x, 1e-6) << i;
    EXPECT_EQ(mesh->uv()[i].y, uv[i].y) << i;
  }
}

TEST_F(GroundMeshTest, SectorStepsThatGetNowhereBuildOnlyTheEndPair) {
  auto* sector = Make<SectorRenderer>("Sector");
  struct Case {
    double start, end, step;
    size_t errors;
  };
  const Case cases[] = {
      {10, 0, 5, 0},        // start not below end
      {5, 5, 1, 0},         // an empty range
      {0, 10, 0, 1},        // no step
      {0, 10, -2, 1},       // backwards
      {0, 10, kNaN, 1},     // not a number
      {1e6, 1e6 + 10, 1e-9, 1},  // too small to move theta
      {0, 90, 1e-4, 1},     // would take more than kMaxPairs pairs
  };
  for (const Case& c : cases) {
    errors.clear();
    sector->angle_start = static_cast<float>(c.start);
    sector->angle_end = static_cast<float>(c.end);
    sector->angle_step = static_cast<float>(c.step);
    sector->ReCalMesh();
    const std::string what = std::to_string(c.start) + " " + std::to_string(c.end) + " " + std::to_string(c.step);
    ASSERT_EQ(sector->mesh()->vertexCount(), 2) << what;
    EXPECT_TRUE(sector->mesh()->triangles().empty()) << what;
    EXPECT_EQ(sector->mesh()->uv()[1], Vector2(1, 1)) << what;
    EXPECT_EQ(errors.size(), c.errors) << what;
  }
}

TEST_F(GroundMeshTest, SectorStepSumsInSinglePrecisionCanAddAPair) {
  auto* sector = Make<SectorRenderer>("Sector");
  // Summed in single precision (worked out with a float32 emulation), 45 steps of 2 degrees from -45
  // stay just below 45 degrees, and 10 steps of 0.1 below 1: each adds one pair more than the ratio.
  struct Case {
    float start, end, step;
    int pairs;
  };
  for (const Case c : {Case{-45, 45, 2, 46}, Case{0, 1, 0.1f, 11}, Case{0, 3, 1, 3}}) {
    sector->angle_start = c.start;
    sector->angle_end = c.end;
    sector->angle_step = c.step;
    sector->ReCalMesh();
    EXPECT_EQ(sector->mesh()->vertexCount(), 2 * c.pairs + 2) << c.start << " " << c.step;
    EXPECT_EQ(sector->mesh()->triangles().size(), 6u * static_cast<size_t>(c.pairs)) << c.start << " " << c.step;
  }
}

TEST_F(GroundMeshTest, ADestroyedSectorDestroysItsMesh) {
  auto* sector = Make<SectorRenderer>("Sector");
  const auto mesh = sector->mesh();
  engine::Object::DestroyImmediate(sector->gameObject());
  EXPECT_TRUE(mesh->IsDestroyed());
}

}  // namespace
