// Renderers: material and mesh copies, bounds, bone baking, line positions.
#include "engine/render/renderer.h"

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/engine_registration.h"

namespace engine {
namespace {

// Checks what renderers own and what they merely point at, and the geometry they report. The tests
// that create game objects construct a FrameLoop first. Shared materials and meshes stay with the
// test, while copies made on request take the slot and die with their component. Other tests move
// bones, overfill lines and trails, set property blocks and swap mesh filters, then read the
// result back through the renderer.
TEST(Renderer, MaterialCopyTakesTheSharedSlotAndDiesWithTheRenderer) {
  FrameLoop loop;
  auto shared = std::make_shared<Material>(Shader::Create("Custom/Unit"));
  shared->SetName("Body");
  auto* go = GameObject::Create("Unit");
  auto* r = go->AddComponent<MeshRenderer>();
  // One material in both slots shows whether a call copies the first slot or all of them.
  r->SetSharedMaterials({shared, shared});
  EXPECT_EQ(r->sharedMaterial(), shared);
  // The first call copies the shared material, puts the copy in slot 0 and owns it. Slot 1 still
  // holds the original.
  auto own = r->material();
  ASSERT_NE(own, shared);
  EXPECT_EQ(own->name(), "Body (Instance)");
  EXPECT_EQ(r->sharedMaterial(), own);
  EXPECT_EQ(r->material(), own);  // made once
  EXPECT_EQ(r->sharedMaterials()[1], shared);
  // Asking for the whole list copies the remaining slot as well, and keeps the copy already made
  // for slot 0.
  const auto& all = r->materials();
  EXPECT_EQ(all[0], own);
  EXPECT_NE(all[1], shared);
  own->SetColor("_Color", Color::red);
  EXPECT_NE(shared->GetColor("_Color"), Color::red);
  // The test's own pointers keep both materials in memory, so IsDestroyed can be asked after the
  // renderer is gone.
  Object::DestroyImmediate(go);
  EXPECT_TRUE(own->IsDestroyed());
  EXPECT_FALSE(shared->IsDestroyed());
}

TEST(Renderer, AReleasedOwnCopyOutlivesItsSlotAndAnAdoptedOneDiesWithIt) {
  FrameLoop loop;
  auto shared = std::make_shared<Material>(Shader::Create("Custom/Unit"));
  auto* go = GameObject::Create("Unit");
  auto* r = go->AddComponent<MeshRenderer>();
  r->SetSharedMaterial(shared);
  auto own = r->material();
  EXPECT_EQ(r->ReleaseOwnedMaterial(shared.get()), nullptr);  // not one of its copies
  // Release hands over ownership and leaves the slot as it is, so from here the renderer no longer
  // destroys this material.
  EXPECT_EQ(r->ReleaseOwnedMaterial(own.get()), own);
  EXPECT_FALSE(r->OwnsMaterial(own.get()));
  EXPECT_EQ(r->sharedMaterial(), own);  // stays in its slot
  auto swap = std::make_shared<Material>(*own);
  // The material has to be in a slot before AdoptMaterial takes it, so this order matters.
  r->SetSharedMaterial(swap);
  r->AdoptMaterial(swap);
  EXPECT_FALSE(own->IsDestroyed());  // left its slot alive
  EXPECT_TRUE(r->OwnsMaterial(swap.get()));
  EXPECT_EQ(r->material(), swap);  // no copy of an adopted one
  // Taking an adopted material out of its slot destroys it, just as with a copy the renderer made
  // itself.
  r->SetSharedMaterial(own);
  EXPECT_TRUE(swap->IsDestroyed());
  // The material released earlier can be taken back, and so dies with the renderer below.
  r->AdoptMaterial(own);
  r->AdoptMaterial(shared);  // not in a slot: ignored
  Object::DestroyImmediate(go);
  EXPECT_TRUE(own->IsDestroyed());
  EXPECT_FALSE(shared->IsDestroyed());
}

TEST(Renderer, MeshCopyOfAFilterTakesTheSlotAndBoundsFollowTheTransform) {
  FrameLoop loop;
  auto mesh = std::make_shared<Mesh>();
  // The mesh box is 2 x 2 x 0 around the origin. Doubled by the scale and moved by the position,
  // it becomes 4 x 4 x 0 around (10, 0, 0).
  mesh->SetVertices({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}});
  auto* go = GameObject::Create("Obj");
  go->transform()->SetPosition(Vector3(10, 0, 0));
  go->transform()->SetLocalScale(Vector3(2, 2, 2));
  auto* f = go->AddComponent<MeshFilter>();
  auto* r = go->AddComponent<MeshRenderer>();
  // Set after the renderer was added, so the bounds must look the mesh up through the filter.
  f->SetSharedMesh(mesh);
  EXPECT_EQ(r->bounds().center, Vector3(10, 0, 0));
  EXPECT_EQ(r->bounds().size(), Vector3(4, 4, 0));
  auto own = f->mesh();
  EXPECT_NE(own, mesh);
  EXPECT_EQ(f->sharedMesh(), own);
  Object::DestroyImmediate(go);
  EXPECT_TRUE(own->IsDestroyed());
}

TEST(SkinnedMeshRenderer, BakeMeshPlacesVerticesByTheirBonesPose) {
  FrameLoop loop;
  auto* root = GameObject::Create("Root");
  auto* b0 = GameObject::Create("B0", root->transform());
  auto* b1 = GameObject::Create("B1", root->transform());
  b1->transform()->SetLocalPosition(Vector3(0, 1, 0));
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}});
  BoneWeight w0, w1, half;
  w0.weight0 = 1;
  w1.boneIndex0 = 1;
  w1.weight0 = 1;
  half.boneIndex0 = 0;
  half.boneIndex1 = 1;
  half.weight0 = half.weight1 = 0.5f;
  ASSERT_TRUE(mesh->SetBoneWeights({w0, w1, half}));
  // Bind poses: the inverse of each bone's world matrix at bind time.
  mesh->SetBindposes({b0->transform()->worldToLocalMatrix(), b1->transform()->worldToLocalMatrix()});
  auto* smr = root->AddComponent<SkinnedMeshRenderer>();
  smr->SetSharedMesh(mesh);
  smr->SetBones({b0->transform(), b1->transform()});
  Mesh baked;
  smr->BakeMesh(baked);
  EXPECT_EQ(baked.vertices(), mesh->vertices());  // bind pose
  // Moves the second bone 3 along x. Vertex 1 follows it fully to (3, 1, 0). Vertex 2 is the
  // average of (0, 2, 0) and (3, 2, 0), which is (1.5, 2, 0).
  b1->transform()->SetLocalPosition(Vector3(3, 1, 0));
  // Bakes into the mesh used before: the earlier result is replaced, not added to.
  smr->BakeMesh(baked);
  ASSERT_EQ(baked.vertexCount(), 3);
  EXPECT_EQ(baked.vertices()[0], Vector3(0, 0, 0));
  EXPECT_EQ(baked.vertices()[1], Vector3(3, 1, 0));
  EXPECT_EQ(baked.vertices()[2], Vector3(1.5f, 2, 0));
}

TEST(LineRenderer, PositionsOutsideTheCountAreRefused) {
  FrameLoop loop;
  auto* l = GameObject::Create("Line")->AddComponent<LineRenderer>();
  EXPECT_EQ(l->positionCount(), 2);
  l->SetPositionCount(3);
  l->SetPosition(2, Vector3(1, 2, 3));
  // With a count of 3 the last index is 2, so this write is dropped. The negative count below
  // leaves the count and the points alone, and reading past the end gives zero.
  l->SetPosition(3, Vector3(9, 9, 9));
  l->SetPositionCount(-1);
  EXPECT_EQ(l->positionCount(), 3);
  EXPECT_EQ(l->GetPosition(2), Vector3(1, 2, 3));
  EXPECT_EQ(l->GetPosition(5), Vector3::zero);
}

TEST(TrailRenderer, PastItsCapEachNewPointDropsTheOldestAndTheOrderStays) {
  FrameLoop loop;
  auto* t = GameObject::Create("Trail")->AddComponent<TrailRenderer>();
  const int cap = int(TrailRenderer::kMaxPoints);
  ASSERT_EQ(cap, 65536);
  // Three times round the cap, and a bit: point i is at x = i.
  const int added = 3 * cap + 123;
  for (int i = 0; i < added; ++i) t->AddPosition(Vector3(float(i), 0, 0));
  ASSERT_EQ(t->positionCount(), cap);
  // 196731 points added less 65536 kept leaves 131195 as the oldest, and 196730 as the newest.
  const int oldest = added - cap;
  for (int i : {0, 1, 2, cap / 2, cap - 2, cap - 1}) {
    EXPECT_EQ(t->GetPosition(i), Vector3(float(oldest + i), 0, 0)) << i;
  }
  const Bounds b = t->bounds();
  // Floats of this size are 1/64 apart, so 0.05 allows a few rounding steps but not a wrong point.
  EXPECT_NEAR(b.min().x, float(oldest), 0.05);
  EXPECT_NEAR(b.max().x, float(added - 1), 0.05);
  EXPECT_EQ(t->GetPosition(cap), Vector3::zero);  // past the end: refused
  // The next point must read back at index 0, so clearing also has to forget where the oldest
  // point was.
  t->Clear();
  EXPECT_EQ(t->positionCount(), 0);
  t->AddPosition(Vector3(5, 6, 7));
  EXPECT_EQ(t->GetPosition(0), Vector3(5, 6, 7));
}

TEST(Renderer, APropertyBlockPerMaterialSlotSitsBesideTheRendererWideOne) {
  FrameLoop loop;
  RegisterEngineTypes();  // copies are made by the registered component types
  auto* r = GameObject::Create("Slots")->AddComponent<MeshRenderer>();
  MaterialPropertyBlock whole, slot, read;
  whole.SetFloat("_Process", 0.25f);
  slot.SetFloat("_Process", 0.75f);
  r->SetPropertyBlock(whole);
  r->SetPropertyBlock(slot, 1);
  r->GetPropertyBlock(read, 1);
  EXPECT_FLOAT_EQ(read.GetFloat("_Process"), 0.75f);
  // Without a slot the call reads the renderer-wide block, which the slot's block has not changed.
  r->GetPropertyBlock(read);
  EXPECT_FLOAT_EQ(read.GetFloat("_Process"), 0.25f);
  // A slot without a block reads empty; an empty block clears a slot; a negative slot is refused.
  EXPECT_FALSE(r->HasPropertyBlock(0));
  // The block passed in still holds 0.25 from the last read, so an empty result shows that it is
  // overwritten.
  r->GetPropertyBlock(read, 0);
  EXPECT_TRUE(read.isEmpty());
  r->SetPropertyBlock(slot, -1);
  EXPECT_FALSE(r->HasPropertyBlock(-1));
  GameObject* copy = Object::Instantiate(r->gameObject());
  EXPECT_TRUE(copy->GetComponent<MeshRenderer>()->HasPropertyBlock(1));
  // Clearing the slot leaves the renderer-wide block in place.
  r->SetPropertyBlock(MaterialPropertyBlock(), 1);
  EXPECT_FALSE(r->HasPropertyBlock(1));
  EXPECT_TRUE(r->HasPropertyBlock());
}

TEST(Material, TheNotSavedMarkIsOffOnNewMaterialsAndKeptByCopies) {
  Material m;
  EXPECT_FALSE(m.dontSave());
  m.SetDontSave(true);
  Material copy(m);
  EXPECT_TRUE(copy.dontSave());
}

TEST(MeshRenderer, TheDrawnMeshFollowsTheObjectsFirstLiveFilterThroughChanges) {
  FrameLoop loop;
  auto one = std::make_shared<Mesh>(), two = std::make_shared<Mesh>(), three = std::make_shared<Mesh>();
  auto* go = GameObject::Create("Unit");
  auto* r = go->AddComponent<MeshRenderer>();
  EXPECT_EQ(r->drawnMesh(), nullptr);
  // Both accessors must agree, with no filter present and after the mesh changes.
  EXPECT_EQ(r->drawnMeshRef(), nullptr);
  auto* first = go->AddComponent<MeshFilter>();
  first->SetSharedMesh(one);
  EXPECT_EQ(r->drawnMesh(), one);
  first->SetSharedMesh(two);
  EXPECT_EQ(r->drawnMesh(), two);
  EXPECT_EQ(r->drawnMeshRef(), two);
  auto* second = go->AddComponent<MeshFilter>();
  second->SetSharedMesh(three);
  EXPECT_EQ(r->drawnMesh(), two);  // the first filter still
  // The next filter on the object takes over at once.
  Object::DestroyImmediate(first);
  EXPECT_EQ(r->drawnMesh(), three);
  Object::DestroyImmediate(second);
  EXPECT_EQ(r->drawnMesh(), nullptr);
  auto* again = go->AddComponent<MeshFilter>();
  again->SetSharedMesh(one);
  EXPECT_EQ(r->drawnMesh(), one);
  Object::Destroy(again);  // marked now, gone at the end of the frame
  loop.Step(0.02f);
  EXPECT_EQ(r->drawnMesh(), nullptr);
}

}  // namespace
}  // namespace engine
