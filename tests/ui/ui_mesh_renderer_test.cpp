/*
 * Builds a three-vertex mesh, shows it through one or two renderers on a test canvas, steps the
 * frame loop and compares what is drawn with values worked out by hand. A renderer shows either
 * the source mesh itself or a changed copy, and both kinds are counted in one record per source
 * mesh, looked up by the mesh's pointer. Geometry is rebuilt during a step, so the tests set the
 * mesh, tint and texture rectangle first, step the loop, and only then read the vertices or the
 * shown mesh.
 */
#include "ui/ui_mesh_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::Mesh;
using engine::Vector2;
using engine::Vector3;

// A right triangle with corners at texture coordinates (0, 0), (0, 1), (1, 0).
std::shared_ptr<Mesh> Triangle(std::vector<Color> colors = {}) {
  auto m = std::make_shared<Mesh>();
  m->SetVertices({{0, 0, 0}, {0, 10, 0}, {10, 0, 0}});
  m->SetUVs({{0, 0}, {0, 1}, {1, 0}});
  // An empty list skips SetColors altogether, so the mesh really has no colours, which is a
  // different case from a mesh with three white ones.
  if (!colors.empty()) m->SetColors(std::move(colors));
  m->SetTriangles({0, 1, 2});
  return m;
}

class UIMeshRendererTest : public ::testing::Test, public engine::gui_test::GuiFixture {
 protected:
  // Mesh and tint are both set before the caller's first step, so the first rebuild already sees
  // the final pair.
  UIMeshRenderer* Renderer(const std::shared_ptr<Mesh>& mesh, Color tint = Color(1, 1, 1, 1)) {
    auto* r = Box("Mesh", 0, 0, 100, 100)->AddComponent<UIMeshRenderer>();
    r->SetMesh(mesh);
    r->SetColor(tint);
    return r;
  }
};

TEST_F(UIMeshRendererTest, WhiteShowsTheSourceAndATintShowsTheSharedCopyUntilBothAreOff) {
  const auto mesh = Triangle();
  UIMeshRenderer* white = Renderer(mesh);
  UIMeshRenderer* red = Renderer(mesh, Color(1, 0, 0, 1));
  loop.Step(0.0f);
  // Both sides are shared pointers, so this compares identity: white must show the source object
  // itself, not an equal copy of it.
  EXPECT_EQ(white->shownMesh(), mesh);
  const std::shared_ptr<Mesh> copy = red->shownMesh();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, mesh);
  const auto info = UIMeshRenderer::FindMeshInfo(mesh.get());
  ASSERT_TRUE(info);
  // The count includes the white renderer although it shows the source, so it says how many
  // renderers use the source, not how many show the copy.
  EXPECT_EQ(info->ref_count, 2);
  EXPECT_EQ(info->mod_mesh, copy);
  EXPECT_EQ(white->meshInfo(), red->meshInfo());
  // A mesh without colours: every vertex gets the tint; the source keeps none.
  ASSERT_EQ(red->vertices().size(), 3u);
  for (const auto& v : red->vertices()) EXPECT_EQ(v.color, Color32(255, 0, 0, 255));
  for (const auto& v : white->vertices()) EXPECT_EQ(v.color, Color32(255, 255, 255, 255));
  EXPECT_TRUE(mesh->colors().empty());
  // The mesh's own coordinates, not the rect's.
  EXPECT_EQ(red->vertices()[1].position, Vector3(0, 10, 0));

  white->SetEnabled(false);
  // Disabling gives the reference back at once, with no step needed: 2 - 1 = 1, and the copy stays
  // because red still counts.
  EXPECT_EQ(info->ref_count, 1);
  EXPECT_FALSE(copy->IsDestroyed());
  red->SetEnabled(false);
  // The last release removes the record immediately, while the copy itself is still waiting to be
  // destroyed. The test's own shared pointer keeps the object readable for the check after the
  // step.
  EXPECT_FALSE(UIMeshRenderer::FindMeshInfo(mesh.get()));
  // In play the copy goes at the end of the frame.
  loop.Step(0.0f);
  EXPECT_TRUE(copy->IsDestroyed());
  EXPECT_FALSE(mesh->IsDestroyed());
  EXPECT_FALSE(red->meshInfo());
}

TEST_F(UIMeshRendererTest, ATintMultipliesTheSourceColoursAndTruncates) {
  // In the last case 0.3 * 255 = 76.5 gives 76 and 0.3 * 10 gives 3, while the alpha of 3 is
  // multiplied by 1 and stays.
  struct Case {
    Color tint;
    Color32 source, expected;
  };
  // truncate(tint * byte): 0.5 * 255 = 127.5 -> 127, 0.25 * 100 = 25; a tint above 1 stops at 255.
  const Case cases[] = {
      {Color(0.5f, 0.25f, 1, 0.5f), Color32(200, 100, 50, 255), Color32(100, 25, 50, 127)},
      {Color(2, 1, 0, 1), Color32(200, 100, 50, 255), Color32(255, 100, 0, 255)},
      {Color(0.3f, 0.3f, 0.3f, 1), Color32(10, 0, 255, 3), Color32(3, 0, 76, 3)},
  };
  for (const Case& c : cases) {
    const auto mesh = Triangle(std::vector<Color>(3, Color(c.source)));
    UIMeshRenderer* r = Renderer(mesh, c.tint);
    loop.Step(0.0f);
    ASSERT_EQ(r->vertices().size(), 3u);
    EXPECT_EQ(r->vertices()[0].color, c.expected);
    // All three vertices have the same source colour, so the last entry of the record must equal
    // the first vertex.
    EXPECT_EQ(r->meshInfo()->mod_color[2], c.expected);
    // The step after Destroy lets the object go before the next case puts its own box in the same
    // place.
    engine::Object::Destroy(r->gameObject());
    loop.Step(0.0f);
  }
}

TEST_F(UIMeshRendererTest, TheUVRectRemapsTheTextureCoordinatesOfTheCopy) {
  const auto mesh = Triangle();
  UIMeshRenderer* r = Renderer(mesh);
  r->SetUVRect(engine::Rect(0.5f, 0.25f, 0.5f, 0.5f));
  loop.Step(0.0f);
  ASSERT_NE(r->shownMesh(), mesh);
  // Each coordinate becomes offset + value * size: (0, 1) gives (0.5 + 0 * 0.5, 0.25 + 1 * 0.5) =
  // (0.5, 0.75), and (1, 0) gives (1.0, 0.25).
  const std::vector<Vector2> expected = {{0.5f, 0.25f}, {0.5f, 0.75f}, {1.0f, 0.25f}};
  EXPECT_EQ(r->meshInfo()->mod_uv, expected);
  ASSERT_EQ(r->vertices().size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Vector2(r->vertices()[i].uv0.x, r->vertices()[i].uv0.y), expected[i]);
  // White keeps the source's colours: none, so white vertices.
  EXPECT_EQ(r->vertices()[0].color, Color32(255, 255, 255, 255));
  // The remapping is written to the copy only, so the source still has its (0, 1).
  EXPECT_EQ(mesh->uv()[1], Vector2(0, 1));
  // Back to the full rectangle: the source again.
  r->SetUVRect(engine::Rect(0, 0, 1, 1));
  loop.Step(0.0f);
  EXPECT_EQ(r->shownMesh(), mesh);
}

TEST_F(UIMeshRendererTest, SettersMarkDirtyOnlyOnAChangeAndTheRectSizeLeavesTheGeometry) {
  const auto mesh = Triangle();
  UIMeshRenderer* r = Renderer(mesh);
  loop.Step(0.0f);
  EXPECT_FALSE(r->verticesDirty());
  r->SetMesh(mesh);
  r->SetUVRect(engine::Rect(0, 0, 1, 1));
  EXPECT_FALSE(r->verticesDirty());
  // The vertices are the mesh's own coordinates, so a new rectangle size changes none of them and
  // needs no rebuild.
  r->rectTransform()->SetSizeDelta(Vector2(300, 40));
  EXPECT_FALSE(r->verticesDirty());
  // Another mesh moves the reference over; none shows nothing.
  const auto other = Triangle();
  r->SetMesh(other);
  EXPECT_TRUE(r->verticesDirty());
  loop.Step(0.0f);
  EXPECT_FALSE(UIMeshRenderer::FindMeshInfo(mesh.get()));
  EXPECT_EQ(UIMeshRenderer::FindMeshInfo(other.get())->ref_count, 1);
  r->SetMesh(nullptr);
  loop.Step(0.0f);
  EXPECT_TRUE(r->vertices().empty());
  EXPECT_FALSE(r->shownMesh());
  EXPECT_FALSE(UIMeshRenderer::FindMeshInfo(other.get()));
}

TEST_F(UIMeshRendererTest, TheTextureIsTheDesignersOrWhite) {
  UIMeshRenderer* r = Renderer(Triangle());
  EXPECT_EQ(r->mainTexture(), engine::Graphic::whiteTexture());
  auto tex = std::make_shared<engine::Texture2D>(2, 2);
  // No step comes between the assignment and the check, so mainTexture has to read the field at
  // the time of the call.
  r->m_Texture = tex;
  EXPECT_EQ(r->mainTexture(), tex);
}

}  // namespace
