// The scripts' scene-object helpers, called from Lua on engine objects as a game calls them.
#include "host/game_object_manual_wrap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture_2d.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"

using engine::Color;
using engine::GameObject;
using engine::Material;
using engine::MeshRenderer;
using engine::Renderer;
using engine::Vector3;
using lua_test::Eval;

namespace {

// Each test gets its own Lua state and frame loop, so globals set by one test, such as `root` or
// `cache`, do not reach the next. What scripts and C++ share within a test is the scene itself.
class GameObjectManualWrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    lua_api::RegisterEngine(state_);
    RegisterHostApi(state_);
  }
  // Passes the object under its static type T, so a MeshRenderer* is pushed as a MeshRenderer. A
  // second call with the same name replaces the global, which the loops over cases rely on for
  // `root`.
  template <class T>
  void Global(const char* name, T* obj) {
    engine::lua::PushValue(state_.handle(), obj);
    lua_setglobal(state_.handle(), name);
  }
  // The template above cannot deduce T* from a shared_ptr, so materials and textures come here and
  // are pushed under the static type engine::Object. The raw pointer is taken while the caller's
  // own shared_ptr still holds the object.
  void Global(const char* name, const std::shared_ptr<engine::Object>& obj) { Global(name, obj.get()); }
  std::string Run(const std::string& code) { return Eval(state_, code); }
  // Searching backwards from position 0 can match only at the very start, so "error:" further
  // inside a script's result does not count as a failure.
  static bool IsError(const std::string& out) { return out.rfind("error:", 0) == 0; }

  // A child with a mesh renderer of `material` (or none).
  MeshRenderer* Part(const std::string& name, engine::Transform* parent, std::shared_ptr<Material> material = nullptr) {
    GameObject* go = GameObject::Create(name, parent);
    auto* r = go->AddComponent<MeshRenderer>();
    // Without a material the renderer is left as AddComponent made it, which is enough for the
    // sorting tests.
    if (material) r->SetSharedMaterial(std::move(material));
    return r;
  }

  engine::FrameLoop loop_;
  engine::lua::LuaState state_;
};

}  // namespace

// The three calls build on each other's results. Compressing from 10 numbers the distinct orders
// by rank, so -3, 5 and 100 become 10, 11 and 12 and the two fives share 11. The offset of -5 then
// applies to those new numbers, not to the first ones, and the last call makes all four equal.
TEST_F(GameObjectManualWrapTest, SortOrdersOverTheWholeHierarchy) {
  GameObject* root = GameObject::Create("Root");
  const int orders[] = {5, 5, 100, -3};
  Renderer* r[4];
  engine::Transform* parent = root->transform();
  for (int i = 0; i < 4; ++i) {
    r[i] = Part("P" + std::to_string(i), parent);
    r[i]->SetSortingOrder(orders[i]);
    parent = r[i]->transform();  // nested, the deepest one inactive: walked all the same
  }
  r[3]->gameObject()->SetActive(false);
  Global("root", root);
  ASSERT_EQ(Run("root:CompressSortOrder(10) return 'ok'"), "ok");
  // Listed in the order of the renderers, not of the ranks: {5, 5, 100, -3} gives {11, 11, 12,
  // 10}.
  const int compressed[] = {11, 11, 12, 10};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i]->sortingOrder(), compressed[i]) << i;
  ASSERT_EQ(Run("root:SetSortOrderOffset(-5) return 'ok'"), "ok");
  const int offset[] = {6, 6, 7, 5};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i]->sortingOrder(), offset[i]) << i;
  ASSERT_EQ(Run("root:SetSortOrder(3) return 'ok'"), "ok");
  for (auto* x : r) EXPECT_EQ(x->sortingOrder(), 3);
  EXPECT_TRUE(IsError(Run("root:SetSortOrder('x')")));
}

// One run of a renumbering. `before` holds the orders of sibling renderers, and `call` is the Lua
// method text that gets prefixed with "root:". An empty `after` cannot be mistaken for a real
// result, since every case has two renderers.
struct SortRangeCase {
  std::vector<int> before;
  std::string call;
  std::vector<int> after;  // empty: refused, every order as before
};

// The renderers hold 16-bit orders: a renumbering that would leave that range is refused as a whole
// rather than clamped, which would merge distinct orders or move only some of them.
TEST_F(GameObjectManualWrapTest, SortOrderRenumberingStaysInTheRendererRangeOrIsRefused) {
  // The limits are tried one step inside and one step outside. Compressing 3 and 9 from 32766 ends
  // exactly at 32767, while starting at 32767 would need 32768 for the second rank. Two equal
  // orders need only one rank, so {3, 3} still fits there. With an offset of 32568, 100 alone
  // would fit as 32668, but 200 would become 32768, so both stay. The values at the ends of the
  // 32-bit range would overflow an int if the sum were formed in that type.
  const SortRangeCase cases[] = {
      {{3, 9}, "CompressSortOrder(2147483647)", {}},
      {{3, 9}, "CompressSortOrder(32766)", {32766, 32767}},
      {{3, 9}, "CompressSortOrder(32767)", {}},
      {{3, 3}, "CompressSortOrder(32767)", {32767, 32767}},
      {{3, 9}, "CompressSortOrder(-32768)", {-32768, -32767}},
      {{3, 9}, "CompressSortOrder(-32769)", {}},
      {{3, 9}, "CompressSortOrder(-2147483648)", {}},
      {{100, 200}, "SetSortOrderOffset(2147483647)", {}},
      {{100, 200}, "SetSortOrderOffset(-2147483648)", {}},
      {{100, 200}, "SetSortOrderOffset(32567)", {32667, 32767}},
      {{100, 200}, "SetSortOrderOffset(32568)", {}},
      {{100, 200}, "SetSortOrderOffset(-32868)", {-32768, -32668}},
      {{100, 200}, "SetSortOrderOffset(-32869)", {}},
      {{-32768, 32767}, "SetSortOrderOffset(0)", {-32768, 32767}},
      {{-32768, 32767}, "SetSortOrderOffset(1)", {}},
      {{-32768, 32767}, "SetSortOrderOffset(-1)", {}},
  };
  for (const auto& c : cases) {
    GameObject* root = GameObject::Create("Root");
    std::vector<Renderer*> r;
    for (int order : c.before) {
      r.push_back(Part("P", root->transform()));
      r.back()->SetSortingOrder(order);
    }
    Global("root", root);
    const std::string out = Run("root:" + c.call + " return 'ok'");
    // For a refused call the wanted orders are the old ones, so the loop below also catches a
    // renumbering that moved one renderer before it failed on the other.
    const std::vector<int>& want = c.after.empty() ? c.before : c.after;
    if (c.after.empty()) {
      EXPECT_TRUE(IsError(out)) << c.call << ": " << out;
      EXPECT_NE(out.find("outside the sorting range -32768..32767"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "ok") << c.call;
    }
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i]->sortingOrder(), want[i]) << c.call << " renderer " << i;
    // Takes this case's hierarchy out of the scene before the next one builds its own "Root".
    engine::Object::DestroyImmediate(root);
  }
}

// SetColor must write to copies that belong to the renderers. The first call names no property and
// lands in _Color, the second names _Tint. Both colours must be present at the end, so the second
// call may not start again from the shared material.
TEST_F(GameObjectManualWrapTest, SetColorWritesTheRenderersOwnMaterials) {
  auto shared = std::make_shared<Material>(engine::Shader::Create("Custom/Unit"));
  GameObject* root = GameObject::Create("Root");
  MeshRenderer* a = Part("A", root->transform(), shared);
  // Two slots with the same material make sure that every slot of a renderer is recoloured, not
  // just the first one that sharedMaterial() would show.
  a->SetSharedMaterials({shared, shared});
  MeshRenderer* b = Part("B", a->transform(), shared);
  Global("root", root);
  ASSERT_EQ(Run("root:SetColor(Color(1, 0, 0, 1)) root:SetColor(Color(0, 0, 1, 1), '_Tint') return 'ok'"), "ok");
  for (Renderer* r : {static_cast<Renderer*>(a), static_cast<Renderer*>(b)}) {
    for (const auto& m : r->sharedMaterials()) {
      EXPECT_NE(m, shared);
      EXPECT_EQ(m->GetColor("_Color"), Color(1, 0, 0, 1));
      EXPECT_EQ(m->GetColor("_Tint"), Color(0, 0, 1, 1));
    }
  }
  // The shared material is still held by this test and may be in use by other renderers, so the
  // red must not have reached it.
  EXPECT_NE(shared->GetColor("_Color"), Color(1, 0, 0, 1));
}

// A table without a shader name is the undo form of ChangeMaterial. With nothing remembered there
// is nothing to put back, so the table stays empty and the renderer keeps the shared material
// itself. A nil table is accepted in the same way.
TEST_F(GameObjectManualWrapTest, ChangeMaterialWithAnEmptyTableAndNoShaderChangesNothing) {
  auto shared = std::make_shared<Material>(engine::Shader::Create("Custom/Unit"));
  GameObject* root = GameObject::Create("Root");
  MeshRenderer* a = Part("A", root->transform(), shared);
  Global("root", root);
  EXPECT_EQ(Run("local t = {} root:ChangeMaterial(t) return next(t) == nil"), "true");
  EXPECT_EQ(a->sharedMaterial(), shared);  // not even an own copy was made
  EXPECT_EQ(Run("root:ChangeMaterial(nil) return 'ok'"), "ok");
}

// The table given to ChangeMaterial is the memory of the change: its keys are renderers, its
// values the materials they had before. The first call fills it and installs replacements, the
// second reads it back and empties it. A script therefore has to pass the same table to both
// calls.
TEST_F(GameObjectManualWrapTest, ChangeMaterialThenUndoRestoresTheOpaqueMaterialsOnly) {
  auto unit = engine::Shader::Create("Custom/Unit");
  auto frozen = engine::Shader::Create("Game/Unit/Frozen");
  auto opaque = std::make_shared<Material>(unit);
  opaque->SetColor("_Color", Color(0.5f, 0.5f, 0.5f, 1));
  auto cutout = std::make_shared<Material>(unit);
  // The queue value decides which materials are replaced: 2500 still counts as opaque here, while
  // the 3000 of `glass` does not. Values in between are not tested.
  cutout->SetRenderQueue(2500);
  auto glass = std::make_shared<Material>(unit);
  glass->SetRenderQueue(3000);
  GameObject* root = GameObject::Create("Root");
  MeshRenderer* a = Part("A", root->transform(), opaque);
  MeshRenderer* b = Part("B", a->transform(), cutout);
  MeshRenderer* c = Part("C", root->transform(), glass);
  // The line renderer has the same opaque material as A, so its renderer kind is the only thing
  // that can keep it from being replaced.
  auto* line = GameObject::Create("Line", root->transform())->AddComponent<engine::LineRenderer>();
  line->SetSharedMaterial(opaque);  // not a mesh kind: skipped
  Global("root", root);
  Global("a", a);
  Global("b", b);
  Global("c", c);
  // Reading `.material` first gives each renderer its own copy, and those copies are what the
  // table must hold. Two entries are expected, for A and B. C has no entry although its material
  // was read in the same way.
  ASSERT_EQ(Run(R"(
    cache = {}
    before_a, before_b, before_c = a.material, b.material, c.material
    root:ChangeMaterial(cache, "Game/Unit/Frozen", { {0, "_Color", Color(0, 0, 1, 1)} })
    local n = 0
    for k, v in pairs(cache) do n = n + 1 end
    return tostring(n) .. " " .. tostring(cache[a] == before_a) .. " " .. tostring(cache[c]))"),
            "2 true nil");
  EXPECT_EQ(a->sharedMaterial()->shader(), frozen);
  EXPECT_EQ(a->sharedMaterial()->GetColor("_Color"), Color(0, 0, 1, 1));
  EXPECT_EQ(b->sharedMaterial()->shader(), frozen);
  EXPECT_EQ(c->sharedMaterial()->shader(), unit);  // queue 3000: neither copied nor remembered
  EXPECT_EQ(line->sharedMaterial(), opaque);
  // The remembered copies stay alive though scripts hold them weakly and a frame passes.
  loop_.Step(0.1f);
  lua_gc(state_.handle(), LUA_GCCOLLECT, 0);
  // `replaced` is fetched before the undo, while A still shows the frozen material.
  // IsNull(replaced) afterwards shows that the undo destroys the material it takes off and does
  // not just drop it. The table must be empty again, so that it can serve a later change.
  EXPECT_EQ(Run(R"(
    local replaced = a.material
    root:ChangeMaterial(cache)
    return tostring(a.material == before_a) .. " " .. tostring(b.material == before_b) .. " " ..
           tostring(c.material == before_c) .. " " .. tostring(next(cache) == nil) .. " " .. tostring(IsNull(replaced)))"),
            "true true true true true");
  EXPECT_EQ(a->sharedMaterial()->shader(), unit);
  // The grey of the original is back, so the blue from the parameter list went into the
  // replacement and not into the remembered copy.
  EXPECT_EQ(a->sharedMaterial()->GetColor("_Color"), Color(0.5f, 0.5f, 0.5f, 1));
  // Restored copies are the renderers' own again: no new copy, and they die with the renderer.
  auto own = a->sharedMaterial();
  // material() would make a fresh copy if the renderer took the restored material for a shared
  // one, and the pointer would then differ from `own`.
  EXPECT_EQ(a->material(), own);
  // `own` keeps the C++ object in memory, so IsDestroyed() can still be asked after the renderer
  // is gone. It reports the engine's destroyed state, which is separate from the freeing of the
  // memory.
  engine::Object::DestroyImmediate(a->gameObject());
  EXPECT_TRUE(own->IsDestroyed());
}

// A second change with the same table must leave the first entry alone. If it stored the material
// it found, which by then is the frozen one, the single undo would bring back Frozen instead of
// the original.
TEST_F(GameObjectManualWrapTest, TwoChangesThenOneUndoRestoreTheOriginals) {
  auto unit = engine::Shader::Create("Custom/Unit");
  auto frozen = engine::Shader::Create("Game/Unit/Frozen");
  auto stone = engine::Shader::Create("Game/Unit/Stone");
  GameObject* root = GameObject::Create("Root");
  MeshRenderer* a = Part("A", root->transform(), std::make_shared<Material>(unit));
  Global("root", root);
  Global("a", a);
  // The shader name is read between the second change and the undo, which proves that Stone really
  // was applied although the renderer was already in the table.
  EXPECT_EQ(Run(R"(
    local cache = {}
    local original = a.material
    root:ChangeMaterial(cache, "Game/Unit/Frozen", {})
    root:ChangeMaterial(cache, "Game/Unit/Stone", {})
    local stoned = a.material.shader.name
    root:ChangeMaterial(cache)
    return stoned .. " " .. tostring(a.material == original) .. " " .. tostring(next(cache) == nil))"),
            "Game/Unit/Stone true true");
  EXPECT_EQ(a->sharedMaterial()->shader(), unit);
}

// Each entry is {kind, property name, value}. Kind 0 sets a colour, 1 a float, 2 a vector, 10 a
// texture, 11 a texture offset and 12 a texture scale. Other kinds, here 3, 9, 13 and -1, are
// passed over without an error, so the entries after them still apply.
TEST_F(GameObjectManualWrapTest, ChangeMaterialAppliesEachKindCodeInOrder) {
  auto unit = engine::Shader::Create("Custom/Unit");
  auto frozen = engine::Shader::Create("Game/Unit/Frozen");
  auto tex = std::make_shared<engine::Texture2D>(4, 4);
  GameObject* root = GameObject::Create("Root");
  MeshRenderer* a = Part("A", root->transform(), std::make_shared<Material>(unit));
  // Gives the source material a _Keep texture, so the null found after the change cannot simply
  // mean that there was none to begin with.
  a->sharedMaterial()->SetTexture("_Keep", tex);
  Global("root", root);
  Global("tex", tex);
  ASSERT_EQ(Run(R"(
    root:ChangeMaterial({}, "Game/Unit/Frozen", {
      {0, "_Color", Color(1, 0, 0, 1)}, {1, "_Cut", 0.25}, {2, "_Wave", Vector4(1, 2, 3, 4)},
      {10, "_MainTex", tex}, {10, "_Keep", "not a texture"}, {11, "_MainTex", Vector2(0.5, 0)},
      {12, "_MainTex", Vector2(2, 3)}, {3, "_Skipped", 1}, {9, "_Skipped", 1}, {13, "_Skipped", 1},
      {-1, "_Skipped", 1}, {1, "_Cut", 0.75},
    }) return 'ok')"),
            "ok");
  const auto m = a->sharedMaterial();
  EXPECT_EQ(m->GetColor("_Color"), Color(1, 0, 0, 1));
  EXPECT_FLOAT_EQ(m->GetFloat("_Cut"), 0.75f);  // list order: the later one wins
  EXPECT_EQ(m->GetVector("_Wave"), engine::Vector4(1, 2, 3, 4));
  EXPECT_EQ(m->GetTexture("_MainTex"), tex);
  EXPECT_EQ(m->GetTexture("_Keep"), nullptr);  // anything else sets no texture
  EXPECT_EQ(m->GetTextureOffset("_MainTex"), engine::Vector2(0.5f, 0));
  EXPECT_EQ(m->GetTextureScale("_MainTex"), engine::Vector2(2, 3));
  EXPECT_FALSE(m->HasProperty("_Skipped"));
  // The skipped entries carry the number 1, so the float values are also searched directly for one
  // that was stored.
  EXPECT_FALSE(m->floats().count("_Skipped"));

  // Malformed entries are errors, unlike unknown kinds. The second case has the number 2 in the
  // name's place: Lua would turn it into text by itself, yet it is refused. The first two messages
  // give the position in the list, counted from 1.
  struct Case {
    const char* params;
    const char* message;
  } errors[] = {
      {"{ 5 }", "parameter 1 is not a table"},
      {"{ {1, 2, 3} }", "parameter 1: the property name is not text"},
      {"{ {0, '_Color', 5} }", "the value is not a Color"},
  };
  for (const auto& e : errors) {
    const std::string out = Run(std::string("root:ChangeMaterial({}, 'Game/Unit/Frozen', ") + e.params + ")");
    EXPECT_TRUE(IsError(out)) << e.params;
    EXPECT_NE(out.find(e.message), std::string::npos) << out;
  }
  // The accepted forms are the table alone, or table, shader name and parameter list together. A
  // shader name without a list is therefore refused, and a script with nothing to set passes {} as
  // the list.
  for (const char* call : {"root:ChangeMaterial()", "root:ChangeMaterial({}, 'Game/Unit/Frozen')",
                           "root:ChangeMaterial({}, 'Game/Unit/Frozen', {}, 1)"})
    EXPECT_NE(Run(call).find("No matched override function to call"), std::string::npos) << call;
  // The list is valid and empty here, so the error can come only from the shader name, which the
  // message quotes.
  EXPECT_NE(Run("root:ChangeMaterial({}, 'No/Such/Shader', {})").find("no shader \"No/Such/Shader\""), std::string::npos);
}

// CreateGhost leaves a fading, separate image of a unit in the scene. The test first shows what
// gets no ghost, then checks what a ghost is made of, and last steps the frame loop until the
// ghosts and everything made for them are gone.
TEST_F(GameObjectManualWrapTest, GhostsOfUnitMeshesFadeAndGoWithTheirMeshesAndMaterial) {
  auto unit_shader = engine::Shader::Create("Game/Unit");
  auto rim = engine::Shader::Create("Game/Effect/RimLight Blend");
  auto unit = std::make_shared<Material>(unit_shader);
  // Both materials use the same shader, so the tag is what tells a unit's part from scenery.
  unit->SetOverrideTag("RenderObjectType", "GameUnit");
  auto scenery = std::make_shared<Material>(unit_shader);
  GameObject* root = GameObject::Create("Hero");
  root->transform()->SetLocalScale(Vector3(2, 2, 2));
  Global("root", root);

  // Nothing tagged: no ghost.
  MeshRenderer* prop = Part("Prop", root->transform(), scenery);
  prop->gameObject()->AddComponent<engine::MeshFilter>()->SetSharedMesh(std::make_shared<engine::Mesh>());
  // Ghosts have no parent, so any ghost made by the call would raise the number of root objects.
  // The prop has a mesh and a renderer and lacks only the tag.
  const size_t roots_before = engine::SceneManager::GetActiveScene().GetRootGameObjects().size();
  ASSERT_EQ(Run("root:CreateGhost(Color.white, Color.red, 0.5, 1) return 'ok'"), "ok");
  EXPECT_EQ(engine::SceneManager::GetActiveScene().GetRootGameObjects().size(), roots_before);

  auto mesh = std::make_shared<engine::Mesh>();
  mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  // The vertex colours are here to be lost: the mesh baked from the skinned body must have none.
  mesh->SetColors({Color::red, Color::red, Color::red});
  mesh->SetTriangles({0, 1, 2});
  GameObject* body = GameObject::Create("Body", root->transform());
  body->transform()->SetLocalPosition(Vector3(1, 0, 0));
  auto* skin = body->AddComponent<engine::SkinnedMeshRenderer>();
  skin->SetSharedMesh(mesh);
  skin->SetSharedMaterial(unit);
  GameObject* sword = GameObject::Create("Sword", root->transform());
  sword->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
  sword->AddComponent<MeshRenderer>()->SetSharedMaterial(unit);
  GameObject* hidden = GameObject::Create("Hidden", root->transform());
  hidden->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
  hidden->AddComponent<MeshRenderer>()->SetSharedMaterial(unit);
  hidden->SetActive(false);  // inactive: no ghost

  ASSERT_EQ(Run("root:CreateGhost(Color(1, 1, 0, 1), Color(0, 1, 1, 1), 0.25, 1) return 'ok'"), "ok");
  // A ghost is found by name, "SampleModel_" followed by the name of the object it copies.
  GameObject* ghost_body = GameObject::Find("SampleModel_Body");
  GameObject* ghost_sword = GameObject::Find("SampleModel_Sword");
  ASSERT_NE(ghost_body, nullptr);
  ASSERT_NE(ghost_sword, nullptr);
  EXPECT_EQ(GameObject::Find("SampleModel_Hidden"), nullptr);
  EXPECT_EQ(ghost_body->transform()->parent(), nullptr);
  // The body sits at local x = 1 under a root scaled by 2, which makes world x = 2. Having no
  // parent, the ghost must carry that position and the scale of 2 itself.
  EXPECT_EQ(ghost_body->transform()->position(), Vector3(2, 0, 0));
  EXPECT_EQ(ghost_body->transform()->localScale(), Vector3(2, 2, 2));
  auto baked = ghost_body->GetComponent<engine::MeshFilter>()->sharedMesh();
  ASSERT_NE(baked, nullptr);
  // A skinned mesh changes with its pose, so the body's ghost needs a mesh of its own. The sword's
  // mesh is rigid, and its ghost uses the source mesh directly.
  EXPECT_NE(baked, mesh);
  EXPECT_EQ(baked->vertexCount(), 3);
  EXPECT_TRUE(baked->colors().empty());
  EXPECT_FALSE(baked->isReadable());
  EXPECT_EQ(ghost_sword->GetComponent<engine::MeshFilter>()->sharedMesh(), mesh);
  auto ghost_mat = ghost_body->GetComponent<MeshRenderer>()->sharedMaterial();
  EXPECT_EQ(ghost_sword->GetComponent<MeshRenderer>()->sharedMaterial(), ghost_mat);  // one, shared
  EXPECT_EQ(ghost_mat->shader(), rim);
  EXPECT_EQ(ghost_mat->GetColor("_ColorOut"), Color(1, 1, 0, 1));
  EXPECT_EQ(ghost_mat->GetColor("_ColorIn"), Color(0, 1, 1, 1));
  EXPECT_FLOAT_EQ(ghost_mat->GetFloat("_Blend"), 0.25f);
  EXPECT_EQ(skin->sharedMaterial(), unit);  // the source is not changed

  // Only weak references remain after the two resets. Had the test kept its shared pointers, the
  // meshes and materials could not expire and the last checks would fail.
  std::weak_ptr<engine::Mesh> baked_weak = baked;
  std::weak_ptr<Material> mat_weak = ghost_mat;
  baked.reset();
  ghost_mat.reset();
  // The raw ghost_body pointer must not be used once the ghost is destroyed. The Ref can still be
  // tested then and turns false.
  engine::Ref<GameObject> ghost_ref(ghost_body);
  // A frame of zero length comes first, then two of 0.25 s, so half of the 1 s given to
  // CreateGhost has passed when the alpha is read.
  loop_.Step(0.0f);
  loop_.RunFrames(2, 0.25f);
  auto* fading = ghost_body->GetComponent<MeshRenderer>();
  engine::MaterialPropertyBlock fade_block;  // the fade draws over the shared ghost material
  fading->GetPropertyBlock(fade_block);
  EXPECT_LT(fade_block.GetColor("_Color").a, 1.0f);
  // Both ghosts still share one material in the middle of the fade, which is why the fading colour
  // is read from the property block and not from the material.
  EXPECT_EQ(fading->sharedMaterial(), ghost_sword->GetComponent<MeshRenderer>()->sharedMaterial());
  // Four more frames bring the total to 1.5 s, well past the 1 s, so the check does not depend on
  // the exact frame in which the ghosts go.
  loop_.RunFrames(4, 0.25f);
  EXPECT_FALSE(ghost_ref);
  EXPECT_EQ(GameObject::Find("SampleModel_Sword"), nullptr);
  EXPECT_TRUE(baked_weak.expired());
  EXPECT_TRUE(mat_weak.expired());
}

// Size is multiplied by the scale per axis: (1, 2, 3) by (2, 3, 4) gives (2, 6, 12). The centre
// (1, 1, 1) scales to (2, 3, 4) and moves with the object at x = 10, giving (12, 3, 4). The
// child's sphere collider adds no entry, so the list has length 1.
TEST_F(GameObjectManualWrapTest, ColliderInfoReportsBoxesOnlyWithTheWorldScale) {
  GameObject* root = GameObject::Create("Root");
  root->transform()->SetPosition(Vector3(10, 0, 0));
  root->transform()->SetLocalScale(Vector3(2, 3, 4));
  auto* box = root->AddComponent<engine::BoxCollider>();
  box->SetSize(Vector3(1, 2, 3));
  box->SetCenter(Vector3(1, 1, 1));
  GameObject* child = GameObject::Create("Ball", root->transform());
  child->AddComponent<engine::SphereCollider>();
  Global("root", root);
  EXPECT_EQ(Run(R"(
    local info = root:GetColliderInfo()
    local e = info[1]
    return string.format("%d %d %s %g %g %g %g %g %g", #info, e.type, tostring(e.id == root:GetComponent("BoxCollider"):GetInstanceID()),
      e.size.x, e.size.y, e.size.z, e.pos.x, e.pos.y, e.pos.z))"),
            "1 0 true 2 6 12 12 3 4");
}

TEST_F(GameObjectManualWrapTest, ActivationAndLayersWalkTheHierarchy) {
  engine::LayerMask::SetLayerName(9, "Hidden");
  GameObject* root = GameObject::Create("Root");
  GameObject* a = GameObject::Create("A", root->transform());
  GameObject* b = GameObject::Create("B", a->transform());
  // The root is already inactive when SetActiveRecursive(false) runs. The call must still go on to
  // the children, whose own flags are true until then.
  root->SetActive(false);
  Global("root", root);
  ASSERT_EQ(Run("root:SetActiveRecursive(false) return 'ok'"), "ok");
  EXPECT_FALSE(root->activeSelf());
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  ASSERT_EQ(Run("root:SetActiveRecursive(true) return 'ok'"), "ok");
  // activeInHierarchy is true only if B and all its ancestors are active, so one check covers the
  // whole chain.
  EXPECT_TRUE(b->activeInHierarchy());

  ASSERT_EQ(Run("root:SetLayerRecursive(5) return 'ok'"), "ok");
  EXPECT_EQ(b->layer(), 5);
  Global("b", b);
  // SetRenderEnable takes the new layer's name first and the layer to leave second, and moves only
  // objects on the latter. All three objects are on layer 5 at this point, so they are first put
  // on 0, the layer named Default.
  ASSERT_EQ(Run("root:SetLayerRecursive(0) root:SetRenderEnable('Hidden', 'Default') return b.layerName"), "Hidden");
  EXPECT_EQ(root->layer(), 9);
  EXPECT_EQ(a->layer(), 9);
  // Layer 4 has no name, so layerName reads as an empty text. B is no longer on Hidden, so the way
  // back to Default passes it by while its ancestors return to 0.
  ASSERT_EQ(Run("b.layer = 4 root:SetRenderEnable('Default', 'Hidden') return b.layerName"), "");
  EXPECT_EQ(root->layer(), 0);
  EXPECT_EQ(b->layer(), 4);  // not on the current layer: kept
}

// A name no layer has is a script error the script can catch, naming the name and the object; the layer
// stays. A known name sets its layer.
TEST_F(GameObjectManualWrapTest, LayerNameOfNoLayerIsAScriptError) {
  engine::LayerMask::SetLayerName(9, "Hidden");
  GameObject* b = GameObject::Create("B");
  // Starts on a layer that is neither 0 nor 9, so a failed assignment that reset the layer or set
  // it anyway would show.
  b->SetLayer(4);
  Global("b", b);
  // The match is exact: a different case or a trailing space makes another name, and the empty
  // text does not stand for an unnamed layer.
  const struct {
    const char* lua_name;  // as written in Lua
    const char* shown;     // as the message quotes it
  } unknown[] = {{"'UI'", "UI"}, {"''", ""}, {"'hidden'", "hidden"}, {"'Hidden '", "Hidden "}};
  for (const auto& c : unknown) {
    SCOPED_TRACE(c.lua_name);
    // The pattern cuts whatever Lua puts before the first "GameObject" in the message, such as the
    // chunk position, so the rest can be compared exactly. The number at the end is the layer
    // after the failure.
    EXPECT_EQ(Run(std::string("local ok, e = pcall(function() b.layerName = ") + c.lua_name +
                  " end) return tostring(ok) .. '|' .. tostring(e):gsub('^.-GameObject', 'GameObject') .. '|' .. b.layer"),
              std::string("false|GameObject.layerName: no layer is named \"") + c.shown + "\" (object \"B\")|4");
  }
  // A NUL byte ends no name early: "Hidden" followed by more is no layer's name.
  EXPECT_NE(Run("b.layerName = 'Hidden\\0x' return 'set'").find("no layer is named"), std::string::npos);
  EXPECT_EQ(b->layer(), 4);
  EXPECT_EQ(Run("b.layerName = 'Hidden' return b.layer .. ' ' .. b.layerName"), "9 Hidden");
}

TEST_F(GameObjectManualWrapTest, ChildrenParentsAndSiblings) {
  GameObject* root = GameObject::Create("Root");
  GameObject* a = GameObject::Create("A", root->transform());
  GameObject* b = GameObject::Create("B", root->transform());
  GameObject::Create("Deep", b->transform());
  root->transform()->SetPosition(Vector3(5, 0, 0));
  Global("root", root);
  Global("a", a);
  Global("b", b);
  // The cases run in order on the same objects, so each starts from what the last one left. A and
  // B first swap places and swap back. A then moves under B with world x kept at 5, so its local x
  // is 0. SetParent(root, false) keeps the local x of 5 instead, and the root's 5 is added to make
  // 10.
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return root:GetChild(1).name", "B"},
      {"return root.childCount", "2"},
      {"return root:FindChild('B/Deep').name", "Deep"},
      {"return root:FindChild('B/None')", "nil"},
      {"return b:FindChild('Deep').root.name", "Root"},
      {"return a.parent.name", "Root"},
      {"b:SetAsFirstSibling() return b:GetSiblingIndex()", "0"},
      {"b:SetSiblingIndex(1) return root:GetChild(0).name", "A"},
      {"a:SetParent(b) return string.format('%s %g %g', a.parent.name, a.position.x, a.localPosition.x)", "B 5 0"},
      {"a:SetParent(nil) return string.format('%s %g', a.parent, a.position.x)", "nil 5"},
      {"a:SetParent(root, false) return string.format('%g', a.position.x)", "10"},
      {"a:SetParent() return string.format('%s %g', a.parent, a.position.x)", "nil 10"},
      {"a.parent = b return a.parent.name", "B"},
      {"local go = GameObject.New() return go.name", "New Game Object"},
      {"local go = GameObject.New('Made') return go.name", "Made"},
      {"return GameObject.New('x', 'y')", "nil"},
      {"return GameObject('Kept').name", "Kept"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
  // These run after the cases above and depend on A having ended up under B. Assigning nil to
  // `parent` is an error although SetParent(nil) detaches the object, so the two are not
  // interchangeable in scripts.
  struct Error {
    const char* code;
    const char* message;
  } errors[] = {
      {"root:GetChild(2)", "index 2 is outside 0..0"},  // a has left: B alone
      {"root:GetChild(-1)", "index -1 is outside 0..0"},
      {"a:SetParent(root, true, 1)", "No matched override function to call"},
      {"a.parent = nil", "GameObject expected, got nil"},
      {"a:TransformPoint(1, 2)", "No matched override function to call"},
      {"GameObject.GetChild(5, 0)", "calling 'GameObject.GetChild' on bad self (GameObject expected, got number)"},
  };
  for (const auto& e : errors) {
    const std::string out = Run(e.code);
    EXPECT_TRUE(IsError(out)) << e.code;
    EXPECT_NE(out.find(e.message), std::string::npos) << e.code << " -> " << out;
  }
}

// The Lua function `v` is global, so every case can call it. Its rounding by floor(x * 1000 + 0.5)
// also turns a tiny negative number into 0, which would otherwise print as -0.
TEST_F(GameObjectManualWrapTest, TransformShortFormsMatchTheTransform) {
  GameObject* go = GameObject::Create("Go");
  go->transform()->SetPosition(Vector3(1, 2, 3));
  go->transform()->SetEulerAngles(Vector3(0, 90, 0));
  go->transform()->SetLocalScale(Vector3(2, 2, 2));
  Global("go", go);
  // Rounded to 1e-3, so float noise of the rotation does not show.
  ASSERT_EQ(Run(R"lua(
    function v(p)
      local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
      return string.format("(%g, %g, %g)", r(p.x), r(p.y), r(p.z))
    end return 'ok')lua"), "ok");
  // Local (0, 0, 1) scales to length 2, turns to (2, 0, 0) and, with the position (1, 2, 3) added,
  // gives (3, 2, 3). TransformVector leaves out the position and TransformDirection the scale as
  // well. The cases that write to the object stand last, since the earlier ones count on the pose
  // set above.
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      // Rotated 90 degrees about y: local +z points to world +x; scale 2.
      {"return v(go:TransformPoint(0, 0, 1))", "(3, 2, 3)"},
      {"return v(go:TransformPoint(Vector3(0, 0, 1)))", "(3, 2, 3)"},
      {"return v(go:TransformDirection(0, 0, 1))", "(1, 0, 0)"},
      {"return v(go:TransformVector(0, 0, 1))", "(2, 0, 0)"},
      {"return v(go:InverseTransformPoint(3, 2, 3))", "(0, 0, 1)"},
      {"return v(go:InverseTransformDirection(Vector3(1, 0, 0)))", "(0, 0, 1)"},
      {"return v(go:InverseTransformVector(2, 0, 0))", "(0, 0, 1)"},
      {"return v(go.forward)", "(1, 0, 0)"},
      {"return v(go.lossyScale)", "(2, 2, 2)"},
      {"return v(go.localToWorldMatrix:MultiplyPoint(Vector3(0, 0, 1)))", "(3, 2, 3)"},
      {"return v(go.worldToLocalMatrix:MultiplyPoint(Vector3(3, 2, 3)))", "(0, 0, 1)"},
      {"go:SetPosition(Vector3(0, 0, 0)) return v(go.position)", "(0, 0, 0)"},
      {"go.up = Vector3(1, 0, 0) return v(go.up)", "(1, 0, 0)"},
      {"go.right = Vector3(0, 1, 0) return v(go.right)", "(0, 1, 0)"},
      {"go.hasChanged = false return go.hasChanged", "false"},
      {"go.localScale = Vector3(1, 1, 1) return v(go.localScale)", "(1, 1, 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

TEST_F(GameObjectManualWrapTest, ComponentsAndColliders) {
  GameObject* go = GameObject::Create("Go");
  go->transform()->SetPosition(Vector3(0, 5, 0));
  Global("go", go);
  // With no collider to measure, the answer is the object's own position and not the point passed
  // in.
  EXPECT_EQ(Run("return tostring(go:ClosestPointToCollider(Vector3(10, 0, 0)))"), "(0, 5, 0)");  // no collider
  EXPECT_EQ(Run(R"(
    local box = go:GetOrAddComponent("BoxCollider")
    local again = go:GetOrAddComponent(BoxCollider)
    return tostring(box == again) .. " " .. #go:GetComponents("BoxCollider") .. " " ..
           tostring(go:GetOrAddComponent("NoSuchType")))"),
            "true 1 nil");
  // A unit box around (0, 5, 0): the point (10, 5, 0) is nearest at x = 0.5.
  EXPECT_EQ(Run("return tostring(go:ClosestPointToCollider(Vector3(10, 5, 0)))"), "(0.5, 5, 0)");
  // A number or a plain table cannot name a type at all and raises an error, whereas an unknown
  // type name, as above, only returns nil.
  EXPECT_TRUE(IsError(Run("go:GetOrAddComponent(5)")));
  EXPECT_TRUE(IsError(Run("go:GetOrAddComponent({})")));
}

// The table outlives the renderer it has an entry for. An undo must then drop the entry and
// destroy the remembered material, since no renderer is left to take it back.
TEST_F(GameObjectManualWrapTest, AnUndoAfterTheRendererWentEmptiesTheTableAndFreesWhatItHeld) {
  auto unit = engine::Shader::Create("Custom/Unit");
  auto frozen = engine::Shader::Create("Game/Unit/Frozen");
  GameObject* root = GameObject::Create("Root");
  MeshRenderer* a = Part("A", root->transform(), std::make_shared<Material>(unit));
  Global("root", root);
  Global("a", a);
  ASSERT_EQ(Run("cache = {} root:ChangeMaterial(cache, 'Game/Unit/Frozen', {}) held = cache[a] return 'ok'"), "ok");
  // The comma expression pushes the global `held` before Get reads it at index -1, and the pop
  // below balances the stack. Only a weak_ptr is kept, so the test does not prolong the material's
  // life.
  std::weak_ptr<Material> held = engine::lua::Stack<std::shared_ptr<Material>>::Get(
      state_.handle(), (lua_getglobal(state_.handle(), "held"), -1));
  lua_pop(state_.handle(), 1);
  ASSERT_FALSE(held.expired());
  engine::Object::DestroyImmediate(root);
  // The undo is called on an unrelated object, as the old root is gone. Entries of dead renderers
  // must be cleared even though they do not belong to that object's hierarchy.
  EXPECT_EQ(Run("root = nil a = nil root2 = GameObject.New('Other') root2:ChangeMaterial(cache) return next(cache) == nil"),
            "true");
  EXPECT_EQ(Run("return IsNull(held)"), "true");
  // `held` is the last script global that refers to the material. Its memory is checked only after
  // that is cleared, a collection has run and one more frame has passed.
  EXPECT_EQ(Run("held = nil collectgarbage() return 'ok'"), "ok");
  loop_.Step(0.0f);
  EXPECT_TRUE(held.expired());
}
