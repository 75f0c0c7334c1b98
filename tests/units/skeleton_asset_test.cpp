// The skeleton sliders on a skeleton made here: a slider's pose by hand, the head that only scales, the
// default value, two sliders on one bone, the clamp; re-binding a skin to another skeleton by name;
// and the scripts' SkeletonAsset with its two lists.
#include "units/skeleton_asset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/renderer.h"
#include "lua_api/lua_api.h"
#include "lua_api/units_api.h"
#include "tests/engine/content/content_test_support.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/units/unit_data_support.h"
#include "units/skin_util.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using namespace GameUnit::Skeleton;

// An absolute tolerance, because the expected values come out of interpolation and products such
// as 1 + 0.5 * 0.2, which floats don't hit exactly.
void ExpectNear(const Vector3& got, const Vector3& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// The defaults are the neutral turn and scale, so a pose given only a position changes nothing
// else when it is used as a minimum or maximum change.
BoneTransform Pose(Vector3 pos, Quaternion rot = Quaternion::identity, Vector3 scale = Vector3(1, 1, 1)) {
  BoneTransform t;
  t.pos = pos;
  t.rot = rot;
  t.scale = scale;
  return t;
}

// A slider moving `bone` from base (0, 1, 0) by up to (0, 0.2, 0).
BoneBlendSet Height(const std::string& bone, float default_value = 0.25f) {
  // The base is a full local pose, while the minimum and maximum are changes on top of it. A value
  // v therefore puts the bone at y = 1 + 0.2 * v, for example 1.05 for 0.25.
  BoneBlend b;
  b.bone_name = bone;
  b.base_trans = Pose(Vector3(0, 1, 0));
  b.min_trans = Pose(Vector3(0, 0, 0));
  b.max_trans = Pose(Vector3(0, 0.2f, 0));
  BoneBlendSet s;
  // The key that Set and Setting look the slider up by; a second slider in the same asset needs
  // another name.
  s.name = "height";
  s.default_value = default_value;
  s.blends = {b};
  return s;
}

// The hierarchy is root, spine, head. Declaration order matters: the loop comes before the
// objects, and each bone is created under the one declared above it.
struct SkeletonWorld {
  engine::FrameLoop loop;
  GameObject* root = GameObject::Create("b_Root");
  Transform* spine = GameObject::Create("b_Spine", root->transform())->transform();
  Transform* head = GameObject::Create("b_Head", spine)->transform();
  std::shared_ptr<SkeletonAsset> asset = std::make_shared<SkeletonAsset>();
  SkeletonPlayer player;

  // The head gets a place and a turn of its own, so a slider that wrongly overwrote them would
  // show.
  SkeletonWorld() {
    head->SetLocalPosition(Vector3(0, 0.5f, 0));
    head->SetLocalRotation(Quaternion::Euler(0, 30, 0));
  }
  // Kept out of the constructor because the player builds its poses from the asset: a test fills
  // blend_sets first and calls this afterwards.
  void Init() { player.Init(asset, root->transform()); }
};

TEST(SkeletonPlayer, ASliderMovesItsBoneBetweenTheMinimumAndMaximumChange) {
  SkeletonWorld w;
  w.asset->blend_sets = {Height("b_Spine")};
  w.Init();
  // The last argument writes the bones at once; with false the value is only stored until
  // UpdateTransform or a later Set that writes.
  w.player.Set("height", 0.5f, true);
  ExpectNear(w.spine->localPosition(), Vector3(0, 1.1f, 0), "base + half of 0.2");
  // The dot product of two unit quaternions is 1 when they are the same rotation, so this stands
  // for "no turn".
  EXPECT_TRUE(Quaternion::Dot(w.spine->localRotation(), Quaternion::identity) > 0.99999f);
  ExpectNear(w.spine->localScale(), Vector3(1, 1, 1), "scale");
  w.player.Set("height", 1.5f, true);
  ExpectNear(w.spine->localPosition(), Vector3(0, 1.2f, 0), "1.5 acts as 1");
}

TEST(SkeletonPlayer, TheHeadTakesOnlyTheScale) {
  SkeletonWorld w;
  BoneBlendSet s = Height("b_Head");
  // The slider still carries a base position of (0, 1, 0) and a move of 0.2, which the checks
  // below show are ignored for b_Head.
  s.blends[0].max_trans.scale = Vector3(2, 2, 2);
  w.asset->blend_sets = {s};
  w.Init();
  w.player.Set("height", 0.5f, true);
  ExpectNear(w.head->localPosition(), Vector3(0, 0.5f, 0), "the head keeps its place");
  // The absolute value is needed because q and -q are the same rotation and give a dot product of
  // -1.
  EXPECT_GT(std::abs(Quaternion::Dot(w.head->localRotation(), Quaternion::Euler(0, 30, 0))), 0.99999f)
      << "and its turn";
  ExpectNear(w.head->localScale(), Vector3(1.5f, 1.5f, 1.5f), "lerp(1, 2, 0.5)");
}

TEST(SkeletonPlayer, ANegativeValueStoresTheDefaultAndNothingMovesBeforeTheWrite) {
  SkeletonWorld w;
  w.asset->blend_sets = {Height("b_Spine", 0.25f)};
  w.Init();
  w.player.Set("height", -1, false);
  // Setting returns a pointer that can be null, so this stops the test before the next line reads
  // through it.
  ASSERT_NE(w.player.Setting("height"), nullptr);
  EXPECT_FLOAT_EQ(*w.player.Setting("height"), 0.25f);
  ExpectNear(w.spine->localPosition(), Vector3(0, 0, 0), "not written yet");
  w.player.UpdateTransform();
  // The stored default gives 1 + 0.25 * 0.2 = 1.05.
  ExpectNear(w.spine->localPosition(), Vector3(0, 1.05f, 0), "after the write");
  w.player.Set("no such slider", 3, true);  // stored, no effect
  // A negative value asks for the slider's default, and an unknown slider has none to look up, so
  // this throws where the positive value above did not.
  EXPECT_THROW(w.player.Set("no such slider", -1, false), std::runtime_error);
}

TEST(SkeletonPlayer, TwoSlidersOnOneBoneAddPositionsMultiplyScalesAndTurnInOrder) {
  SkeletonWorld w;
  BoneBlendSet a = Height("b_Spine");
  a.blends[0].max_trans.scale = Vector3(3, 1, 1);
  a.blends[0].max_trans.rot = Quaternion::Euler(0, 0, 90);
  BoneBlendSet b = Height("b_Spine");
  b.name = "width";
  b.blends[0].base_trans = Pose(Vector3(9, 9, 9));  // the first blend's base is the pose's base
  b.blends[0].max_trans.pos = Vector3(1, 0, 0);
  b.blends[0].max_trans.scale = Vector3(1, 5, 1);
  b.blends[0].max_trans.rot = Quaternion::Euler(90, 0, 0);
  w.asset->blend_sets = {a, b};
  w.Init();
  // Stored without writing, so that the next call writes both sliders' combined pose in one go.
  w.player.Set("height", 1, false);
  w.player.Set("width", 0.5f, true);
  ExpectNear(w.spine->localPosition(), Vector3(0.5f, 1.2f, 0), "(0, 1, 0) + (0, 0.2, 0) + (0.5, 0, 0)");
  // At 0.5 the second slider's y scale is lerp(1, 5, 0.5) = 3, which multiplies the first slider's
  // x scale of 3.
  ExpectNear(w.spine->localScale(), Vector3(3, 3, 1), "(3, 1, 1) * (1, 3, 1)");
  // Half of the 90 degree turn about x is 45, applied on the right of the first slider's turn. The
  // order of the sliders in blend_sets matters, since rotations don't commute.
  const Quaternion want = Quaternion::Euler(0, 0, 90) * Quaternion::Euler(45, 0, 0);
  EXPECT_GT(std::abs(Quaternion::Dot(w.spine->localRotation(), want)), 0.99999f);
  // The poses are rebuilt from the asset only after OnSkeletonChanged.
  w.asset->blend_sets.pop_back();
  // The stored values survive the rebuild: "height" is still 1 and gives y = 1.2, while the value
  // kept for "width" no longer has a blend to act on.
  w.player.OnSkeletonChanged();
  w.player.UpdateTransform();
  ExpectNear(w.spine->localPosition(), Vector3(0, 1.2f, 0), "width is gone");
}

TEST(SkinUtil, RebindsASkinToAnotherSkeletonByBoneName) {
  engine::FrameLoop loop;
  GameObject* a = GameObject::Create("b_Root");
  GameObject* a_spine = GameObject::Create("b_Spine", a->transform());
  GameObject* b = GameObject::Create("b_Root");
  GameObject* b_spine = GameObject::Create("b_Spine", b->transform());
  GameObject* b_spine2 = GameObject::Create("b_Spine", b->transform());
  GameObject* arm = GameObject::Create("b_Arm", a->transform());
  auto* skin = GameObject::Create("skin")->AddComponent<engine::SkinnedMeshRenderer>();
  skin->SetBones({a->transform(), a_spine->transform(), arm->transform()});
  skin->SetRootBone(a->transform());
  // The map covers the given transform and everything below it, keyed by name alone, so bones with
  // the same name in different branches can't be told apart.
  const auto map = SkinUtil::GetBoneMap(b->transform());
  EXPECT_EQ(map.at("b_Spine"), b_spine2->transform()) << "the last of a repeated name wins";
  (void)b_spine;
  SkinUtil::ConnectToNewSkeleton(skin, map);
  // The list keeps its length and order because the mesh's bone weights index into it; a bone that
  // isn't found becomes a null slot instead of being removed.
  ASSERT_EQ(skin->bones().size(), 3u);
  EXPECT_EQ(skin->bones()[0].Get(), b->transform());
  EXPECT_EQ(skin->bones()[1].Get(), b_spine2->transform());
  EXPECT_EQ(skin->bones()[2].Get(), nullptr) << "the new skeleton has no arm";
  EXPECT_EQ(skin->rootBone(), b->transform());
  // This map starts at a spine and so has no b_Root. A missing root bone is an error, unlike a
  // missing entry in the bone list.
  EXPECT_THROW(SkinUtil::ConnectToNewSkeleton(skin, SkinUtil::GetBoneMap(b_spine->transform())),
               std::runtime_error);
}

TEST(SkinUtil, MergingFillsWhatAPartLacksAndRefusesABoneIndexPastItsBones) {
  engine::FrameLoop loop;
  // Makes one skin with its bones as children in the order given and one identity bind pose per
  // bone, so bone index i means bone_names[i].
  auto part = [](std::vector<std::string> bone_names, std::vector<Vector3> vertices) {
    GameObject* go = GameObject::Create("part");
    std::vector<engine::Ref<Transform>> bones;
    for (const auto& n : bone_names) bones.emplace_back(GameObject::Create(n, go->transform())->transform());
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->SetVertices(std::move(vertices));
    mesh->SetBindposes(std::vector<engine::Matrix4x4>(bone_names.size(), engine::Matrix4x4::identity));
    auto* skin = go->AddComponent<engine::SkinnedMeshRenderer>();
    skin->SetSharedMesh(mesh);
    skin->SetBones(bones);
    return skin;
  };
  auto* a = part({"b_Root", "b_Arm"}, {{0, 0, 0}, {1, 0, 0}});
  engine::BoneWeight on_arm;
  on_arm.boneIndex0 = 1;
  on_arm.weight0 = 1;
  a->sharedMesh()->SetBoneWeights({on_arm, on_arm});
  a->sharedMesh()->SetUVs({{0, 0}, {1, 1}});
  // No weights, no texture coordinates.
  auto* b = part({"b_Leg", "b_Arm"}, {{5, 0, 0}});
  // The two pairs are the scale and the offset of the part's texture rectangle: the first part's
  // (1, 1) becomes (1 * 0.5 + 0.5, 1 * 0.5 + 0) = (1, 0.5).
  const SkinUtil::SkinPart pa{a, {0.5f, 0.5f}, {0.5f, 0}}, pb{b, {1, 1}, {0.25f, 0.75f}};

  const auto merged = SkinUtil::MergeSkins({pa, pb});
  // Slots are listed by first appearance and shared by name, so the second part's b_Arm reuses
  // slot 1 and only b_Leg adds a new one.
  EXPECT_EQ(merged.slot_names, (std::vector<std::string>{"b_Root", "b_Arm", "b_Leg"}));
  const auto& mesh = *merged.mesh;
  ASSERT_EQ(mesh.vertexCount(), 3);
  ASSERT_EQ(mesh.boneWeights().size(), 3u);
  EXPECT_EQ(mesh.boneWeights()[1].boneIndex0, 1);
  EXPECT_EQ(mesh.boneWeights()[2], engine::BoneWeight()) << "the part has no weights";
  ASSERT_EQ(mesh.uv().size(), 3u);
  EXPECT_EQ(mesh.uv()[1], engine::Vector2(1, 0.5f));
  EXPECT_EQ(mesh.uv()[2], engine::Vector2(0.25f, 0.75f)) << "(0, 0) mapped into its rectangle";
  EXPECT_EQ(mesh.bounds().max(), Vector3(5, 0, 0));
  // The merged mesh is marked as not readable, although the checks here still read its arrays.
  EXPECT_FALSE(mesh.isReadable());

  // With no part supplying weights or texture coordinates, the merged mesh still gets one entry of
  // each per vertex.
  const auto alone = SkinUtil::MergeSkins({pb});
  ASSERT_EQ(alone.mesh->uv().size(), 1u);
  EXPECT_EQ(alone.mesh->uv()[0], engine::Vector2(0.25f, 0.75f));
  ASSERT_EQ(alone.mesh->boneWeights().size(), 1u);

  engine::BoneWeight past;
  // A part with two bones allows indices 0 and 1. The index is refused although no weight was set
  // for it.
  past.boneIndex3 = 2;
  b->sharedMesh()->SetBoneWeights({past});
  try {
    SkinUtil::MergeSkins({pa, pb});
    ADD_FAILURE() << "bone 2 of a part with two bones merged";
  } catch (const std::runtime_error& e) {
    // Parts are numbered from 0 in the order passed, so "skin 1" is the second one.
    EXPECT_STREQ(e.what(), "skin 1 weighs bone 2 of 2");
  }
}

TEST(SkeletonAsset, ScriptsCreateOneAndReplaceItsLists) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterUnitsApi(state);
  // The script changes max_trans through a local and assigns it back, then replaces whole lists.
  // Placing `shown` twice gives a list of two, and its display_time was never set, so the 1
  // printed for it is the default.
  EXPECT_EQ(lua_test::Eval(state, R"(
    local skel = GameUnit.Skeleton.SkeletonAsset()
    local before = #skel.blend_sets + #skel.display_part_sets
    local blend = GameUnit.Skeleton.BoneBlend()
    blend.bone_name = "b_Spine"
    local t = blend.max_trans
    t.pos = Vector3(0, 0.2, 0)
    blend.max_trans = t
    local set = GameUnit.Skeleton.BoneBlendSet()
    set.name = "height"
    set.default_value = 0.5
    set.blends = {blend}
    skel.blend_sets = {set}
    local shown = GameUnit.Skeleton.DisplayPartSet()
    shown.name = "hat"
    skel.display_part_sets = {shown, shown}
    local got = skel.blend_sets[1]
    local face = GameUnit.Face.FaceAsset()
    return string.format("%d %s %g %s %.1f %d %g %s", before, got.name, got.default_value, got.blends[1].bone_name,
                         got.blends[1].max_trans.pos.y, #skel.display_part_sets, skel.display_part_sets[2].display_time,
                         tostring(face ~= nil)))"),
            "0 height 0.5 b_Spine 0.2 2 1 true");
}

TEST(SkeletonAsset, LoadsFromItsSourceFormThroughABundleAndDrivesThePlayer) {
  SkeletonWorld w;
  registration::RegisterAllTypes();
  engine::testing::ScratchDir dir;
  // Build returns the tool's output on failure, so comparing with an empty string prints the
  // reason when it fails.
  ASSERT_EQ(unit_data::Build(dir.path()), "");
  auto bundle = unit_data::Load(dir.path(), "unit.data.abd");
  ASSERT_TRUE(bundle);
  auto asset = bundle->LoadAsset<SkeletonAsset>("Skeleton");
  ASSERT_TRUE(asset);
  // The sizes are asserted before indexing, so an empty list ends the test instead of reading past
  // its end.
  ASSERT_EQ(asset->display_part_sets.size(), 1u);
  EXPECT_FLOAT_EQ(asset->display_part_sets[0].display_time, 2);
  ASSERT_EQ(asset->blend_sets.size(), 1u);
  EXPECT_FLOAT_EQ(asset->blend_sets[0].default_value, 0.5f);
  w.player.Init(asset, w.root->transform());
  // -1 picks up the default read from the bundle, which ties the loaded data to the movement: 1 +
  // 0.5 * 0.2 = 1.1.
  w.player.Set("height", -1, true);
  ExpectNear(w.spine->localPosition(), Vector3(0, 1.1f, 0), "the default 0.5 of 0.2 over the base");
}

}  // namespace
