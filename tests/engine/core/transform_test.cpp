/*
 * Checks Transform's hierarchy, pose arithmetic, change flags and callbacks against answers worked
 * out by hand. Objects are created under the fixture's FrameLoop, moved or reparented through
 * their transforms, and read back at once; no test here steps the loop. The pose tests rely on a
 * left-handed space in which a yaw of 90 degrees turns +Z to +X. The last two tests watch
 * notifications through CallbackCounter, whose counts grow as the setters run.
 */
#include "engine/core/transform.h"

#include <gtest/gtest.h>

#include "engine/core/component.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"

namespace engine {
namespace {

constexpr float kTol = 1e-4f;

void ExpectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, kTol) << "x";
  EXPECT_NEAR(a.y, b.y, kTol) << "y";
  EXPECT_NEAR(a.z, b.z, kTol) << "z";
}

// Counts the transform callbacks it receives.
class CallbackCounter : public Component, public TransformCallbacks {
 public:
  int parent_changes = 0, children_changes = 0, dimension_changes = 0;
  void OnTransformParentChanged() override { ++parent_changes; }
  void OnTransformChildrenChanged() override { ++children_changes; }
  void OnRectTransformDimensionsChange() override { ++dimension_changes; }
};
// Takes no transform callbacks, so it stands for the components that a notification has to pass
// over.
class Plain : public Component {};
// The comma operator turns the registration into a bool initialiser, so it runs during static
// initialisation, before the tests.
const bool kCounterRegistered = (ComponentRegistry::Register<CallbackCounter>("TransformTestCounter"), true);

class TransformTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so each test starts with its own loop.
  FrameLoop loop;
};

TEST_F(TransformTest, ComposesParentPoseHandWorked) {
  // Parent at (1,2,3), turned 90 degrees about +Y (left-handed: +Z forward turns to +X), scaled 2.
  Transform* p = GameObject::Create("P")->transform();
  p->SetLocalPosition({1, 2, 3});
  p->SetLocalEulerAngles({0, 90, 0});
  p->SetLocalScale({2, 2, 2});
  Transform* c = GameObject::Create("C", p)->transform();
  c->SetLocalPosition({0, 0, 1});

  ExpectNear(p->forward(), {1, 0, 0});
  ExpectNear(p->right(), {0, 0, -1});
  ExpectNear(c->position(), {3, 2, 3});  // (1,2,3) + 2 * (1,0,0)
  ExpectNear(c->lossyScale(), {2, 2, 2});
  ExpectNear(p->TransformPoint({0, 0, 1}), {3, 2, 3});
  // The inverse undoes the steps in reverse order: (3,2,3) - (1,2,3) = (2,0,0), turned back to
  // (0,0,2), then halved to (0,0,1).
  ExpectNear(p->InverseTransformPoint({3, 2, 3}), {0, 0, 1});
  ExpectNear(p->TransformDirection({0, 0, 1}), {1, 0, 0});
  // A vector takes rotation and scale but no translation, hence length 2; the direction above
  // takes rotation alone and keeps length 1.
  ExpectNear(p->TransformVector({0, 0, 1}), {2, 0, 0});
  ExpectNear(p->InverseTransformVector({2, 0, 0}), {0, 0, 1});
  ExpectNear(p->localToWorldMatrix().MultiplyPoint3x4({0, 1, 0}), {1, 4, 3});
  ExpectNear(p->worldToLocalMatrix().MultiplyPoint3x4({1, 4, 3}), {0, 1, 0});

  c->SetPosition({1, 2, 5});  // two units behind... in parent space: +Z world is -X local
  ExpectNear(c->localPosition(), {-1, 0, 0});
}

TEST_F(TransformTest, EulerAnglesReadBackInZeroTo360) {
  Transform* t = GameObject::Create("T")->transform();
  // Each angle wraps by a full turn: -89 to 271, -30 to 330, 370 to 10. Pitch stays one degree off
  // the pole, where yaw and roll could no longer be told apart.
  t->SetLocalEulerAngles({-90 + 1, -30, 370});
  ExpectNear(t->localEulerAngles(), {271, 330, 10});
  t->SetEulerAngles({10, 20, 30});
  ExpectNear(t->eulerAngles(), {10, 20, 30});
}

TEST_F(TransformTest, SetParentKeepsWorldPoseOrLocalPose) {
  Transform* p = GameObject::Create("P")->transform();
  p->SetPosition({10, 0, 0});
  p->SetLocalScale({2, 2, 2});
  Transform* a = GameObject::Create("A")->transform();
  a->SetPosition({12, 0, 0});
  // With true the world pose stays and the local one is solved for: (12 - 10) / 2 = 1 for the
  // position and 1 / 2 = 0.5 for the scale. With false, as for b below, the local pose stays and
  // the world position becomes 10 + 2 * 1 = 12.
  a->SetParent(p, true);
  ExpectNear(a->position(), {12, 0, 0});
  ExpectNear(a->localPosition(), {1, 0, 0});
  ExpectNear(a->localScale(), {0.5f, 0.5f, 0.5f});

  Transform* b = GameObject::Create("B")->transform();
  b->SetPosition({1, 0, 0});
  b->SetParent(p, false);
  ExpectNear(b->localPosition(), {1, 0, 0});
  ExpectNear(b->position(), {12, 0, 0});
}

TEST_F(TransformTest, RefusesACycle) {
  Transform* a = GameObject::Create("A")->transform();
  Transform* b = GameObject::Create("B", a)->transform();
  // b has to leave a first, or the next call would itself ask for a cycle.
  b->SetParent(nullptr);
  a->SetParent(b);
  EXPECT_EQ(a->parent(), b);
  b->SetParent(a);  // refused: a is b's child now
  EXPECT_EQ(b->parent(), nullptr);
  // A transform cannot be its own parent either; the refused call leaves the present parent in
  // place.
  a->SetParent(a);
  EXPECT_EQ(a->parent(), b);
}

TEST_F(TransformTest, KeepsChildOrderAndSiblingIndex) {
  Transform* p = GameObject::Create("P")->transform();
  Transform* a = GameObject::Create("A", p)->transform();
  Transform* b = GameObject::Create("B", p)->transform();
  Transform* c = GameObject::Create("C", p)->transform();
  EXPECT_EQ(p->childCount(), 3);
  EXPECT_EQ(b->GetSiblingIndex(), 1);
  // The order goes from a, b, c to c, a, b here, then to c, b, a once a moves last.
  c->SetAsFirstSibling();
  EXPECT_EQ(p->GetChild(0), c);
  EXPECT_EQ(p->GetChild(1), a);
  a->SetAsLastSibling();
  EXPECT_EQ(p->GetChild(2), a);
  // An index past the end is clamped to the last place, giving c, a, b.
  b->SetSiblingIndex(99);
  EXPECT_EQ(b->GetSiblingIndex(), 2);
  EXPECT_EQ(p->GetChild(3), nullptr);
  EXPECT_EQ(a->root(), p);
  EXPECT_TRUE(a->IsChildOf(p));
  EXPECT_TRUE(a->IsChildOf(a));
  EXPECT_FALSE(p->IsChildOf(a));
}

TEST_F(TransformTest, FindsByRelativePathIncludingInactive) {
  GameObject* loading = GameObject::Create("Loading");
  GameObject* safe = GameObject::Create("SafeArea", loading->transform());
  GameObject* nn = GameObject::Create("NoNetwork", safe->transform(), false);
  EXPECT_EQ(loading->transform()->Find("SafeArea/NoNetwork"), nn->transform());
  EXPECT_EQ(loading->transform()->Find("SafeArea"), safe->transform());
  EXPECT_EQ(loading->transform()->Find("SafeArea/Missing"), nullptr);
  EXPECT_EQ(loading->transform()->Find(""), loading->transform());
}

TEST_F(TransformTest, MovesAndRotates) {
  Transform* t = GameObject::Create("T")->transform();
  t->SetEulerAngles({0, 90, 0});
  t->Translate({0, 0, 1});  // self space: along its forward (+X)
  ExpectNear(t->position(), {1, 0, 0});
  t->Translate({0, 0, 1}, Space::World);
  ExpectNear(t->position(), {1, 0, 1});
  // Adds to the yaw of 90 already there: 180 in all, so forward points to -Z.
  t->Rotate({0, 90, 0});
  ExpectNear(t->forward(), {0, 0, -1});
  // Starts again from no rotation, so that the world-space turn alone accounts for the forward
  // checked next.
  t->SetRotation(Quaternion::identity);
  t->Rotate({0, 1, 0}, 90, Space::World);
  ExpectNear(t->forward(), {1, 0, 0});
  t->SetPosition({0, 0, 0});
  t->LookAt(Vector3(0, 0, -5));
  ExpectNear(t->forward(), {0, 0, -1});
  t->SetPosition({1, 0, 0});
  t->RotateAround({0, 0, 0}, {0, 1, 0}, 90);  // +X swings to -Z
  ExpectNear(t->position(), {0, 0, -1});
}

TEST_F(TransformTest, HasChangedFollowsAncestors) {
  Transform* p = GameObject::Create("P")->transform();
  Transform* c = GameObject::Create("C", p)->transform();
  // Both flags are cleared first, so that a true below can only come from the write under test.
  p->SetHasChanged(false);
  c->SetHasChanged(false);
  p->SetLocalPosition({1, 0, 0});
  EXPECT_TRUE(p->hasChanged());
  EXPECT_TRUE(c->hasChanged());
  p->SetHasChanged(false);
  c->SetHasChanged(false);
  // A change marks the transform itself and those below it, never its parent.
  c->SetLocalScale({2, 2, 2});
  EXPECT_FALSE(p->hasChanged());
  EXPECT_TRUE(c->hasChanged());
}


// Which components take callbacks is found once per component; a copy answers for itself.
TEST_F(TransformTest, CallbacksReachEachListenerOnceAndACopyItsOwn) {
  ASSERT_TRUE(kCounterRegistered);
  Transform* holder = GameObject::Create("Holder")->transform();
  GameObject* src = GameObject::Create("Src");
  src->AddComponent<Plain>();
  auto* counter = src->AddComponent<CallbackCounter>();
  src->transform()->SetParent(holder, false);
  EXPECT_EQ(counter->parent_changes, 1);
  GameObject* copy = Object::Instantiate(src, holder);
  auto* copied = copy->GetComponent<CallbackCounter>();
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied, counter);
  // Taken as a baseline because placing the copy under the holder may already have counted; only
  // the detaching below is measured.
  const int before = copied->parent_changes;
  copy->transform()->SetParent(nullptr, false);
  EXPECT_EQ(copied->parent_changes, before + 1);
  EXPECT_EQ(counter->parent_changes, 1) << "the original heard nothing of its copy";
  // A listener added to the holder later hears of children coming.
  auto* on_holder = holder->gameObject()->AddComponent<CallbackCounter>();
  // The copy was detached above, so this is a real change of parent. The holder had children come
  // and go before it had a listener, so a remembered answer of "no listeners" has to be renewed
  // when one is added.
  copy->transform()->SetParent(holder, false);
  EXPECT_EQ(on_holder->children_changes, 1);
}

// Writing the size a rect already has marks it changed as any write, and reports no new dimensions.
TEST_F(TransformTest, TheSameSizeDeltaMarksChangedWithoutADimensionChange) {
  GameObject* go = GameObject::Create("R");
  auto* rt = go->AddComponent<RectTransform>();
  auto* counter = go->AddComponent<CallbackCounter>();
  rt->SetSizeDelta({40, 20});
  EXPECT_EQ(counter->dimension_changes, 1);
  // Clears the mark left by the first write, so that only the repeated write can set it again.
  rt->SetHasChanged(false);
  rt->SetSizeDelta({40, 20});
  EXPECT_TRUE(rt->hasChanged());
  EXPECT_EQ(counter->dimension_changes, 1);
  rt->SetSizeDelta({40, 21});
  EXPECT_EQ(counter->dimension_changes, 2);
  // With no parent rectangle to stretch against, the height is the size delta's y itself.
  EXPECT_EQ(rt->rect().height, 21);
}

}  // namespace
}  // namespace engine
