// The part-skin combiner on units made here: blocks shared by material path, the face block drawn by
// the face player, unmatched bones, the quality limit, the order of calls, and many combine-and-destroy
// cycles that must never fill the atlas.
#include "units/combine_comp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/render/graphics.h"
#include "engine/render/render_settings.h"
#include "engine/render/shader.h"
#include "tests/engine/content/content_test_support.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;
using GameUnit::CombineComp;
using GameUnit::Face::FaceAnim;
using GameUnit::Face::FaceAsset;
using GameUnit::Face::FaceConfig;
using GameUnit::Face::FacePlayer;

// Writes the colour as four bytes per pixel in the order red, green, blue, alpha. The condition on
// i + 3 keeps the writes inside the buffer even if its size were not a multiple of four.
std::shared_ptr<engine::Texture2D> Solid(int side, const Color& c) {
  auto t = std::make_shared<engine::Texture2D>(side, side);
  const engine::Color32 b(c);
  auto& raw = t->mutableRawData();
  for (size_t i = 0; i + 3 < raw.size(); i += 4) {
    raw[i] = b.r;
    raw[i + 1] = b.g;
    raw[i + 2] = b.b;
    raw[i + 3] = b.a;
  }
  return t;
}

// A part's renderer on a chain of its own bones, one vertex per bone, uv (1, 1) on the last vertex.
engine::SkinnedMeshRenderer* MakeSkin(const std::vector<std::string>& bones, int tex_side, const Color& c) {
  GameObject* part = GameObject::Create("part");
  std::vector<engine::Ref<engine::Transform>> refs;
  engine::Transform* parent = part->transform();
  // Each bone becomes the child of the one before it, so the list describes a single chain below
  // the part.
  for (const auto& b : bones) {
    parent = GameObject::Create(b, parent)->transform();
    refs.emplace_back(parent);
  }
  GameObject* go = GameObject::Create("mesh", part->transform());
  auto mesh = std::make_shared<engine::Mesh>();
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  std::vector<engine::BoneWeight> w;
  // Vertex j sits at x = j and follows bone j alone with full weight, which lets a test tell from
  // an index which bone or vertex it is looking at.
  for (size_t j = 0; j < bones.size(); ++j) {
    v.emplace_back(float(j), 0, 0);
    uv.emplace_back(j + 1 == bones.size() ? Vector2(1, 1) : Vector2(0, 0));
    engine::BoneWeight bw;
    bw.boneIndex0 = int(j);
    bw.weight0 = 1;
    w.push_back(bw);
  }
  mesh->SetVertices(v);
  mesh->SetUVs(uv);
  mesh->SetBoneWeights(w);
  // One matrix per bone, as the mesh needs; identity is enough because no test looks at deformed
  // positions.
  mesh->SetBindposes(std::vector<engine::Matrix4x4>(bones.size(), engine::Matrix4x4::identity));
  auto* skin = go->AddComponent<engine::SkinnedMeshRenderer>();
  skin->SetSharedMesh(mesh);
  skin->SetBones(refs);
  // Needs at least one bone name, since front() of an empty list is undefined.
  skin->SetRootBone(refs.front().Get());
  // Every skin gets a material object of its own, so when two units share a block it is because of
  // the path and not the object.
  auto mat = std::make_shared<engine::Material>(engine::Shader::Create("Test/Part"));
  mat->SetMainTexture(Solid(tex_side, c));
  skin->SetSharedMaterial(mat);
  return skin;
}

// The unit: Unit/b_Root/b_Center/{b_Spine, b_Head}.
GameObject* MakeUnit() {
  // Parts are fitted to this skeleton by bone name. It has no b_Arm, which the test of unmatched
  // bones uses.
  GameObject* unit = GameObject::Create("Unit");
  GameObject* root = GameObject::Create("b_Root", unit->transform());
  GameObject* center = GameObject::Create("b_Center", root->transform());
  GameObject::Create("b_Spine", center->transform());
  GameObject::Create("b_Head", center->transform());
  return unit;
}

// Holds what a combine needs: the frame loop, the log, both shaders and a face player with an idle
// face. The atlas manager is shared across the process, so it is removed both before and after
// each test.
struct CombineWorld {
  engine::FrameLoop loop;
  engine::testing::LogCapture logs;
  std::shared_ptr<engine::Shader> face_shader = engine::Shader::Create("Game/Unit/NewFace");
  std::shared_ptr<engine::Shader> unit_shader = engine::Shader::Create("Game/Unit/GameUnit");
  std::shared_ptr<FaceAsset> face = std::make_shared<FaceAsset>();
  FacePlayer face_player;

  explicit CombineWorld(int limit = 0) {
    registration::RegisterAllTypes();
    // Set before the atlas is first asked for, because its size follows this limit: 1024 at 0 and
    // 256 at 2.
    engine::QualitySettings::SetMasterTextureLimit(limit);
    // The manager may not exist yet, so its presence is checked before removal.
    if (RTBlockMgr::GetMgr(RTBlockMgr::MgrType::GameUnit))
      RTBlockMgr::RemoveMgr(RTBlockMgr::MgrType::GameUnit);
    // A face with no parts of its own: only its base picture is drawn, by the idle frame.
    auto idle = std::make_shared<FaceAnim>();
    idle->name = "idle";
    idle->frames.emplace_back();
    face->anims.push_back(idle);
    face_player.SetFaceAsset(face);
  }
  ~CombineWorld() {
    // The limit is global as well, so it goes back to 0 and later tests start from full size.
    engine::QualitySettings::SetMasterTextureLimit(0);
    if (RTBlockMgr::GetMgr(RTBlockMgr::MgrType::GameUnit))
      RTBlockMgr::RemoveMgr(RTBlockMgr::MgrType::GameUnit);
  }
  // A texture of 512 gives a block of 512 / 8 = 64 pixels at full quality. The two bones are also
  // two vertices, so in a combined mesh the next part starts at vertex 2.
  static CombineComp::Part Body(const Color& c = Color(1, 0, 0, 1)) {
    CombineComp::Part p;
    p.type = "body";
    p.skin = MakeSkin({"b_Center", "b_Spine"}, 512, c);
    p.mat_path = "Units/Body";
    return p;
  }
  static CombineComp::Part Head() {
    CombineComp::Part p;
    p.type = "head";
    p.skin = MakeSkin({"b_Head"}, 512, Color(0, 1, 0, 1));
    p.mat_path = "Units/Head";
    // Only the left half of the head's picture is used, which the face test follows into the
    // combined coordinates.
    p.uv_from = Rect(0, 0, 0.5f, 1);
    return p;
  }
  // Counts the draws recorded since the last ClearDraws. Pictures are drawn into the atlas with
  // the face shader, so the body's drawing is counted here too.
  static size_t FaceDraws() {
    size_t n = 0;
    for (const auto& d : engine::Graphics::draws())
      if (d.shader == "Game/Unit/NewFace") ++n;
    return n;
  }
};

// The first unit draws the body into the atlas and the second finds the block by its path. The
// block counts its users, so it stays valid for one unit when the other goes.
TEST(CombineComp, TwoUnitsWithOneBodyMaterialShareItsBlock) {
  CombineWorld w;
  CombineComp a, b;
  // The call does more than answer: it also takes a reference on the block for this combiner,
  // which the count of 2 further down shows.
  EXPECT_EQ(a.CheckMaterialExist({"Units/Body"}), std::vector<bool>{false});
  std::vector<CombineComp::Part> parts_a = {CombineWorld::Body()};
  engine::Graphics::ClearDraws();
  GameObject* unit_a = MakeUnit();
  ASSERT_NE(a.Combine(unit_a, parts_a, nullptr), nullptr);
  EXPECT_EQ(CombineWorld::FaceDraws(), 1u) << "the body drawn into its block once";
  // 512 / 8 = 64 pixels of the 1024 atlas.
  EXPECT_FLOAT_EQ(parts_a[0].uv_to.width, 64.0f / 1024);
  const auto atlas = CombineComp::GetRTBlockMgr();
  EXPECT_EQ(atlas->size(), 1024);
  const auto rect = parts_a[0].uv_to;
  // Sampled ten pixels in from the corner, well within the 64-pixel block and away from its
  // border.
  const Color drawn = atlas->rt()->GetPixel(int(rect.x * 1024) + 10, int(rect.y * 1024) + 10);
  EXPECT_EQ(drawn, Color(1, 0, 0, 1));

  EXPECT_EQ(b.CheckMaterialExist({"Units/Body"}), std::vector<bool>{true});
  EXPECT_EQ(atlas->blocks.at("Units/Body").ref_count, 2);
  // This body is blue while the block already holds red. Under the same path the existing picture
  // is used and the new texture is not drawn.
  std::vector<CombineComp::Part> parts_b = {CombineWorld::Body(Color(0, 0, 1, 1))};
  engine::Graphics::ClearDraws();
  GameObject* unit_b = MakeUnit();
  GameObject* skin_b = b.Combine(unit_b, parts_b, nullptr);
  EXPECT_EQ(CombineWorld::FaceDraws(), 0u) << "nothing drawn for a block already there";
  EXPECT_EQ(parts_b[0].uv_to, rect);
  // The last vertex's uv (1, 1) lands on the block's far corner.
  const auto& uv = skin_b->GetComponent<engine::SkinnedMeshRenderer>()->sharedMesh()->uv();
  EXPECT_FLOAT_EQ(uv[1].x, rect.x + rect.width);
  EXPECT_FLOAT_EQ(uv[1].y, rect.y + rect.height);
  auto* renderer = skin_b->GetComponent<engine::SkinnedMeshRenderer>();
  EXPECT_EQ(renderer->sharedMaterial()->mainTexture(), atlas->rt());
  EXPECT_EQ(renderer->sharedMaterial()->GetInt("_Cull"), 0);
  EXPECT_EQ(renderer->rootBone()->name(), "b_Center");
  EXPECT_EQ(renderer->bones()[1]->name(), "b_Spine");
  a.OnDestroy(unit_a);
  b.OnDestroy(unit_b);
  // The last release brings the count to 0, yet the entry stays in the table, so at() still finds
  // it.
  EXPECT_EQ(atlas->blocks.at("Units/Body").ref_count, 0);
  b.OnDestroy(unit_b);
  EXPECT_EQ(atlas->blocks.at("Units/Body").ref_count, 0) << "a second OnDestroy releases nothing";
  // Destruction takes effect in the frame loop, so the child is looked for only after a step.
  w.loop.Step(0.02f);
  EXPECT_EQ(unit_b->transform()->Find("skin"), nullptr) << "the skin child is destroyed";
}

// A face changes independently of the material, so its block is not shared by path alone. It is
// drawn for one player and placed again at each combine.
TEST(CombineComp, TheFacePlayerDrawsTheHeadIntoItsOwnBlockEveryCombine) {
  CombineWorld w;
  CombineComp comp;
  comp.CheckMaterialExist({"Units/Body", "Units/Head"});
  GameObject* unit = MakeUnit();
  std::vector<CombineComp::Part> parts = {CombineWorld::Body(), CombineWorld::Head()};
  comp.Combine(unit, parts, &w.face_player);
  // The player's hash is appended to the path, giving two units with the same head but different
  // players separate blocks.
  const std::string face_block = "Units/Head" + std::to_string(w.face_player.GetHashCode());
  const auto atlas = CombineComp::GetRTBlockMgr();
  ASSERT_EQ(atlas->blocks.count(face_block), 1u);
  const Rect r = parts[1].uv_to;
  EXPECT_EQ(atlas->blocks.at(face_block).rect, r);
  EXPECT_EQ(atlas->rt()->GetPixel(int(r.x * 1024) + 5, int(r.y * 1024) + 5), Color(0, 1, 0, 1))
      << "the head's picture drawn by the face player's base material";
  EXPECT_EQ(w.face_player.base_mat()->GetTextureScale("_MainTex"), Vector2(0.5f, 1)) << "the part's uv_from";
  // The head's vertex uv (1, 1) maps to the part of the block that shows uv_from's corner (0.5, 1).
  const auto& uv = unit->transform()
                       ->Find("skin")
                       ->gameObject()
                       ->GetComponent<engine::SkinnedMeshRenderer>()
                       ->sharedMesh()
                       ->uv();
  // Index 2 is the head's only vertex, after the two of the body. The block shows just the half
  // picture, so the corner lands at 0.5 of its width and at its full height.
  EXPECT_FLOAT_EQ(uv[2].x, r.x + 0.5f * r.width);
  EXPECT_FLOAT_EQ(uv[2].y, r.y + r.height);
  std::vector<CombineComp::Part> again = {CombineWorld::Body(), CombineWorld::Head()};
  comp.Combine(unit, again, &w.face_player);
  EXPECT_NE(again[1].uv_to, r) << "placed anew";
  // Body and face are the only two entries after the second combine; an unreleased old face block
  // would make a third.
  EXPECT_EQ(atlas->blocks.size(), 2u) << "the replaced face block gave its cell back";
}

TEST(CombineComp, ABoneTheSkeletonLacksIsLoggedOnceAndTheSkinStillComes) {
  CombineWorld w;
  CombineComp comp;
  // Even with no paths to look up, this call has to come before Combine, which throws without it.
  comp.CheckMaterialExist({});
  CombineComp::Part arm = CombineWorld::Body();
  arm.skin = MakeSkin({"b_Center", "b_Arm"}, 256, Color(1, 1, 0, 1));
  arm.mat_path = "Units/Arm";
  // A mesh object moved away from its part's origin is reported in the log but does not stop the
  // combine.
  arm.skin->transform()->SetLocalPosition(Vector3(0, 0.2f, 0));
  std::vector<CombineComp::Part> parts = {arm};
  GameObject* skin = comp.Combine(MakeUnit(), parts, nullptr);
  ASSERT_NE(skin, nullptr);
  EXPECT_TRUE(w.logs.Contains("combine skin error: bone(b_Arm) is not matched!")) << w.logs.All();
  EXPECT_FALSE(w.logs.Contains("bone(b_Center)"));
  EXPECT_TRUE(w.logs.Contains("combine skin error: skin(mesh) position is not zero!"));
  // The missing bone keeps an empty slot, so the indexes stored in the vertices still point to the
  // right entries.
  EXPECT_EQ(skin->GetComponent<engine::SkinnedMeshRenderer>()->bones()[1].Get(), nullptr);
}

// Atlas and blocks shrink together: 1024 becomes 1024 >> 2 = 256 and the block 1024 / 32 = 32
// pixels instead of 128. Either way the block covers one eighth of the side.
TEST(CombineComp, TheAtlasAndBlocksFollowTheTextureQuality) {
  CombineWorld w(2);
  CombineComp comp;
  comp.CheckMaterialExist({"Units/Big"});
  CombineComp::Part big = CombineWorld::Body();
  big.skin = MakeSkin({"b_Center"}, 1024, Color(1, 0, 0, 1));
  big.mat_path = "Units/Big";
  std::vector<CombineComp::Part> parts = {big};
  comp.Combine(MakeUnit(), parts, nullptr);
  EXPECT_EQ(CombineComp::GetRTBlockMgr()->size(), 256);
  EXPECT_FLOAT_EQ(parts[0].uv_to.width * 256, 32) << "1024 / (8 << 2)";
}

TEST(CombineComp, RefusesACombineBeforeTheCheckAndAPartWithoutATexture) {
  CombineWorld w;
  CombineComp comp;
  std::vector<CombineComp::Part> parts = {CombineWorld::Body()};
  EXPECT_THROW(comp.Combine(MakeUnit(), parts, nullptr), std::runtime_error);
  // Satisfies the first condition, so that the next exception can only come from the missing
  // texture.
  comp.CheckMaterialExist({});
  parts[0].skin->sharedMaterial()->SetMainTexture(nullptr);
  EXPECT_THROW(comp.Combine(MakeUnit(), parts, nullptr), std::runtime_error);
  // This head does have a texture, which leaves the absent face player as the reason for the
  // exception.
  std::vector<CombineComp::Part> head = {CombineWorld::Head()};
  EXPECT_THROW(comp.Combine(MakeUnit(), head, nullptr), std::runtime_error) << "a head needs a face player";
}

TEST(CombineComp, ABlockTheAtlasCannotPlaceIsTriedAgainLater) {
  CombineWorld w;
  const auto atlas = CombineComp::GetRTBlockMgr();
  // A width of zero is how the manager reports that it found no room, so anything else means the
  // filler was placed.
  ASSERT_FALSE(atlas->NewBlock("filler", 1024).width == 0) << "the whole atlas taken";
  CombineComp comp;
  comp.CheckMaterialExist({"Units/Body"});
  std::vector<CombineComp::Part> parts = {CombineWorld::Body()};
  comp.Combine(MakeUnit(), parts, nullptr);
  // A full atlas does not throw: the part comes back with an empty rectangle.
  EXPECT_EQ(parts[0].uv_to, Rect(0, 0, 0, 0));
  // If the empty rectangle were remembered for this path, the second combine would reuse it and
  // never ask the atlas again.
  EXPECT_EQ(comp.rects()->count("Units/Body"), 0u) << "the empty rectangle is not kept";
  atlas->ReleaseBlock("filler");
  std::vector<CombineComp::Part> again = {CombineWorld::Body()};
  // The same combiner goes on without another check of the paths, and now finds room where the
  // filler was.
  comp.Combine(MakeUnit(), again, nullptr);
  EXPECT_FLOAT_EQ(again[0].uv_to.width, 64.0f / 1024) << "placed once there is room";
}

// The atlas has room for 16 * 16 = 256 blocks of 64 pixels, so losing even one block per cycle
// would fill it long before cycle 1000.
TEST(CombineComp, ManyCombineAndDestroyCyclesNeverFillTheAtlas) {
  CombineWorld w;
  const auto atlas = CombineComp::GetRTBlockMgr();
  // One set of part objects, as a game keeps its part templates; a unit and a combiner per cycle.
  const std::vector<CombineComp::Part> templates = {CombineWorld::Body(), CombineWorld::Head()};
  for (int i = 0; i < 1000; ++i) {
    CombineComp comp;
    comp.CheckMaterialExist({"Units/Body", "Units/Head"});
    GameObject* unit = MakeUnit();
    // Copied each time because Combine writes the resulting rectangle into the parts, while the
    // skins are shared by every cycle.
    std::vector<CombineComp::Part> parts = templates;
    comp.Combine(unit, parts, &w.face_player);
    ASSERT_GT(parts[1].uv_to.width, 0) << "cycle " << i;
    // The blocks are released before the unit is destroyed, while its skin can still be found.
    comp.OnDestroy(unit);
    engine::Object::Destroy(unit);
    // Destroyed objects wait for a step of the loop; running one every fifty cycles clears them in
    // batches.
    if (i % 50 == 0) w.loop.Step(0.02f);
  }
  EXPECT_FALSE(w.logs.Contains("NewBlock error")) << w.logs.All();
  EXPECT_LE(atlas->blocks.size(), 2u);
}

// The corners are clamped to 0..1, not the width: from -1 to 0.5 leaves 0 to 0.5, so the width is
// 0.5 * 0.25 = 0.125. Vertically 0.5 to 1 remains, starting at 0.25 + 0.5 * 0.5 = 0.5 with height
// 0.25.
TEST(CombineComp, RectMultRectMapsTheClampedCornersIntoTheBlock) {
  const Rect r = CombineComp::_RectMultRect(Rect(0.5f, 0.25f, 0.25f, 0.5f), Rect(-1, 0.5f, 1.5f, 2));
  // x: 0 (clamped) .. 0.5 of 0.5..0.75; y: 0.5 .. 1 (2.5 clamped) of 0.25..0.75.
  EXPECT_FLOAT_EQ(r.x, 0.5f);
  EXPECT_FLOAT_EQ(r.width, 0.125f);
  EXPECT_FLOAT_EQ(r.y, 0.5f);
  EXPECT_FLOAT_EQ(r.height, 0.25f);
}

}  // namespace
