#include "engine/core/game_object.h"

#include <gtest/gtest.h>

#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

class Speed : public Behaviour {
 public:
  float value = 1;
  Ref<GameObject> target;
  void OnCloned(const CloneMap& map) override { target = map.Remap(target); }
};
class FastSpeed : public Speed {};
class NotCopyable : public Component {};

struct Registered {
  Registered() {
    ComponentRegistry::Register<Speed>("Speed");
    ComponentRegistry::Register<FastSpeed>("FastSpeed");
  }
};
const Registered kRegistered;

class GameObjectTest : public ::testing::Test {
 protected:
  FrameLoop loop;
};

TEST_F(GameObjectTest, HasATransformTagAndLayer) {
  GameObject* go = GameObject::Create("A");
  ASSERT_NE(go->transform(), nullptr);
  EXPECT_EQ(go->tag(), "Untagged");
  EXPECT_EQ(go->GetAllComponents().front(), go->transform());
  go->SetLayer(5);
  go->SetLayer(32);  // refused
  EXPECT_EQ(go->layer(), 5);
  EXPECT_EQ(go->scene(), SceneManager::GetActiveScene());
  go->SetName("B");
  EXPECT_EQ(go->transform()->name(), "B");
}

TEST_F(GameObjectTest, ActiveInHierarchyFollowsParents) {
  GameObject* p = GameObject::Create("P");
  GameObject* c = GameObject::Create("C", p->transform());
  EXPECT_TRUE(c->activeInHierarchy());
  p->SetActive(false);
  EXPECT_TRUE(c->activeSelf());
  EXPECT_FALSE(c->activeInHierarchy());
  c->transform()->SetParent(nullptr);
  EXPECT_TRUE(c->activeInHierarchy());
}

TEST_F(GameObjectTest, FindsComponentsByTypeAndRegisteredName) {
  GameObject* p = GameObject::Create("P");
  GameObject* c = GameObject::Create("C", p->transform());
  auto* fast = c->AddComponent<FastSpeed>();
  auto* speed = p->AddComponent<Speed>();
  EXPECT_EQ(p->GetComponent<Speed>(), speed);
  EXPECT_EQ(c->GetComponent<Speed>(), fast);  // a subtype counts
  EXPECT_EQ(p->GetComponentsInChildren<Speed>().size(), 2u);
  EXPECT_EQ(c->GetComponentInParent<Speed>(), fast);
  EXPECT_EQ(p->GetComponentInChildren<FastSpeed>(), fast);
  EXPECT_EQ(p->GetComponent("Speed"), speed);
  EXPECT_EQ(c->GetComponent("Speed"), fast);
  EXPECT_EQ(c->GetComponentInParent("FastSpeed"), fast);
  EXPECT_EQ(p->GetComponentInChildren("FastSpeed"), fast);
  EXPECT_EQ(p->GetComponent("Nope"), nullptr);
  c->SetActive(false);
  EXPECT_EQ(p->GetComponentInChildren<FastSpeed>(), nullptr);
  EXPECT_EQ(p->GetComponentInChildren<FastSpeed>(true), fast);
}

TEST_F(GameObjectTest, AddsComponentsByRegisteredName) {
  GameObject* go = GameObject::Create("A");
  Component* c = go->AddComponent("FastSpeed");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(dynamic_cast<FastSpeed*>(c), nullptr);
  EXPECT_EQ(c->TypeName(), "FastSpeed");
  EXPECT_EQ(go->AddComponent("Missing"), nullptr);
  EXPECT_NE(go->AddComponent("RectTransform"), nullptr);
  EXPECT_TRUE(ComponentRegistry::Contains("Transform"));
}

TEST_F(GameObjectTest, TheTransformEpochMovesExactlyWhenAnObjectsTransformChanges) {
  const uint64_t start = GameObject::TransformEpoch();
  GameObject* go = GameObject::Create("A");
  go->AddComponent<FastSpeed>();
  GameObject::Create("B", go->transform());
  EXPECT_EQ(GameObject::TransformEpoch(), start) << "creating objects and adding components keep every transform()";
  go->AddComponent("RectTransform");
  EXPECT_EQ(GameObject::TransformEpoch(), start + 1) << "a RectTransform replaced the Transform";
  GameObject* child = go->transform()->GetChild(0)->gameObject();
  Transform* child_transform = child->transform();
  Object::DestroyImmediate(go);
  EXPECT_EQ(GameObject::TransformEpoch(), start + 2) << "the destroyed object's transform() is gone";
  EXPECT_EQ(child->transform(), child_transform) << "its child, destroyed with it, keeps its own";
}

TEST_F(GameObjectTest, FindsByNamePathAndTag) {
  GameObject* loading = GameObject::Create("Loading");
  GameObject* safe = GameObject::Create("SafeArea", loading->transform());
  GameObject* nn = GameObject::Create("NoNetwork", safe->transform());
  nn->SetTag("Respawn");
  EXPECT_EQ(GameObject::Find("Loading/SafeArea/NoNetwork"), nn);
  EXPECT_EQ(GameObject::Find("/Loading/SafeArea"), safe);
  EXPECT_EQ(GameObject::Find("/SafeArea"), nullptr);  // not a root
  EXPECT_EQ(GameObject::Find("NoNetwork"), nn);
  EXPECT_EQ(GameObject::FindWithTag("Respawn"), nn);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Respawn").size(), 1u);
  nn->SetActive(false);  // global finds see active objects only
  EXPECT_EQ(GameObject::Find("Loading/SafeArea/NoNetwork"), nullptr);
  EXPECT_EQ(GameObject::Find("NoNetwork"), nullptr);
  EXPECT_EQ(GameObject::FindWithTag("Respawn"), nullptr);
  GameObject::DontDestroyOnLoad(loading);
  EXPECT_EQ(GameObject::Find("Loading/SafeArea"), safe);
}

TEST_F(GameObjectTest, InstantiateCopiesTheHierarchyWithFreshIds) {
  GameObject* src = GameObject::Create("Template", nullptr, false);
  src->SetTag("Player");
  src->SetLayer(3);
  src->transform()->SetLocalPosition({1, 2, 3});
  GameObject* child = GameObject::Create("Child", src->transform());
  auto* speed = src->AddComponent<Speed>();
  speed->value = 7;
  speed->target = child;
  child->AddComponent<NotCopyable>();

  GameObject* copy = Object::Instantiate(src);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetInstanceID(), src->GetInstanceID());
  EXPECT_EQ(copy->name(), "Template(Clone)");
  EXPECT_EQ(copy->tag(), "Player");
  EXPECT_EQ(copy->layer(), 3);
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_EQ(copy->transform()->position(), Vector3(1, 2, 3));
  ASSERT_EQ(copy->transform()->childCount(), 1);
  GameObject* copy_child = copy->transform()->GetChild(0)->gameObject();
  EXPECT_NE(copy_child, child);
  auto* copy_speed = copy->GetComponent<Speed>();
  ASSERT_NE(copy_speed, nullptr);
  EXPECT_EQ(copy_speed->value, 7);
  EXPECT_EQ(copy_speed->target.Get(), copy_child);              // remapped into the copy
  EXPECT_EQ(copy_child->GetComponent<NotCopyable>(), nullptr);  // left out, logged

  Transform* parent = GameObject::Create("Parent")->transform();
  GameObject* under = Object::Instantiate(src, parent);
  EXPECT_EQ(under->transform()->parent(), parent);
  EXPECT_EQ(under->transform()->localPosition(), Vector3(1, 2, 3));
}

TEST_F(GameObjectTest, InstantiatedActiveCopiesWake) {
  testing::CallLog().clear();
  GameObject* src = GameObject::Create("T", nullptr, false);
  src->AddComponent<testing::Recorder>();
  ComponentRegistry::Register<testing::Recorder>("Recorder");
  src->SetActive(true);
  testing::CallLog().clear();
  Object::Instantiate(src);
  EXPECT_EQ(testing::CallLog(), (std::vector<std::string>{"T(Clone).Awake", "T(Clone).OnEnable"}));
  testing::CallLog().clear();
}

TEST_F(GameObjectTest, DestroyedObjectsReadAsAbsentThroughRefs) {
  GameObject* go = GameObject::Create("A");
  GameObject* child = GameObject::Create("B", go->transform());
  auto* speed = child->AddComponent<Speed>();
  Ref<GameObject> ref = go;
  Ref<Speed> sref = speed;
  Ref<Component> cref = sref;
  const int id = go->GetInstanceID();
  EXPECT_EQ(ref.Get(), go);
  EXPECT_TRUE(cref);

  Object::Destroy(go);
  EXPECT_TRUE(ref);  // deferred: alive until the end of the frame
  loop.Step(0.02f);
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_EQ(sref.Get(), nullptr);
  EXPECT_EQ(cref.Lock(), nullptr);
  EXPECT_EQ(ref.instanceID(), id);
  EXPECT_EQ(GameObject::Find("A"), nullptr);
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);

  Ref<GameObject> none(static_cast<GameObject*>(nullptr));
  EXPECT_FALSE(none);
}

TEST_F(GameObjectTest, DelayedDestroyWaitsForScaledTime) {
  GameObject* go = GameObject::Create("A");
  Ref<GameObject> ref = go;
  Object::Destroy(go, 0.1f);
  loop.RunFrames(4, 0.02f);
  EXPECT_TRUE(ref);
  loop.RunFrames(2, 0.02f);
  EXPECT_FALSE(ref);
}

TEST_F(GameObjectTest, TransformCantBeDestroyedAlone) {
  GameObject* go = GameObject::Create("A");
  Object::DestroyImmediate(go->transform());
  Object::Destroy(go->transform());
  loop.Step(0.02f);
  EXPECT_FALSE(go->transform()->IsDestroyed());
  Object::DestroyImmediate(go);
  Object::DestroyImmediate(go);  // twice: nothing
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Destroyed objects leave their sibling list lazily (the list is compacted once, not erased from per object):
// whatever the order of destruction, counts, indexes, order, searches and copies see only the live objects.
TEST(GameObjectSiblings, DestroyedObjectsLeaveCountsIndexesAndOrderAtOnce) {
  struct Case {
    const char* name;
    std::vector<int> destroyed;  // indexes among 6 siblings, destroyed in this order
  };
  const Case cases[] = {
      {"none", {}},
      {"the first", {0}},
      {"one in the middle", {3}},
      {"the last", {5}},
      {"every other", {0, 2, 4}},
      {"all but one, back to front", {5, 4, 3, 1, 0}},
      {"all", {0, 1, 2, 3, 4, 5}},
  };
  for (bool under_parent : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (under_parent ? " (children)" : " (scene roots)"));
      FrameLoop loop;
      Scene scene = SceneManager::CreateScene("Siblings");
      GameObject* parent = GameObject::CreateInScene("Parent", scene);
      std::vector<GameObject*> objects;
      for (int i = 0; i < 6; ++i) {
        const std::string name = "S" + std::to_string(i);
        objects.push_back(under_parent ? GameObject::Create(name, parent->transform())
                                       : GameObject::CreateInScene(name, scene));
      }
      std::vector<std::string> live;
      for (int i = 0; i < 6; ++i) {
        if (std::find(c.destroyed.begin(), c.destroyed.end(), i) == c.destroyed.end()) live.push_back("S" + std::to_string(i));
      }
      for (int i : c.destroyed) {
        Object::DestroyImmediate(objects[static_cast<size_t>(i)]);
        // A read between two destructions sees the state so far.
        if (under_parent) EXPECT_GE(parent->transform()->childCount(), static_cast<int>(live.size()));
      }
      std::vector<std::string> seen;
      if (under_parent) {
        Transform* t = parent->transform();
        ASSERT_EQ(t->childCount(), static_cast<int>(live.size()));
        for (int i = 0; i < t->childCount(); ++i) {
          seen.push_back(t->GetChild(i)->gameObject()->name());
          EXPECT_EQ(t->GetChild(i)->GetSiblingIndex(), i);
        }
        GameObject* copy = Object::Instantiate(parent);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->transform()->childCount(), static_cast<int>(live.size()));
      } else {
        EXPECT_EQ(scene.rootCount(), static_cast<int>(live.size()) + 1);
        for (GameObject* g : scene.GetRootGameObjects()) {
          if (g != parent) seen.push_back(g->name());
        }
        EXPECT_EQ(parent->transform()->GetSiblingIndex(), 0);
      }
      EXPECT_EQ(seen, live);
      if (!live.empty()) {
        GameObject* last = GameObject::Find(under_parent ? "Parent/" + live.back() : live.back());
        ASSERT_NE(last, nullptr);
        last->transform()->SetAsFirstSibling();
        EXPECT_EQ(last->transform()->GetSiblingIndex(), 0);
      }
      loop.Step(0.02f);
    }
  }
}

}  // namespace
}  // namespace engine
