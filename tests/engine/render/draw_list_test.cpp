// A camera's draw list as pixels: coverage, depth, near-plane cuts, perspective and skinning checked
// against a pinhole model in double precision; and no pixel work for a frame nobody reads.
#include "engine/render/draw_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_2d.h"

namespace engine {
namespace {

constexpr int kW = 64, kH = 48;
constexpr double kFov = 60.0;

// Where a camera-space point (camera at the origin looking down +z) lands in pixels.
struct Pinhole {
  double w = kW, h = kH;
  double t = std::tan(kFov * 0.5 * 3.14159265358979323846 / 180.0);
  double X(double x, double z) const { return (x / (z * t * (w / h)) * 0.5 + 0.5) * w; }
  double Y(double y, double z) const { return (y / (z * t) * 0.5 + 0.5) * h; }
  // The ray through a pixel centre, with z = 1.
  // The world x, y at depth z that project to pixel position sx, sy.
  double WorldX(double sx, double z) const { return (sx / w * 2 - 1) * z * t * (w / h); }
  double WorldY(double sy, double z) const { return (sy / h * 2 - 1) * z * t; }
  void Ray(int px, int py, double* dx, double* dy) const {
    *dx = ((px + 0.5) / w * 2 - 1) * t * (w / h);
    *dy = ((py + 0.5) / h * 2 - 1) * t;
  }
};

std::shared_ptr<Material> Unlit(const Color& c, int queue = -1) {
  auto s = Shader::Find("Test/Unlit");
  if (!s) s = Shader::Create("Test/Unlit");
  auto m = std::make_shared<Material>(s);
  m->SetColor("_Color", c);
  if (queue >= 0) m->SetRenderQueue(queue);
  return m;
}

std::shared_ptr<Mesh> Quad(double x0, double y0, double x1, double y1, double z) {
  auto m = std::make_shared<Mesh>();
  m->SetVertices({Vector3(float(x0), float(y0), float(z)), Vector3(float(x1), float(y0), float(z)),
                  Vector3(float(x0), float(y1), float(z)), Vector3(float(x1), float(y1), float(z))});
  m->SetUVs({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  m->SetTriangles({0, 2, 1, 1, 2, 3});
  return m;
}

// The quad at depth z whose corners project to pixels (20.3, 14.7) and (45.6, 33.2).
struct ScreenQuad {
  double x0, y0, x1, y1, z;
};
ScreenQuad Projecting(double z) {
  const Pinhole ph;
  return {ph.WorldX(20.3, z), ph.WorldY(14.7, z), ph.WorldX(45.6, z), ph.WorldY(33.2, z), z};
}

GameObject* Show(const std::string& name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat) {
  GameObject* go = GameObject::Create(name);
  go->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
  go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(mat));
  return go;
}

class DrawListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt = std::make_shared<RenderTexture>(kW, kH, 24);
    GameObject* go = GameObject::Create("cam");
    cam = go->AddComponent<Camera>();
    cam->SetTargetTexture(rt);
    cam->SetClearFlags(CameraClearFlags::SolidColor);
    cam->SetBackgroundColor(Color(0, 0, 1, 1));
  }
  Color32 At(int x, int y) const { return Color32(rt->GetPixel(x, y)); }
  bool Is(int x, int y, const Color& c) const {
    const Color32 a = At(x, y), b(c);
    return a.r == b.r && a.g == b.g && a.b == b.b;
  }
  // Pixels whose centre lies inside the projected rectangle of a quad facing the camera.
  void ExpectRectangle(double x0, double y0, double x1, double y1, double z, const Color& inside, const Color& outside) {
    const Pinhole ph;
    const double sx0 = ph.X(x0, z), sx1 = ph.X(x1, z), sy0 = ph.Y(y0, z), sy1 = ph.Y(y1, z);
    int hits = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        ASSERT_GT(std::min({std::fabs(cx - sx0), std::fabs(cx - sx1), std::fabs(cy - sy0), std::fabs(cy - sy1)}), 0.01)
            << "a test corner projects too near a pixel centre";
        const bool in = cx > sx0 && cx < sx1 && cy > sy0 && cy < sy1;
        hits += in;
        EXPECT_TRUE(Is(x, y, in ? inside : outside)) << "pixel " << x << "," << y;
      }
    EXPECT_GT(hits, 0);
  }
  FrameLoop loop;
  std::shared_ptr<RenderTexture> rt;
  Camera* cam = nullptr;
};

TEST_F(DrawListTest, AQuadAtAKnownDepthCoversExactlyThePixelsItsProjectedCornersEnclose) {
  const ScreenQuad q = Projecting(6.0);
  Show("quad", Quad(q.x0, q.y0, q.x1, q.y1, q.z), Unlit(Color(1, 0, 0, 1)));
  loop.Step(0.02f);
  ExpectRectangle(q.x0, q.y0, q.x1, q.y1, q.z, Color(1, 0, 0, 1), Color(0, 0, 1, 1));
}

TEST_F(DrawListTest, ANearerQuadHidesAFartherOneWhateverTheirOrder) {
  for (bool near_first : {true, false}) {
    SCOPED_TRACE(near_first ? "near recorded first" : "far recorded first");
    std::vector<GameObject*> made;
    auto near_quad = [&] { made.push_back(Show("near", Quad(-0.52, -0.41, 0.61, 0.47, 4.0), Unlit(Color(0, 1, 0, 1)))); };
    auto far_quad = [&] { made.push_back(Show("far", Quad(-3.03, -2.11, 3.07, 2.13, 9.0), Unlit(Color(1, 0, 0, 1)))); };
    if (near_first) {
      near_quad();
      far_quad();
    } else {
      far_quad();
      near_quad();
    }
    loop.Step(0.02f);
    const Pinhole ph;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        const bool in_near = cx > ph.X(-0.52, 4) && cx < ph.X(0.61, 4) && cy > ph.Y(-0.41, 4) && cy < ph.Y(0.47, 4);
        const bool in_far = cx > ph.X(-3.03, 9) && cx < ph.X(3.07, 9) && cy > ph.Y(-2.11, 9) && cy < ph.Y(2.13, 9);
        const Color want = in_near ? Color(0, 1, 0, 1) : in_far ? Color(1, 0, 0, 1) : Color(0, 0, 1, 1);
        EXPECT_TRUE(Is(x, y, want)) << "pixel " << x << "," << y;
      }
    for (GameObject* go : made) Object::DestroyImmediate(go);
  }
}

TEST_F(DrawListTest, ATriangleCrossingTheNearPlaneIsCutThereNotDropped) {
  // One corner behind the camera, two in front: only the part beyond the near plane (0.3) shows.
  const double v[3][3] = {{-0.4, -0.35, -1.0}, {0.9, -0.2, 2.5}, {-0.3, 0.8, 2.0}};
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices({Vector3(float(v[0][0]), float(v[0][1]), float(v[0][2])),
                     Vector3(float(v[1][0]), float(v[1][1]), float(v[1][2])),
                     Vector3(float(v[2][0]), float(v[2][1]), float(v[2][2]))});
  mesh->SetTriangles({0, 1, 2});
  Show("tri", mesh, Unlit(Color(1, 1, 0, 1)));
  loop.Step(0.02f);
  // The reference: the pixel's ray meets the triangle's plane beyond the near plane, inside the triangle.
  const Pinhole ph;
  auto sub = [](const double* a, const double* b, double* o) {
    for (int k = 0; k < 3; ++k) o[k] = a[k] - b[k];
  };
  double e1[3], e2[3];
  sub(v[1], v[0], e1);
  sub(v[2], v[0], e2);
  int covered = 0, checked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double d[3] = {0, 0, 1};
      ph.Ray(x, y, &d[0], &d[1]);
      // Moller-Trumbore with the ray from the origin.
      const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
      const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
      const double s[3] = {-v[0][0], -v[0][1], -v[0][2]};
      const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
      const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
      const double w = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
      const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
      const double margin = std::min({u, w, 1 - u - w});
      const double depth = t;  // d.z == 1: t is the view depth
      if (std::fabs(margin) < 0.01 || std::fabs(depth - 0.3) < 0.01) continue;  // too near an edge to call
      const bool in = margin > 0 && depth > 0.3;
      covered += in;
      ++checked;
      EXPECT_TRUE(Is(x, y, in ? Color(1, 1, 0, 1) : Color(0, 0, 1, 1))) << "pixel " << x << "," << y;
    }
  EXPECT_GT(covered, 100);
  EXPECT_GT(checked, kW * kH * 9 / 10);
}

TEST_F(DrawListTest, TextureCoordinatesArePerspectiveCorrect) {
  // A quad leaning away (z 2 at the left edge, 8 at the right), textured black | white: the colour
  // changes where the 3D midpoint projects, well right of the screen midpoint of the quad (the near half
  // covers more of the screen).
  auto tex = std::make_shared<Texture2D>(2, 1);
  tex->SetPixels({Color(0, 0, 0, 1), Color(1, 1, 1, 1)});
  tex->Apply();
  tex->SetFilterMode(FilterMode::Point);
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices({Vector3(-1, -0.5f, 2), Vector3(3, -0.5f, 8), Vector3(-1, 0.5f, 2), Vector3(3, 0.5f, 8)});
  mesh->SetUVs({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  mesh->SetTriangles({0, 2, 1, 1, 2, 3});
  auto mat = Unlit(Color(1, 1, 1, 1));
  mat->SetTexture("_MainTex", tex);
  Show("lean", mesh, mat);
  loop.Step(0.02f);
  const Pinhole ph;
  const double left = ph.X(-1, 2), right = ph.X(3, 8), mid3d = ph.X(1, 5), mid2d = (left + right) / 2;
  ASSERT_GT(std::fabs(mid2d - mid3d), 4) << "the fixture should tell the two apart";
  const int row = kH / 2;
  for (int x = 0; x < kW; ++x) {
    const double cx = x + 0.5;
    if (cx < left + 0.5 || cx > right - 0.5 || std::fabs(cx - mid3d) < 1) continue;
    EXPECT_TRUE(Is(x, row, cx < mid3d ? Color(0, 0, 0, 1) : Color(1, 1, 1, 1)))
        << "pixel " << x << " got " << int(At(x, row).r) << " left " << left << " mid " << mid3d << " right " << right;
  }
}

TEST_F(DrawListTest, ASkinnedMeshIsDrawnAtItsBonesPose) {
  GameObject* body = GameObject::Create("body");
  GameObject* bone = GameObject::Create("bone", body->transform());
  auto mesh = Quad(-0.5, -0.5, 0.5, 0.5, 0);
  mesh->SetBoneWeights(std::vector<BoneWeight>(4, BoneWeight{0, 0, 0, 0, 1, 0, 0, 0}));
  mesh->SetBindposes({Matrix4x4::identity});
  auto* skin = body->AddComponent<SkinnedMeshRenderer>();
  skin->SetSharedMesh(mesh);
  skin->SetBones({Ref<Transform>(bone->transform())});
  skin->SetLocalBounds(Bounds(Vector3::zero, Vector3(100, 100, 100)));
  skin->SetSharedMaterial(Unlit(Color(1, 0, 1, 1)));
  // The bone carries the quad to (0.83, -0.27) at depth 7, the body stays at the origin.
  bone->transform()->SetPosition(Vector3(0.83f, -0.27f, 7.0f));
  loop.Step(0.02f);
  ExpectRectangle(0.83 - 0.5, -0.27 - 0.5, 0.83 + 0.5, -0.27 + 0.5, 7.0, Color(1, 0, 1, 1), Color(0, 0, 1, 1));
}

TEST_F(DrawListTest, AFrameNobodyReadsCostsNoPixelWorkAndAReadDrawsWhatThatFrameRecorded) {
  const ScreenQuad q = Projecting(6.0);
  GameObject* go = Show("quad", Quad(q.x0, q.y0, q.x1, q.y1, q.z), Unlit(Color(1, 0, 0, 1)));
  loop.Step(0.02f);
  (void)rt->pixelData();  // the texture's first frame drawn
  const uint64_t before = RenderTexture::pendingDrawsRun();
  for (int i = 0; i < 20; ++i) loop.Step(0.02f);
  EXPECT_EQ(RenderTexture::pendingDrawsRun(), before) << "pixel work in frames nobody read";
  // The scene moves after the last frame recorded; the read shows that frame, not the moved scene.
  go->transform()->SetPosition(Vector3(100, 0, 0));
  ExpectRectangle(q.x0, q.y0, q.x1, q.y1, q.z, Color(1, 0, 0, 1), Color(0, 0, 1, 1));
  EXPECT_GT(RenderTexture::pendingDrawsRun(), before);
}

TEST_F(DrawListTest, TheScreenHoldsACameraWithoutATargetAndReadPixelsCopiesIt) {
  Screen::SetResolution(kW, kH);
  cam->SetTargetTexture(nullptr);
  const ScreenQuad q = Projecting(6.0);
  Show("quad", Quad(q.x0, q.y0, q.x1, q.y1, q.z), Unlit(Color(1, 0, 0, 1)));
  loop.Step(0.02f);
  RenderTexture::SetActive(nullptr);
  auto shot = std::make_shared<Texture2D>(kW, kH, TextureFormat::RGB24, false);
  shot->ReadPixels(Rect(0, 0, kW, kH), 0, 0);
  rt = Graphics::screenBuffer();  // ExpectRectangle reads rt: the screen
  ExpectRectangle(q.x0, q.y0, q.x1, q.y1, q.z, Color(1, 0, 0, 1), Color(0, 0, 1, 1));
  for (int y = 0; y < kH; y += 7)
    for (int x = 0; x < kW; x += 5) {
      const Color32 a(shot->GetPixel(x, y)), b = At(x, y);
      EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << x << "," << y;
    }
}

TEST_F(DrawListTest, TransparentQueuesBlendOverTheSceneAndTestButDoNotWriteDepth) {
  Show("back", Quad(-3, -3, 3, 3, 9.0), Unlit(Color(1, 0, 0, 1)));
  Show("glass", Quad(-0.52, -0.41, 0.61, 0.47, 4.0), Unlit(Color(0, 1, 0, 0.5f), 3000));
  // Behind the glass and drawn after it (a farther transparent quad): hidden where the back quad is nearer.
  Show("hidden", Quad(-0.3, -0.3, 0.3, 0.3, 12.0), Unlit(Color(1, 1, 1, 1), 3000));
  loop.Step(0.02f);
  const Color32 c = At(kW / 2, kH / 2);
  // Green at half over red: (0.5, 0.5, 0) within a step of rounding.
  EXPECT_NEAR(c.r, 128, 1);
  EXPECT_NEAR(c.g, 128, 1);
  EXPECT_EQ(c.b, 0);
}

TEST_F(DrawListTest, ACameraDrawsExactlyTheMeshesWhoseBoxTheExactViewTestKeeps) {
  // Boxes turned, scaled and placed all around the view's edges and planes (some astride them, some a
  // hair inside or outside): the recording keeps a renderer exactly when InView of its box through its
  // model matrix says so.
  cam->SetNearClipPlane(0.5f);
  cam->SetFarClipPlane(40.0f);
  auto mesh = Quad(-0.5, -0.5, 0.5, 0.5, 0.0);
  auto mat = Unlit(Color(1, 1, 1, 1));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  constexpr int kCount = 3000;
  std::vector<Renderer*> renderers;
  for (int i = 0; i < kCount; ++i) {
    GameObject* go = Show("m", mesh, mat);
    const float z = i % 5 == 0 ? 0.5f + u(rng) * 0.6f : i % 5 == 1 ? 40.0f + u(rng) * 1.2f : 20.0f + u(rng) * 21.0f;
    // Near the side planes at that depth: x within 1.5 of the edge of the view (half-width z * tan * aspect).
    const float half_h = z * std::tan(float(kFov) * 0.5f * 3.14159265f / 180.0f), half_w = half_h * float(kW) / kH;
    const float x = (i % 2 ? 1.0f : -1.0f) * (half_w + u(rng) * 1.5f), y = u(rng) * (half_h + 1.0f);
    go->transform()->SetPosition(Vector3(x, y, z));
    go->transform()->SetRotation(Quaternion::Euler(u(rng) * 180, u(rng) * 180, u(rng) * 180));
    go->transform()->SetLocalScale(Vector3(0.2f + 2 * std::fabs(u(rng)), 0.2f + 2 * std::fabs(u(rng)), 0.2f));
    auto* r = go->GetComponent<MeshRenderer>();
    r->SetSortingOrder(i);  // names the renderer in the list
    renderers.push_back(r);
  }
  DrawView view;
  view.view = cam->worldToCameraMatrix();
  view.projection = cam->projectionMatrix();
  view.pixelRect = cam->pixelRect();
  const Matrix4x4 vp = view.projection * view.view;
  std::set<int> expected, got;
  for (int i = 0; i < kCount; ++i)
    if (DrawList::InView(vp * renderers[size_t(i)]->transform()->localToWorldMatrix(), mesh->bounds())) expected.insert(i);
  for (const DrawItem& item : DrawList::Collect(*cam, view)) got.insert(item.sortingOrder);
  EXPECT_EQ(got, expected);
  // Both kinds are well represented.
  EXPECT_GT(expected.size(), size_t(kCount / 5));
  EXPECT_LT(expected.size(), size_t(kCount * 4 / 5));
}

TEST_F(DrawListTest, ItemsOfEqualKeysKeepTheOrderTheyWereRecordedInAndAreNumberedSo) {
  // Plain meshes of two material slots and line strips, all in one queue at one depth: drawn in the
  // order of the renderers, slot by slot, numbered from 0.
  auto mesh = Quad(-0.5, -0.5, 0.5, 0.5, 0.0);
  auto a = Unlit(Color(1, 0, 0, 1)), b = Unlit(Color(0, 1, 0, 1)), c = Unlit(Color(0, 0, 1, 1));
  for (int i = 0; i < 4; ++i) {
    if (i % 2) {
      GameObject* go = GameObject::Create("line");
      go->transform()->SetPosition(Vector3(0, 0, 5));
      auto* line = go->AddComponent<LineRenderer>();
      line->SetPositionCount(2);
      line->SetPosition(0, Vector3(0, -0.5f, 5));
      line->SetPosition(1, Vector3(0, 0.5f, 5));
      line->SetSharedMaterial(c);
    } else {
      GameObject* go = Show("mesh", mesh, a);
      go->transform()->SetPosition(Vector3(0, 0, 5));
      go->GetComponent<MeshRenderer>()->SetSharedMaterials({a, b});
    }
  }
  DrawView view;
  view.view = cam->worldToCameraMatrix();
  view.projection = cam->projectionMatrix();
  view.pixelRect = cam->pixelRect();
  // What the list holds, by colour, in the order of the live renderers.
  std::vector<float> colours;
  for (Renderer* r : Renderer::AllRenderers())
    for (const auto& m : r->sharedMaterials()) colours.push_back(m->GetColor("_Color").g + 2 * m->GetColor("_Color").b);
  const std::vector<DrawItem> items = DrawList::Collect(*cam, view);
  ASSERT_EQ(items.size(), colours.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].order, i);
    const Color col = items[i].material->GetColor("_Color");
    EXPECT_EQ(col.g + 2 * col.b, colours[i]) << i;
    EXPECT_EQ(items[i].mesh != nullptr, colours[i] < 2) << i;
  }
}

TEST_F(DrawListTest, AFrameOfOnlyTransparentItemsAfterAReadFrameTestsAgainstNoDepthOfTheEarlierOne) {
  // Frame one: an opaque wall in front. Frame two: the wall gone, a transparent quad behind where it
  // stood. The second picture shows the quad: its depth buffer is its own, not the first frame's.
  GameObject* wall = Show("wall", Quad(-3, -3, 3, 3, 3.0), Unlit(Color(1, 0, 0, 1)));
  Show("glass", Quad(-3, -3, 3, 3, 8.0), Unlit(Color(0, 1, 0, 1), 3000));
  loop.Step(0.02f);
  EXPECT_TRUE(Is(kW / 2, kH / 2, Color(1, 0, 0, 1)));
  wall->SetActive(false);
  loop.Step(0.02f);
  EXPECT_TRUE(Is(kW / 2, kH / 2, Color(0, 1, 0, 1)));
}

}  // namespace
}  // namespace engine
