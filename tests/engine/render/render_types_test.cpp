// The render component types as a game reaches them: a template built by bundletool names them, and the
// copies keep their materials, meshes, bones and settings.
#include "engine/render/render_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include "engine/content/component_fields.h"
#include "engine/core/game_object.h"
#include "engine/engine_registration.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain.h"
#include "tests/engine/content/content_test_support.h"

namespace engine {
namespace {

using testing::J;

// Follows render data through build, load, copy, merge and edit, and checks what comes out at the
// other end. The fixture registers the engine types before a test body runs, since the prefab
// names its components by type. The template test builds a bundle from JSON, loads the template
// and runs one set of checks on it and on an instantiated copy. The Mesh tests make their geometry
// in code, with a FrameLoop constructed first, and then combine or edit it. The terrain test
// compares interpolated normals with ones worked out from the slope of a ramp.
class RenderComponentTypes : public testing::ContentTest {
 protected:
  RenderComponentTypes() { RegisterEngineTypes(); }
};

TEST_F(RenderComponentTypes, TemplateWithRenderersKeepsItsMaterialsMeshesAndSettings) {
  dir.WriteJson("unit.shader.json", J::parse(R"({"name": "Custom/Unit"})"));
  dir.WriteJson("Body.mat.json", J::parse(R"({"shader": "Custom/Unit", "properties": {"_Cutoff": 0.25}})"));
  dir.WriteJson("Eyes.mat.json", J::parse(R"({"shader": "Custom/Unit"})"));
  // A bone weight lists four indices and then four weights, so the first vertex is shared half and
  // half by bones 0 and 1. Matrices are listed column by column: the -1 in the second bind pose is
  // the fourteenth number and reads back as m13.
  dir.WriteJson("Part.mesh.json", J::parse(R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [0, 1, 2],
      "uv3": [[0, 0], [1, 0], [0, 1]], "uv4": [[1, 1], [1, 1], [1, 1]],
      "boneWeights": [[0, 1, 0, 0, 0.5, 0.5, 0, 0], [1, 0, 0, 0, 1, 0, 0, 0], [0, 0, 0, 0, 1, 0, 0, 0]],
      "bindposes": [[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1], [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-1,0,1]]})"));
  // A $ref is a path below the template's root, such as Root/Spine, and an $asset names another
  // entry of the bundle. Enum fields are plain numbers: light type 1 is Directional and clearFlags
  // 2 is SolidColor. The shadowCastingMode of 7 is there to be refused.
  dir.WriteJson("Unit.prefab.json", J::parse(R"({"name": "Unit", "components": [
      {"type": "MeshFilter", "fields": {"sharedMesh": {"$asset": "Part", "type": "Mesh"}}},
      {"type": "MeshRenderer", "fields": {"sharedMaterials": [{"$asset": "Body", "type": "Material"},
                                                              {"$asset": "Eyes", "type": "Material"}],
                                          "sortingOrder": 5, "lightmapIndex": 2, "shadowCastingMode": 7}},
      {"type": "Light", "fields": {"type": 1, "intensity": 2, "color": {"$color": "#FF0000FF"}}}],
    "children": [
      {"name": "Cam", "components": [{"type": "Camera", "fields": {"fieldOfView": 40, "orthographic": true,
                                                                   "clearFlags": 2, "depth": 3}}]},
      {"name": "Root", "children": [{"name": "Spine"}]},
      {"name": "Skin", "components": [{"type": "SkinnedMeshRenderer", "fields": {
          "sharedMesh": {"$asset": "Part", "type": "Mesh"}, "rootBone": {"$ref": "Root"},
          "bones": [{"$ref": "Root"}, {"$ref": "Root/Spine"}],
          "sharedMaterials": [{"$asset": "Body", "type": "Material"}]}}]},
      {"name": "Line", "components": [{"type": "LineRenderer", "fields": {"positions": [[0, 0, 0], [1, 2, 3], [4, 5, 6]],
                                                                          "loop": true}}]}]})"));
  // The materials refer to the shader by the name inside its JSON, Custom/Unit, while the manifest
  // lists it as UnitShader. Entries without a name go by the file name up to its first dot, which
  // is how Unit is found below.
  auto set = BuildSet(J::parse(R"({"bundles": [{"name": "unit.abd", "assets": [
      {"file": "unit.shader.json", "type": "Shader", "name": "UnitShader"},
      {"file": "Body.mat.json", "type": "Material"}, {"file": "Eyes.mat.json", "type": "Material"},
      {"file": "Part.mesh.json", "type": "Mesh"}, {"file": "Unit.prefab.json", "type": "GameObject"}]}]})"));
  auto tmpl = Load(set["unit.abd"])->LoadAsset<GameObject>("Unit");
  ASSERT_TRUE(tmpl) << logs.All();
  GameObject* copy = Object::Instantiate(tmpl.get());
  // The same checks run on both objects, so a field that loads but is lost by Instantiate fails on
  // the second pass.
  for (GameObject* go : {tmpl.get(), copy}) {
    auto* mr = go->GetComponent<MeshRenderer>();
    ASSERT_TRUE(mr) << logs.All();
    ASSERT_EQ(mr->sharedMaterials().size(), 2u);
    EXPECT_EQ(mr->sharedMaterials()[0]->name(), "Body");
    EXPECT_EQ(mr->sharedMaterials()[0]->GetFloat("_Cutoff"), 0.25f);
    EXPECT_EQ(mr->sharedMaterials()[1]->name(), "Eyes");
    EXPECT_EQ(mr->sortingOrder(), 5);
    EXPECT_EQ(mr->lightmapIndex(), 2);
    EXPECT_EQ(mr->shadowCastingMode(), ShadowCastingMode::On);  // 7 refused
    auto mesh = go->GetComponent<MeshFilter>()->sharedMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->uv3().size(), 3u);
    EXPECT_EQ(mesh->uv4()[0], Vector2(1, 1));
    ASSERT_EQ(mesh->boneWeights().size(), 3u);
    EXPECT_EQ(mesh->boneWeights()[0].boneIndex1, 1);
    EXPECT_EQ(mesh->boneWeights()[0].weight1, 0.5f);
    ASSERT_EQ(mesh->bindposes().size(), 2u);
    EXPECT_EQ(mesh->bindposes()[1].m13, -1.0f);
    auto* light = go->GetComponent<Light>();
    EXPECT_EQ(light->type(), LightType::Directional);
    EXPECT_EQ(light->intensity(), 2.0f);
    auto* cam = go->transform()->Find("Cam")->gameObject()->GetComponent<Camera>();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->fieldOfView(), 40.0f);
    EXPECT_TRUE(cam->orthographic());
    EXPECT_EQ(cam->clearFlags(), CameraClearFlags::SolidColor);
    EXPECT_EQ(cam->depth(), 3.0f);
    auto* skin = go->transform()->Find("Skin")->gameObject()->GetComponent<SkinnedMeshRenderer>();
    ASSERT_TRUE(skin);
    // Looked up afresh in the object under test. Bone references that still pointed into the
    // template would pass for the template and fail for the copy.
    Transform* root = go->transform()->Find("Root");
    EXPECT_EQ(skin->rootBone(), root);  // the copy's own bones, not the template's
    ASSERT_EQ(skin->bones().size(), 2u);
    EXPECT_EQ(skin->bones()[1].Get(), root->Find("Spine"));
    EXPECT_EQ(skin->sharedMaterial()->name(), "Body");
    auto* line = go->transform()->Find("Line")->gameObject()->GetComponent<LineRenderer>();
    EXPECT_EQ(line->positionCount(), 3);
    EXPECT_TRUE(line->loop());
  }
  // A refused field keeps its default and the rest of the component still loads, so the log is
  // where the refusal shows.
  EXPECT_TRUE(logs.Contains("shadowCastingMode")) << logs.All();
}

TEST(Mesh, CombiningTwoPartsMergesOneSubMeshWithRemappedCoordinatesAndDroppingTheCopyBlocksReads) {
  FrameLoop loop;
  // Makes one triangle whose left edge is at x, with each vertex bound wholly to bone 1.
  auto part = [](float x) {
    auto m = std::make_shared<Mesh>();
    m->SetVertices({{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
    m->SetUVs({{0, 0}, {1, 1}, {0, 1}});
    BoneWeight w;
    w.boneIndex0 = 1;
    w.weight0 = 1;
    m->SetBoneWeights({w, w, w});
    m->SetTriangles({0, 1, 2});
    return m;
  };
  auto a = part(0), b = part(5);
  Mesh combined;
  // The flags are merge submeshes, then use matrices. With matrices off, the 9 unit shift given
  // for the first part must have no effect.
  ASSERT_TRUE(combined.CombineMeshes({{a, 0, Matrix4x4::Translate(Vector3(0, 9, 0))}, {b, 0, {}}}, true, false));
  EXPECT_EQ(combined.vertexCount(), 6);
  EXPECT_EQ(combined.subMeshCount(), 1);
  // The second part's indices 0, 1, 2 move up by the three vertices before them and become 3, 4,
  // 5.
  EXPECT_EQ(combined.GetTriangles(0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(combined.vertices()[3], Vector3(5, 0, 0));  // no matrices
  // Vertex 4 is the second part's middle vertex. Vertex indices are offset when merging but bone
  // indices are not, so parts must share one bone list.
  EXPECT_EQ(combined.boneWeights()[4].boneIndex0, 1);
  // The part's region: uv_from (0, 0, 1, 1) onto uv_to (0.5, 0.5, 0.5, 0.5).
  std::vector<Vector2> uv = combined.uv();
  // Halves the coordinates and moves them to the upper right quarter: (0, 0) becomes (0.5, 0.5)
  // and (1, 1) stays put.
  for (auto& t : uv) t = Vector2(t.x * 0.5f + 0.5f, t.y * 0.5f + 0.5f);
  ASSERT_TRUE(combined.SetUVs(uv));
  EXPECT_EQ(combined.uv()[1], Vector2(1, 1));
  EXPECT_EQ(combined.uv()[0], Vector2(0.5f, 0.5f));
  Mesh separate;
  // The same parts with both flags turned round: two submeshes, and the shift now puts the first
  // vertex at (0, 9, 0).
  ASSERT_TRUE(separate.CombineMeshes({{a, 0, Matrix4x4::Translate(Vector3(0, 9, 0))}, {b, 0, {}}}, false, true));
  EXPECT_EQ(separate.subMeshCount(), 2);
  EXPECT_EQ(separate.vertices()[0], Vector3(0, 9, 0));

  // Passing true gives up the readable copy. The vertex count can still be asked for, but later
  // writes are ignored.
  combined.UploadMeshData(true);
  EXPECT_FALSE(combined.isReadable());
  combined.SetVertices({});
  EXPECT_EQ(combined.vertexCount(), 6);  // changes nothing
  EXPECT_FALSE(combined.CheckReadable("vertices"));
  // A copied mesh inherits the unreadable state, so combining from it fails and leaves the
  // destination empty.
  auto dropped = std::make_shared<Mesh>(combined);
  Mesh other;
  EXPECT_FALSE(other.CombineMeshes({{dropped, 0, {}}}));
  EXPECT_EQ(other.vertexCount(), 0);
}

TEST(Mesh, CombiningFillsArraysASourceLacksAndTurnsNormalsWithTheMatrices) {
  FrameLoop loop;
  auto full = std::make_shared<Mesh>();
  full->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  full->SetNormals({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
  full->SetColors({Color(1, 0, 0, 1), Color(1, 0, 0, 1), Color(1, 0, 0, 1)});
  full->SetUV2s({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}});
  BoneWeight w;
  // Uses the third influence rather than the first, so a merge that carried over just the leading
  // pair would be caught.
  w.boneIndex2 = 3;
  w.weight2 = 1;
  full->SetBoneWeights({w, w, w});
  full->SetTriangles({0, 1, 2});
  auto bare = std::make_shared<Mesh>();
  // Has two vertices and nothing else, not even triangles. It goes first in the merge, so its gaps
  // must be filled for the other source's data to line up from index 2.
  bare->SetVertices({{0, 0, 0}, {2, 0, 0}});
  // Scaled by 2, turned 90 degrees about z, moved 10 along z: the point (1, 0, 0) lands on (0, 2, 10) and
  // the normal (1, 0, 0) turns to (0, 1, 0).
  const Matrix4x4 turn = Matrix4x4::TRS(Vector3(0, 0, 10), Quaternion::Euler(0, 0, 90), Vector3(2, 2, 2));
  Mesh m;
  ASSERT_TRUE(m.CombineMeshes({{bare, 0, {}}, {full, 0, turn}}, true, true));
  ASSERT_EQ(m.vertexCount(), 5);
  EXPECT_EQ(m.GetTriangles(0), (std::vector<int>{2, 3, 4}));
  ASSERT_EQ(m.normals().size(), 5u);
  // Gaps get a neutral value for their kind: zero for normals and coordinates, white for colours,
  // a default BoneWeight for weights. An array that no source has stays empty.
  EXPECT_EQ(m.normals()[0], Vector3::zero);
  EXPECT_NEAR(m.normals()[3].y, 1, 1e-5f) << "turned, and unit length though the matrix scales by 2";
  EXPECT_NEAR(m.vertices()[3].y, 2, 1e-5f);
  EXPECT_NEAR(m.vertices()[3].z, 10, 1e-5f);
  ASSERT_EQ(m.colors().size(), 5u);
  EXPECT_EQ(m.colors()[1], Color::white);
  EXPECT_EQ(m.colors()[2], Color(1, 0, 0, 1));
  EXPECT_EQ(m.uv2()[0], Vector2(0, 0));
  EXPECT_EQ(m.uv2()[4], Vector2(0.5f, 0.5f));
  EXPECT_TRUE(m.uv().empty()) << "no source has them";
  ASSERT_EQ(m.boneWeights().size(), 5u);
  EXPECT_EQ(m.boneWeights()[1], BoneWeight());
  EXPECT_EQ(m.boneWeights()[4].boneIndex2, 3);
  EXPECT_TRUE(m.tangents().empty());
  // Unmerged: one submesh per instance, each with its own offset indices.
  Mesh parts;
  // One mesh may be used twice. The second instance's indices still start after the first one's
  // three vertices.
  ASSERT_TRUE(parts.CombineMeshes({{full, 0, {}}, {full, 0, {}}}, false, false));
  ASSERT_EQ(parts.subMeshCount(), 2);
  EXPECT_EQ(parts.GetTriangles(1), (std::vector<int>{3, 4, 5}));
}

TEST(Mesh, EditingBoneWeightsAndTextureCoordinatesChangesThemInPlace) {
  FrameLoop loop;
  testing::LogCapture logs;
  Mesh m;
  m.SetVertices({{0, 0, 0}, {1, 0, 0}});
  m.SetUV3s({{1, 2}, {3, 4}});
  m.SetBoneWeights(std::vector<BoneWeight>(2));
  EXPECT_TRUE(m.EditBoneWeights([](std::span<BoneWeight> w) {
    ASSERT_EQ(w.size(), 2u);
    w[1].boneIndex3 = 7;
  }));
  EXPECT_EQ(m.boneWeights()[1].boneIndex3, 7);
  // Channels count from 0, so channel 2 is the array set by SetUV3s.
  EXPECT_TRUE(m.EditUVs(2, [](std::span<Vector2> uv) { uv[0] = Vector2(9, 9); }));
  EXPECT_EQ(m.uv3()[0], Vector2(9, 9));
  EXPECT_EQ(m.uv3()[1], Vector2(3, 4));
  // A refused edit must not run its callback, so the callback itself reports a failure.
  EXPECT_FALSE(m.EditUVs(4, [](std::span<Vector2>) { ADD_FAILURE() << "no channel 4"; }));
  EXPECT_TRUE(logs.Contains("Mesh.EditUVs: channel 4 is not 0 to 3")) << logs.All();
  // A negative index would send skinning outside the bone list: the weights are dropped.
  EXPECT_FALSE(m.EditBoneWeights([](std::span<BoneWeight> w) { w[0].boneIndex1 = -1; }));
  EXPECT_TRUE(m.boneWeights().empty());
  EXPECT_TRUE(logs.Contains("Mesh.EditBoneWeights: a negative bone index")) << logs.All();
  m.UploadMeshData(true);
  // Once the readable copy is given up, edits are refused before the callback runs, though uv3()
  // still returns the last values.
  EXPECT_FALSE(m.EditUVs(2, [](std::span<Vector2>) { ADD_FAILURE() << "not readable"; }));
  EXPECT_EQ(m.uv3()[0], Vector2(9, 9));
}

TEST(TerrainData, InterpolatedNormalsLeanAgainstTheSlopeInWorldUnits) {
  // Ramps of 513 samples rising by half the height over the side: the slope is 0.5 * size.y / side.
  struct Case {
    Vector3 size;
    // size_first sets the size before the heights or after them, as the normals must come out the
    // same in either order.
    bool along_x, size_first;
    float slope;
  };
  // The slopes are 0.5 * 100 / 1600 = 1/32 and 0.5 * 100 / 800 = 1/16. The third case has no
  // height, so its ramp is flat and the normal points straight up.
  for (const Case& c : {Case{{1600, 100, 1600}, true, true, 1.0f / 32}, Case{{1600, 100, 800}, false, false, 1.0f / 16},
                        Case{{400, 0, 400}, true, false, 0}}) {
    TerrainData d;
    if (c.size_first) d.SetSize(c.size);
    std::vector<float> heights(513 * 513);
    // Heights are stored row by row along x, at z * 513 + x. Dividing by 512, the number of gaps
    // between samples, makes the last sample exactly 0.5.
    for (int z = 0; z < 513; ++z)
      for (int x = 0; x < 513; ++x) heights[size_t(z * 513 + x)] = float(c.along_x ? x : z) / 512 * 0.5f;
    ASSERT_TRUE(d.SetHeights(513, heights));
    if (!c.size_first) d.SetSize(c.size);
    // A surface y = s * x has the normal (-s, 1, 0) divided by sqrt(1 + s * s). For s = 1/16 the
    // length is about 1.00195.
    const float len = std::sqrt(1 + c.slope * c.slope);
    // One point inside and two opposite corners, where a sample has neighbours on one side only
    // and the slope must still come out whole.
    for (const Vector2 at : {Vector2(0.3f, 0.6f), Vector2(0, 0), Vector2(1, 1)}) {
      const Vector3 n = d.GetInterpolatedNormal(at.x, at.y);
      EXPECT_NEAR(n.x, c.along_x ? -c.slope / len : 0, 1e-5f) << c.size.z;
      EXPECT_NEAR(n.y, 1 / len, 1e-5f) << c.size.z;
      EXPECT_NEAR(n.z, c.along_x ? 0 : -c.slope / len, 1e-5f) << c.size.z;
    }
  }
  EXPECT_EQ(TerrainData().GetInterpolatedNormal(0.5f, 0.5f), Vector3(0, 1, 0)) << "no heights: straight up";
}

}  // namespace
}  // namespace engine
