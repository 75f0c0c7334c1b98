// The model combiner on part objects made here: the merged mesh and its bones, the uv mapping, the
// stepping by budget, the bake by pixel, Apply on a skeleton, and the scripts' New with its errors.
#include "units/model_combine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/graphics.h"
#include "engine/render/shader.h"
#include "lua_api/lua_api.h"
#include "lua_api/units_api.h"
#include "tests/engine/content/content_test_support.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/units/unit_data_support.h"

namespace {

using engine::BoneWeight;
using engine::Color;
using engine::GameObject;
using engine::Material;
using engine::Mesh;
using engine::SkinnedMeshRenderer;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// Builds small skinned part objects and puts them through ModelCombine: Init takes the parts,
// Update runs the job in steps within a time budget, and Apply hangs the result on a skeleton. The
// job merges the meshes of the non-face parts, maps their texture coordinates into one atlas and
// bakes their textures into it. Each part has its own colour, bone names and bind-pose offsets, so
// a wrong slot, rectangle or shader shows up in a single number or pixel. The later tests repeat
// the job from Lua and with shaders loaded from bundles.
std::shared_ptr<engine::Texture2D> Solid(const Color& c, int side = 8) {
  auto t = std::make_shared<engine::Texture2D>(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) t->SetPixel(x, y, c);
  return t;
}

// A part object: a child "mesh" with a skinned renderer over its own bone chain. Vertex k weighs
// bone k % bones fully; bind pose j is a translation by j + 1 along x (so slots can be told apart).
struct PartSpec {
  // The bones form a chain, each a child of the one before, and the first is the renderer's root
  // bone. The list must not be empty, because MakePart takes its front and a remainder by its
  // size.
  std::vector<std::string> bones;
  // Every full group of three makes a triangle: 6 vertices give two, 4 give one and leave the last
  // vertex out of the triangles.
  int vertices = 3;
  Color color = Color(1, 0, 0, 1);
  // Marks the part's material with GAME_UNIT_COMBINE_TEX, which makes the bake draw it with the
  // plain copy shader.
  bool combine_keyword = false;
};

GameObject* MakePart(const std::string& name, const PartSpec& spec) {
  GameObject* part = GameObject::Create(name);
  GameObject* bone_root = GameObject::Create("bones", part->transform());
  std::vector<engine::Ref<Transform>> bones;
  Transform* parent = bone_root->transform();
  for (const auto& b : spec.bones) {
    GameObject* go = GameObject::Create(b, parent);
    bones.emplace_back(go->transform());
    // The next bone goes below this one, so the list becomes a chain rather than a row of
    // siblings.
    parent = go->transform();
  }
  GameObject* child = GameObject::Create("mesh", part->transform());
  auto mesh = std::make_shared<Mesh>();
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  std::vector<BoneWeight> w;
  for (int k = 0; k < spec.vertices; ++k) {
    v.emplace_back(float(k), 0, 0);
    // The corners of the unit square in the order (0,0) (1,0) (0,1) (1,1), starting over after
    // four vertices.
    uv.emplace_back(float(k % 2), float(k / 2 % 2));
    BoneWeight bw;
    // With two bones, vertices 0 to 5 get bones 0 1 0 1 0 1, so after the merge each vertex still
    // tells which bone it came from.
    bw.boneIndex0 = k % int(spec.bones.size());
    bw.weight0 = 1;
    w.push_back(bw);
  }
  std::vector<int> tris;
  // Testing k + 2 keeps the last index inside the mesh when the vertex count is not a multiple of
  // three.
  for (int k = 0; k + 2 < spec.vertices; k += 3) tris.insert(tris.end(), {k, k + 1, k + 2});
  mesh->SetVertices(v);
  mesh->SetUVs(uv);
  mesh->SetTriangles(tris);
  mesh->SetBoneWeights(w);
  std::vector<engine::Matrix4x4> poses;
  // One pose for each bone, in the same order, as the bone indices of the weights refer to both
  // lists.
  for (size_t j = 0; j < spec.bones.size(); ++j)
    poses.push_back(
        engine::Matrix4x4::TRS(Vector3(float(j + 1), 0, 0), engine::Quaternion::identity, Vector3(1, 1, 1)));
  mesh->SetBindposes(poses);
  auto* skin = child->AddComponent<SkinnedMeshRenderer>();
  skin->SetSharedMesh(mesh);
  skin->SetBones(bones);
  skin->SetRootBone(bones.front().Get());
  // A material for each part, so that a keyword or texture set on one does not reach another.
  auto mat = std::make_shared<Material>(engine::Shader::Create("Test/UnitPart"));
  mat->SetMainTexture(Solid(spec.color));
  mat->SetTexture("_AreaTex", Solid(Color(0, 0, 0, 1)));
  if (spec.combine_keyword) mat->EnableKeyword("GAME_UNIT_COMBINE_TEX");
  skin->SetSharedMaterial(mat);
  return part;
}

// The base skeleton: Body/b_Root/{b_Spine/b_Arm, b_Leg, b_Head}.
GameObject* MakeSkeleton() {
  // Shares only the bone names with the parts, not their shape: b_Leg hangs below b_Root here but
  // below b_Spine in part 3's chain. The merged skin therefore has to find its bones by name.
  GameObject* body = GameObject::Create("Body");
  GameObject* root = GameObject::Create("b_Root", body->transform());
  GameObject* spine = GameObject::Create("b_Spine", root->transform());
  GameObject::Create("b_Arm", spine->transform());
  GameObject::Create("b_Leg", root->transform());
  GameObject::Create("b_Head", root->transform());
  return body;
}

// Collects the arguments of Init. The lists run in parallel, one entry for each part, and Add
// extends them together so that an index means the same part in all of them.
struct CombineWorld {
  engine::FrameLoop loop;
  std::vector<GameObject*> parts;
  std::vector<Vector4> uv_from, uv_to;
  std::vector<std::string> names;

  CombineWorld() { registration::RegisterAllTypes(); }
  // These are the two names that the bake's draw records report, so the shaders must exist before
  // the texture step runs.
  std::shared_ptr<engine::Shader> copy = engine::Shader::Create("Game/Utility/copy");
  std::shared_ptr<engine::Shader> combine = engine::Shader::Create("Game/Unit/CombineUnitTex");
  void Add(const PartSpec& spec, Vector4 to, Vector4 from = Vector4(0, 0, 1, 1)) {
    parts.push_back(MakePart("part" + std::to_string(parts.size() + 1), spec));
    names.emplace_back("mesh");
    uv_from.push_back(from);
    uv_to.push_back(to);
  }
  // The index counts from 0 while the part names count from 1: Skin(2) belongs to part3.
  SkinnedMeshRenderer* Skin(size_t i) const {
    return parts[i]->transform()->Find("mesh")->gameObject()->GetComponent<SkinnedMeshRenderer>();
  }
  // Three parts: a body, a face, a pair of legs, each in its own quarter.
  void ThreeParts() {
    // Rectangles are x, y, width, height in parts of the atlas. The three take the lower left,
    // lower right and upper left quarters and leave the upper right one empty.
    Add({{"b_Root", "b_Spine", "b_Arm"}, 3, Color(1, 0, 0, 1)}, Vector4(0, 0, 0.5f, 0.5f));
    Add({{"b_Head"}, 3, Color(0, 1, 0, 1)}, Vector4(0.5f, 0, 0.5f, 0.5f));
    // The only one of the three with the combine keyword, and it shares b_Spine with part 1, so
    // the merge has a repeated bone to deal with.
    Add({{"b_Spine", "b_Leg"}, 6, Color(0, 0, 1, 1), true}, Vector4(0, 0.5f, 0.5f, 0.5f));
  }
  void Init(ModelCombine& mc, std::vector<int> faces, std::vector<std::shared_ptr<Material>> mats = {}) {
    // Fills up with null entries, which stand for the material on the part's own renderer.
    mats.resize(parts.size());
    // The face numbers count from 0 here: {1} leaves out the second part.
    mc.Init(parts, names, uv_from, uv_to, mats, faces);
  }
  static void Finish(ModelCombine& mc) {
    bool done = false;
    // Each call runs at least one step and the job has three, so four calls are enough even if the
    // budget is used up early.
    for (int i = 0; i < 4 && !done; ++i) mc.Update(10, done);
    // A failed ASSERT returns from this function only; the calling test goes on and records its
    // own failures as well.
    ASSERT_TRUE(done);
  }
};

TEST(ModelCombine, MergesTheNonFacePartsWithOneBoneListInFirstSeenOrder) {
  CombineWorld w;
  w.ThreeParts();
  ModelCombine mc;
  w.Init(mc, {1});
  CombineWorld::Finish(mc);
  const auto& mesh = mc.mesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->vertexCount(), 3 + 6) << "part 2 is a face part";
  EXPECT_FALSE(mesh->isReadable());
  // Slots: b_Root 0, b_Spine 1, b_Arm 2 from part 1, then b_Leg 3; b_Spine again maps to 1.
  const std::vector<std::pair<std::string, int>> slots = {
      {"b_Root", 0}, {"b_Spine", 1}, {"b_Arm", 2}, {"b_Leg", 3}};
  EXPECT_EQ(mc.bone_map().size(), slots.size());
  for (const auto& [name, slot] : slots) EXPECT_EQ(mc.bone_map().at(name), slot) << name;
  // The face part's bone must not take a slot, or the skin would list a bone that no merged vertex
  // uses.
  EXPECT_EQ(mc.bone_map().count("b_Head"), 0u);
  // Part 3's bones 0 and 1 are b_Spine and b_Leg: slots 1 and 3; its bind poses are not used for
  // b_Spine (part 1 met it first, as its bone 1: translation 2).
  ASSERT_EQ(mesh->bindposes().size(), 4u);
  // Bind pose j was made as j + 1 along x. Slots 0 to 2 are part 1's bones with 1, 2 and 3; slot 3
  // is b_Leg, bone 1 of part 3, with 2. Had part 3 replaced the pose of b_Spine, slot 1 would read
  // 1.
  const float pose_x[] = {1, 2, 3, 2};
  for (int s = 0; s < 4; ++s) EXPECT_FLOAT_EQ(mesh->bindposes()[size_t(s)].GetColumn(3).x, pose_x[s]) << s;
  // Part 1's three vertices keep bones 0 1 2. Part 3's six alternate between its bones 0 and 1,
  // which become slots 1 and 3.
  const int expected_bone[] = {0, 1, 2, 1, 3, 1, 3, 1, 3};
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(mesh->boneWeights()[size_t(k)].boneIndex0, expected_bone[k]) << k;
    EXPECT_FLOAT_EQ(mesh->boneWeights()[size_t(k)].weight0, 1);
  }
  // Vertices of part 1 then of part 3, in their own order.
  EXPECT_FLOAT_EQ(mesh->vertices()[3].x, 0);
  // Part 3 starts after part 1's three vertices, so index 8 is its vertex 5, made with x = 5.
  EXPECT_FLOAT_EQ(mesh->vertices()[8].x, 5);
  // b_Spine is chosen although neither part 1's root nor the first slot is b_Spine.
  EXPECT_EQ(mc.center_bone_name(), "b_Spine");
}

TEST(ModelCombine, MapsEachPartsTextureCoordinatesIntoItsDestinationRectangle) {
  CombineWorld w;
  w.Add({{"b_Root"}, 4}, Vector4(0.5f, 0.5f, 0.5f, 0.5f));
  // Uses the right half of its own texture, so the source rectangle has to be taken out before the
  // destination is applied: u' = (u - 0.5) / 0.5 * 0.25.
  w.Add({{"b_Root"}, 4}, Vector4(0, 0, 0.25f, 0.5f), Vector4(0.5f, 0, 0.5f, 1));
  ModelCombine mc;
  w.Init(mc, {});
  CombineWorld::Finish(mc);
  // Part 1: uv (k % 2, k / 2 % 2) of vertices 0..3 is (0,0) (1,0) (0,1) (1,1).
  const auto& uv = mc.mesh()->uv();
  // Part 1 follows u' = 0.5 + u / 2. Part 2's vertices with u = 0 lie left of its source rectangle
  // and land at -0.25, which shows that the mapping does not clamp.
  const Vector2 expected[] = {{0.5f, 0.5f},
                              {1, 0.5f},
                              {0.5f, 1},
                              {1, 1},
                              // Part 2: u 0.5..1 of its texture onto 0..0.25: u' = u / 2 - 0.25.
                              {-0.25f, 0},
                              {0.25f, 0},
                              {-0.25f, 0.5f},
                              {0.25f, 0.5f}};
  for (size_t k = 0; k < 8; ++k) {
    EXPECT_FLOAT_EQ(uv[k].x, expected[k].x) << k;
    EXPECT_FLOAT_EQ(uv[k].y, expected[k].y) << k;
  }
}

TEST(ModelCombine, UpdateRunsWholeStepsAndTheTextureStepEndsACall) {
  struct Case {
    float budget;
    std::vector<int> states_after;  // the job's state after each call; 3 once finished
  };
  // With no budget each call runs one step: the skin, the texture, the finish. With plenty of it
  // the first call runs the skin and the texture step and still stops there at state 2, leaving
  // the finish to the second call.
  for (const Case& c : {Case{0, {1, 2, 3}}, Case{100, {2, 3}}}) {
    CombineWorld w;
    w.ThreeParts();
    ModelCombine mc;
    w.Init(mc, {1});
    for (size_t call = 0; call < c.states_after.size(); ++call) {
      // Starts as true so that the check below proves that an unfinished call writes false.
      bool done = true;
      const double left = mc.Update(c.budget, done);
      EXPECT_EQ(mc.state(), c.states_after[call]) << "budget " << c.budget << " call " << call;
      EXPECT_EQ(done, call + 1 == c.states_after.size());
      // Update returns what is left of the budget, so a call that was given nothing must not
      // report time to spare.
      if (c.budget == 0) EXPECT_LE(left, 0.0);
      // Allows the steps of a call less than 10 of the 100, so this check depends on how fast the
      // machine is.
      if (c.budget == 100) EXPECT_GT(left, 90.0);
    }
    bool done = true;
    // Rounded because the call itself takes a little time. The finished job is gone, and done
    // comes back false rather than repeating the earlier true.
    EXPECT_DOUBLE_EQ(std::round(mc.Update(5, done)), 5.0) << "without a job only the budget comes back";
    EXPECT_FALSE(done);
  }
}

TEST(ModelCombine, TheRootBoneIsTheLastPartsRootWithoutASpine) {
  CombineWorld w;
  w.Add({{"b_Root", "b_Arm"}}, Vector4(0, 0, 0.5f, 0.5f));
  w.Add({{"b_Leg", "b_Head"}}, Vector4(0.5f, 0, 0.5f, 0.5f));
  ModelCombine mc;
  w.Init(mc, {});
  CombineWorld::Finish(mc);
  // Neither part has a b_Spine, so the choice falls to the root bone of part 2, the first of its
  // chain.
  EXPECT_EQ(mc.center_bone_name(), "b_Leg");
  GameObject* skin = mc.Apply(MakeSkeleton(), "b_Root");
  EXPECT_EQ(skin->GetComponent<SkinnedMeshRenderer>()->rootBone()->name(), "b_Leg");
}

TEST(ModelCombine, TheBakeHoldsEachPartInItsRectangleAndClearElsewhereThoughThePoolWasDirty) {
  CombineWorld w;
  // A pooled target of the bake's description, left full of magenta.
  auto dirty = engine::RenderTexture::GetTemporary(128, 128, 0, engine::RenderTextureFormat::ARGB32);
  dirty->ClearPixels(Color(1, 0, 1, 1));
  // Returns the target to the pool with its magenta still in it. A bake that asks for the same
  // size and format can be handed this one, and without a clear the colour would show between the
  // parts.
  engine::RenderTexture::ReleaseTemporary(dirty);
  w.ThreeParts();
  ModelCombine mc;
  w.Init(mc, {1});
  // Empties the draw log so that the records read below come from this bake alone.
  engine::Graphics::ClearDraws();
  CombineWorld::Finish(mc);
  const auto& tex = mc.texture();
  ASSERT_TRUE(tex);
  // Eight pixel source textures still give an atlas of 128, so a quarter is 64 pixels wide and its
  // first half ends at pixel 63.
  EXPECT_EQ(tex->width(), 128);
  EXPECT_EQ(tex->wrapMode(), engine::TextureWrapMode::Clamp);
  struct Probe {
    int x, y;
    Color c;
  };
  // Part 1 (red) at the lower left, part 3 (blue) at the upper left; the face's lower right and the
  // unused upper right quarter stay transparent black.
  for (const Probe& p : {Probe{10, 10, Color(1, 0, 0, 1)}, Probe{63, 63, Color(1, 0, 0, 1)},
                         Probe{10, 100, Color(0, 0, 1, 1)}, Probe{100, 10, Color(0, 0, 0, 0)},
                         Probe{100, 100, Color(0, 0, 0, 0)}, Probe{64, 64, Color(0, 0, 0, 0)}}) {
    // The probes at 63,63 and 64,64 sit on both sides of the corner where the quarters meet, so a
    // rectangle one pixel too large or too small would be caught.
    const Color got = tex->GetPixel(p.x, p.y);
    EXPECT_EQ(got, p.c) << p.x << "," << p.y << " is " << got.r << " " << got.g << " " << got.b << " "
                        << got.a;
  }
  // Part 3 carries the combine keyword: the plain copy; part 1 the combine shader with its area map.
  std::vector<std::string> shaders;
  for (const auto& d : engine::Graphics::draws())
    if (d.kind == engine::DrawRecord::Kind::DrawMeshNow) {
      shaders.push_back(d.shader);
      // The source rectangle of the part, here the whole texture for both.
      EXPECT_EQ(d.properties->GetVector("_uv_param"), Vector4(0, 0, 1, 1));
      EXPECT_TRUE(d.rasterised);
    }
  // Two draws for three parts, in part order: the face part is skipped, not drawn transparent.
  EXPECT_EQ(shaders, (std::vector<std::string>{"Game/Unit/CombineUnitTex", "Game/Utility/copy"}));
  EXPECT_EQ(mc.material(), w.Skin(2)->sharedMaterial()) << "the last non-face part's material";
  // Each temporary target the bake took has been given back; one kept for each combined model
  // would pile up.
  EXPECT_EQ(engine::RenderTexture::temporaryInUseCount(), 0);
}

TEST(ModelCombine, ApplyPutsTheSkinOnTheSkeletonAndReusesItTheSecondTime) {
  CombineWorld w;
  w.ThreeParts();
  ModelCombine mc;
  w.Init(mc, {1});
  CombineWorld::Finish(mc);
  GameObject* body = MakeSkeleton();
  GameObject* skin_go = mc.Apply(body, "b_Root");
  ASSERT_TRUE(skin_go);
  EXPECT_EQ(skin_go->transform()->parent(), body->transform());
  auto* skin = skin_go->GetComponent<SkinnedMeshRenderer>();
  // Apply hands over the combiner's own mesh and makes no copy, which is why the check after
  // Release matters.
  EXPECT_EQ(skin->sharedMesh(), mc.mesh());
  const std::vector<std::string> bone_names = {"b_Root", "b_Spine", "b_Arm", "b_Leg"};
  // Bone i of the skin must be the one that slot i of the merged weights means, so the order is
  // compared and not just the set.
  ASSERT_EQ(skin->bones().size(), bone_names.size());
  for (size_t s = 0; s < bone_names.size(); ++s) EXPECT_EQ(skin->bones()[s]->name(), bone_names[s]);
  EXPECT_EQ(skin->rootBone()->name(), "b_Spine");
  // The baked texture fits this model alone. Setting it on the material shared with part 3 would
  // change every other user of that material.
  Material* own = skin->sharedMaterial().get();
  EXPECT_NE(own, mc.material().get()) << "the baked texture goes to the renderer's own copy";
  EXPECT_EQ(own->mainTexture(), mc.texture());
  EXPECT_TRUE(own->IsKeywordEnabled("GAME_UNIT_COMBINE_TEX"));
  EXPECT_EQ(mc.Apply(body, "b_Root"), skin_go);
  // A second skin would make three children and draw the model twice.
  EXPECT_EQ(body->transform()->childCount(), 2) << "b_Root and one skin";
  // Drops the combiner's hold on the mesh. The renderer shares ownership, so the skin stays
  // complete, but there is nothing left to apply again.
  mc.Release();
  EXPECT_FALSE(mc.mesh());
  EXPECT_EQ(skin->sharedMesh()->vertexCount(), 9) << "the applied renderer keeps its mesh";
  EXPECT_THROW(mc.Apply(body, "b_Root"), std::runtime_error);
}

TEST(ModelCombine, ApplyRefusesWhatCannotHoldTheSkin) {
  CombineWorld w;
  w.ThreeParts();
  ModelCombine early;
  w.Init(early, {1});
  // Init alone builds no mesh; that happens in Update.
  EXPECT_THROW(early.Apply(MakeSkeleton(), "b_Root"), std::runtime_error) << "before the skin step";
  ModelCombine mc;
  w.Init(mc, {1});
  CombineWorld::Finish(mc);
  GameObject* body = MakeSkeleton();
  EXPECT_THROW(mc.Apply(body, "b_Nothing"), std::runtime_error);
  EXPECT_THROW(mc.Apply(body, ""), std::runtime_error) << "the root is the base itself, which has no parent";
  // Must come after the other refusals, because the stray child stays on body. Apply looks for a
  // child named skin to reuse, and this one has no renderer to fill.
  GameObject::Create("skin", body->transform());
  EXPECT_THROW(mc.Apply(body, "b_Root"), std::runtime_error) << "a skin child without a renderer";
}

TEST(ModelCombine, StepFailuresReachTheCallerAndLeaveTheJobWhereItFailed) {
  CombineWorld w;
  w.ThreeParts();
  // The job is given no materials of its own, so it falls back on the renderer's, which is now
  // missing. Only the texture step needs it.
  w.Skin(0)->SetSharedMaterial(nullptr);
  ModelCombine mc;
  w.Init(mc, {1});
  bool done = false;
  EXPECT_THROW(mc.Update(10, done), std::runtime_error);
  EXPECT_EQ(mc.state(), 1) << "the skin step ran, the texture step failed";
  // The retry starts at the failed step, not from the beginning, and fails there again without
  // moving the state.
  EXPECT_THROW(mc.Update(10, done), std::runtime_error);
  EXPECT_EQ(mc.state(), 1);
  ModelCombine short_uv;
  std::vector<std::shared_ptr<Material>> mats(3);
  // One source rectangle for three parts. Init accepts the short list; the skin step is the first
  // to need the second entry, so the error comes from Update with the state still 0.
  short_uv.Init(w.parts, w.names, {w.uv_from[0]}, w.uv_to, mats, {});
  EXPECT_THROW(short_uv.Update(10, done), std::runtime_error);
  EXPECT_EQ(short_uv.state(), 0);
}

// The scripts' side: New with its tables, the nil material, the face numbers, and its errors.
struct ScriptWorld : CombineWorld {
  // A member of the derived struct, so the Lua state is closed before the base's frame loop is
  // destroyed.
  engine::lua::LuaState state;
  ScriptWorld() {
    lua_api::RegisterEngine(state);
    RegisterUnitsApi(state);
    ThreeParts();
    for (size_t i = 0; i < parts.size(); ++i) {
      engine::lua::PushValue(state, parts[i]);
      // The globals p1, p2 and p3 match the part names, while the C++ list counts from 0.
      lua_setglobal(state, ("p" + std::to_string(i + 1)).c_str());
    }
    engine::lua::PushValue(state, MakeSkeleton());
    lua_setglobal(state, "body");
    auto green = std::make_shared<Material>(engine::Shader::Create("Test/UnitPart"));
    green->SetMainTexture(Solid(Color(0, 1, 0, 1)));
    engine::lua::PushValue(state, green.get());
    lua_setglobal(state, "green");
    // The script side was given a bare pointer and the local shared_ptr ends with this
    // constructor, so the member has to keep the material alive.
    keep = green;
    // Leaves the four argument tables as globals for the scripts of the tests; to holds the same
    // three quarters as ThreeParts.
    lua_test::Eval(state, R"(
      objs = {p1, p2, p3}
      names = {"mesh", "mesh", "mesh"}
      from = {Vector4(0, 0, 1, 1), Vector4(0, 0, 1, 1), Vector4(0, 0, 1, 1)}
      to = {Vector4(0, 0, 0.5, 0.5), Vector4(0.5, 0, 0.5, 0.5), Vector4(0, 0.5, 0.5, 0.5)})");
  }
  std::shared_ptr<Material> keep;
};

TEST(ModelCombine, ScriptsCombineThroughNewUpdateApplyAndRelease) {
  // The script passes a budget of 0, so it needs three calls, one for each step; its limit of
  // calls stops a job that never finishes. Face number 1 means the first part here, so parts 2 and
  // 3 are merged: 3 + 6 = 9 vertices. The second Release must do no harm, and a combiner without a
  // job reports false.
  ScriptWorld w;
  // Key 2 of the material table is nil: part 2 bakes its renderer's own material (green); part 3 gets
  // the table's green in place of its blue. Part 1 is the face.
  EXPECT_EQ(lua_test::Eval(w.state, R"(
    local mc = ModelCombine.New(objs, names, from, to, {[3] = green, [4] = green}, {1})
    local calls, left, finished = 0, 0, false
    repeat
      left, finished = mc:Update(0)
      calls = calls + 1
    until finished or calls > 5
    local skin = mc:Apply(body, "b_Root")
    mc:Release()
    mc:Release()
    local empty = ModelCombine()
    local l2, f2 = empty:Update(1)
    return string.format("%d %s %s %s %s", calls, tostring(left <= 0), skin.name, tostring(f2),
                         skin:GetComponent("SkinnedMeshRenderer").sharedMesh.vertexCount))"),
            "3 true skin false 9");
  GameObject* applied = engine::GameObject::Find("Body")->transform()->Find("skin")->gameObject();
  // mainTexture gives the base texture type; the cast is needed to read pixels, and it yields null
  // if the atlas is of another kind.
  auto tex = std::dynamic_pointer_cast<engine::Texture2D>(
      applied->GetComponent<SkinnedMeshRenderer>()->sharedMaterial()->mainTexture());
  ASSERT_TRUE(tex);
  // The lower right quarter, which stays clear in the C++ bake test, where part 2 is the face.
  EXPECT_EQ(tex->GetPixel(100, 10), Color(0, 1, 0, 1)) << "part 2's own material";
  EXPECT_EQ(tex->GetPixel(10, 100), Color(0, 1, 0, 1)) << "part 3's material from the table";
  EXPECT_EQ(tex->GetPixel(10, 10), Color(0, 0, 0, 0)) << "the face part is not baked";
}

TEST(ModelCombine, NewFailsWithTheSetUpTextsAsScriptErrors) {
  struct Case {
    const char* call;
    const char* message;
  };
  // The number after "parts" counts from 0: leaving out p2 is reported as parts 1, and a missing
  // third name as parts 2. In "part2" the digit belongs to the object's name. The last row passes
  // five arguments instead of six, so it fails in choosing the overload, before any set-up check.
  const Case cases[] = {
      {"ModelCombine.New({p1, nil, p3}, names, from, to, {}, {})", "parts 1 obj is nil"},
      {"ModelCombine.New(objs, {\"mesh\", \"mesh\"}, from, to, {}, {})", "parts 2 name is nil"},
      {"ModelCombine.New(objs, {\"mesh\", \"hat\", \"mesh\"}, from, to, {}, {})",
       "can't find skin hat in part2"},
      {"ModelCombine.New(objs, {\"mesh\", \"bones\", \"mesh\"}, from, to, {}, {})", "no skin in bones part2"},
      {"ModelCombine.New(objs, names, {Vector4(0, 0, 1, 1), Vector4(0, 0, 0, 1)}, to, {}, {})",
       "parts 1 uv_from has zero width or height"},
      {"ModelCombine.New(objs, names, from, to, nil, {})", "the material table is missing"},
      {"ModelCombine.New(nil, names, from, to, {}, {})", "the part list is missing"},
      {"ModelCombine.New(objs, names, from, to, {})", "No matched override function to call"},
  };
  // One world serves every row, as each call is meant to fail before it creates a job.
  ScriptWorld w;
  for (const Case& c : cases) {
    const std::string got = lua_test::Eval(w.state, std::string("return ") + c.call);
    // Eval returns a script error as text that begins with "error: "; rfind from position 0 checks
    // just that beginning. The message is then searched for anywhere, so text around it does not
    // matter.
    EXPECT_EQ(got.rfind("error: ", 0), 0u) << c.call << " gave " << got;
    EXPECT_NE(got.find(c.message), std::string::npos) << c.call << " gave " << got;
  }
}

TEST(ModelCombine, BakesWithTheShadersOfTheBundlesFoundByTheirDeclaredNames) {
  // No CombineWorld here: it creates shaders under the same two names, and the bake could then
  // pass without using the ones from the bundles.
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::testing::ScratchDir dir;
  ASSERT_EQ(unit_data::Build(dir.path()), "");
  auto utility = unit_data::Load(dir.path(), "shader.utility.abd");
  auto unit = unit_data::Load(dir.path(), "shader.unit.abd");
  ASSERT_TRUE(utility && unit);
  auto copy = utility->LoadAsset<engine::Shader>("Copy");
  auto combine = unit->LoadAsset<engine::Shader>("CombineUnitTex");
  ASSERT_TRUE(copy && combine);
  // The asset is called Copy in its bundle but is found by the name declared in the shader itself,
  // the one the combiner relies on.
  EXPECT_EQ(engine::Shader::Find("Game/Utility/copy"), copy);
  GameObject* part = MakePart("part", {{"b_Root"}, 3, Color(0, 1, 1, 1)});
  GameObject* keyed = MakePart("keyed", {{"b_Root"}, 3, Color(1, 1, 0, 1), true});
  ModelCombine mc;
  // The two parts take the left and right halves at full height, so x = 64 divides them. Null
  // materials again mean the renderers' own, and no part is a face.
  mc.Init({part, keyed}, {"mesh", "mesh"}, {Vector4(0, 0, 1, 1), Vector4(0, 0, 1, 1)},
          {Vector4(0, 0, 0.5f, 1), Vector4(0.5f, 0, 0.5f, 1)}, {nullptr, nullptr}, {});
  bool done = false;
  for (int i = 0; i < 3 && !done; ++i) mc.Update(10, done);
  ASSERT_TRUE(done);
  EXPECT_EQ(mc.texture()->GetPixel(20, 64), Color(0, 1, 1, 1)) << "drawn by the combine shader";
  // The parts differ in the keyword as well as the colour, so the two probes cover both shaders: x
  // = 20 lies in the unkeyed half, x = 100 in the keyed one.
  EXPECT_EQ(mc.texture()->GetPixel(100, 64), Color(1, 1, 0, 1)) << "drawn by the copy shader";
}

}  // namespace
