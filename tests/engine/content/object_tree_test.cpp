// Object templates and their instantiation.
#include <gtest/gtest.h>

#include "content_test_support.h"
#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/core/behaviour.h"
#include "engine/core/rect_transform.h"
#include "engine/core/transform.h"
#include "engine/render/material.h"

namespace engine {
namespace {

using testing::J;

// Has a field for each kind of value the templates are tested with: plain numbers and text, math
// types, a curve, references to an object, a Transform and its own type, lists, and an asset
// pointer. `awakened` is not registered as a field, so it reflects Awake calls and not template
// data.
class Mover : public Behaviour {
 public:
  float speed_ = 0;
  int count_ = 0;
  std::string label_;
  bool on_ = false;
  Vector3 offset_;
  Quaternion turn_;
  Color tint_;
  AnimationCurve fade_;
  Ref<GameObject> target_;
  Ref<Transform> hand_;
  Ref<Mover> buddy_;
  std::vector<Vector3> points_;
  std::vector<Ref<GameObject>> group_;
  std::shared_ptr<Material> mat_;
  int awakened = 0;
  void Awake() override { ++awakened; }
};

// The registry lets the name "Mover" create the component, and the field table maps JSON keys to
// members. A member left out here would be reported as an unknown field when a template sets it.
void RegisterMover() {
  ComponentRegistry::Register<Mover>("Mover");
  ComponentFields::Register<Mover>("Mover")
      .Field("speed_", &Mover::speed_)
      .Field("count_", &Mover::count_)
      .Field("label_", &Mover::label_)
      .Field("on_", &Mover::on_)
      .Field("offset_", &Mover::offset_)
      .Field("turn_", &Mover::turn_)
      .Field("tint_", &Mover::tint_)
      .Field("fade_", &Mover::fade_)
      .Field("target_", &Mover::target_)
      .Field("hand_", &Mover::hand_)
      .Field("buddy_", &Mover::buddy_)
      .Field("points_", &Mover::points_)
      .Field("group_", &Mover::group_)
      .Field("mat_", &Mover::mat_);
}

class ObjectTree : public testing::ContentTest {
 protected:
  // Runs for each test, so registering the same names repeatedly within one process has to be
  // acceptable.
  ObjectTree() { RegisterMover(); }

  // Writes the tree under a fixed file name, so the asset is loaded as "Hero" whatever the root
  // object is called. `more_assets` is taken by value because the template's own entry is appended
  // to it.
  std::shared_ptr<AssetBundle> TemplateBundle(const J& tree, J more_assets = J::array()) {
    dir.WriteJson("Hero.prefab.json", tree);
    more_assets.push_back(J{{"file", "Hero.prefab.json"}, {"type", "GameObject"}});
    auto set = BuildSet(J{{"bundles", J::array({J{{"name", "units.abd"}, {"assets", more_assets}}})}});
    return Load(set["units.abd"]);
  }
};

// Reference paths start below the root and leave its name out: "Body/Arm/Hand" is a descendant and
// "" is the root itself. Values appear both bare, as in "turn_", and tagged, as in "$vec3";
// "points_" mixes the two forms in one list. Hand is inactive, so references to inactive objects
// are covered too.
const J kHero = J::parse(R"({
  "name": "Hero", "tag": "Player", "layer": 8,
  "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
  "components": [{"type": "Mover", "fields": {
     "speed_": 2.5, "count_": 7, "label_": "hi", "on_": true,
     "offset_": {"$vec3": [1, 0, 0]}, "turn_": [0, 0, 90], "tint_": {"$color": "#00FF00"},
     "fade_": {"$curve": {"keys": [[0, 1], [1, 0]]}},
     "target_": {"$ref": "Body/Arm/Hand"}, "hand_": {"$ref": "Body/Arm/Hand", "component": "Transform"},
     "buddy_": {"$ref": "Body", "component": "Mover"},
     "points_": [[0, 0, 0], {"$vec3": [1, 1, 1]}], "group_": [{"$ref": ""}, {"$ref": "Body"}]}}],
  "children": [
    {"name": "Body", "components": [{"type": "Mover", "fields": {"target_": {"$ref": ""}, "speed_": 1}}],
     "children": [{"name": "Arm", "children": [{"name": "Hand", "active": false}]}]},
    {"name": "Hat"}]
})");

TEST_F(ObjectTree, TemplateKeepsPoseValuesAndReferences) {
  auto tmpl = TemplateBundle(kHero)->LoadAsset<GameObject>("Hero");
  ASSERT_TRUE(tmpl) << logs.All();
  EXPECT_EQ(tmpl->name(), "Hero");
  EXPECT_EQ(tmpl->tag(), "Player");
  EXPECT_EQ(tmpl->layer(), 8);
  EXPECT_FALSE(tmpl->activeInHierarchy());  // templates stay dormant
  EXPECT_EQ(tmpl->transform()->localPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(tmpl->transform()->localScale(), Vector3(2, 2, 2));
  EXPECT_EQ(tmpl->transform()->childCount(), 2);
  auto* m = tmpl->GetComponent<Mover>();
  ASSERT_TRUE(m);
  // Awake has not run, because the template is never active.
  EXPECT_EQ(m->awakened, 0);
  EXPECT_EQ(m->speed_, 2.5f);
  EXPECT_EQ(m->count_, 7);
  EXPECT_EQ(m->label_, "hi");
  EXPECT_TRUE(m->on_);
  EXPECT_EQ(m->offset_, Vector3(1, 0, 0));
  EXPECT_EQ(m->turn_, Quaternion::Euler(0, 0, 90));
  EXPECT_EQ(m->tint_, Color::green);
  // The keys run from 1 at time 0 to 0 at time 1, so the middle gives 0.5.
  EXPECT_FLOAT_EQ(m->fade_.Evaluate(0.5f), 0.5f);
  Transform* hand = tmpl->transform()->Find("Body/Arm/Hand");
  ASSERT_TRUE(hand);
  EXPECT_FALSE(hand->gameObject()->activeSelf());
  // The root's component refers to a grandchild's child that comes later in the JSON, so the
  // reference can only be bound once the whole tree exists.
  EXPECT_EQ(m->target_.Get(), hand->gameObject());
  EXPECT_EQ(m->hand_.Get(), hand);
  EXPECT_EQ(m->buddy_.Get(), tmpl->transform()->Find("Body")->gameObject()->GetComponent<Mover>());
  EXPECT_EQ(m->points_, (std::vector<Vector3>{{0, 0, 0}, {1, 1, 1}}));
  ASSERT_EQ(m->group_.size(), 2u);
  // The empty path leads back to the root, here from a component on the root itself.
  EXPECT_EQ(m->group_[0].Get(), tmpl.get());
  EXPECT_FALSE(GameObject::Find("Hero"));  // not part of any scene search
}

TEST_F(ObjectTree, TwoInstancesAreIndependentCopiesWithTheirOwnReferences) {
  auto tmpl = TemplateBundle(kHero)->LoadAsset<GameObject>("Hero");
  ASSERT_TRUE(tmpl);
  GameObject* a = Object::Instantiate(tmpl.get());
  GameObject* b = Object::Instantiate(tmpl.get());
  ASSERT_TRUE(a && b);
  // A set drops duplicates, so three entries mean that template and copies have distinct ids.
  std::set<int> ids = {tmpl->GetInstanceID(), a->GetInstanceID(), b->GetInstanceID()};
  EXPECT_EQ(ids.size(), 3u);
  for (GameObject* copy : {a, b}) {
    EXPECT_TRUE(copy->activeInHierarchy());
    auto* m = copy->GetComponent<Mover>();
    ASSERT_TRUE(m);
    // Awake runs once per copy, in contrast to the template, where the count stays 0.
    EXPECT_EQ(m->awakened, 1);
    Transform* hand = copy->transform()->Find("Body/Arm/Hand");
    ASSERT_TRUE(hand);
    EXPECT_NE(hand->GetInstanceID(), tmpl->transform()->Find("Body/Arm/Hand")->GetInstanceID());
    // A plain member copy would leave this pointing at the template's Hand. Instantiate has to
    // redirect references that lie inside the copied tree, at any depth.
    EXPECT_EQ(m->target_.Get(), hand->gameObject()) << "references point into the same copy";
    EXPECT_EQ(m->hand_.Get(), hand);
    EXPECT_EQ(m->buddy_.Get(), copy->transform()->Find("Body")->gameObject()->GetComponent<Mover>());
    EXPECT_EQ(m->group_[0].Get(), copy);
    // This one points upwards, from the child's component to the root of the same copy.
    EXPECT_EQ(copy->transform()->Find("Body")->gameObject()->GetComponent<Mover>()->target_.Get(), copy);
    EXPECT_EQ(m->speed_, 2.5f);
  }
  // Changing a value and a name in one copy must show neither in the other copy nor in the
  // template's references.
  a->GetComponent<Mover>()->speed_ = 9;
  a->transform()->Find("Hat")->gameObject()->SetName("Cap");
  EXPECT_EQ(b->GetComponent<Mover>()->speed_, 2.5f);
  EXPECT_TRUE(b->transform()->Find("Hat"));
  EXPECT_EQ(tmpl->GetComponent<Mover>()->target_.Get(), tmpl->transform()->Find("Body/Arm/Hand")->gameObject());

  // A copy of a copy points into itself too.
  GameObject* c = Object::Instantiate(a);
  // The source's references already point into `a`, so the redirection has to work from the object
  // being copied and not from the original template.
  EXPECT_EQ(c->GetComponent<Mover>()->target_.Get(), c->transform()->Find("Body/Arm/Hand")->gameObject());
}

// Bad data passes the build, as BuildSet would fail the test otherwise, and is reported while
// loading. Each message carries the object's path, and good fields beside bad ones still apply:
// "label_" arrives although its neighbours are skipped.
TEST_F(ObjectTree, BadComponentsAndFieldsAreLoggedWithThePathAndSkipped) {
  J tree = J::parse(R"({"name": "Root", "children": [{"name": "Child", "components": [
      {"type": "NoSuchComponent", "fields": {"x": 1}},
      {"type": "Mover", "fields": {"speed_": "fast", "count_": 1.5, "nope_": 1, "label_": "kept",
                                   "points_": [[1, 2]], "target_": {"$asset": "Missing", "type": "GameObject"}}}]}]})");
  auto tmpl = TemplateBundle(tree)->LoadAsset<GameObject>("Hero");
  ASSERT_TRUE(tmpl);
  GameObject* child = tmpl->transform()->Find("Child")->gameObject();
  auto* m = child->GetComponent<Mover>();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->label_, "kept");
  // A skipped field keeps the member's initial value, 0 here.
  EXPECT_EQ(m->speed_, 0);
  EXPECT_EQ(child->GetAllComponents().size(), 2u);  // Transform and Mover
  EXPECT_TRUE(logs.Contains("Root/Child: unknown component type NoSuchComponent, skipped")) << logs.All();
  EXPECT_TRUE(logs.Contains("Root/Child: Mover.speed_ expects number, the value is string, skipped")) << logs.All();
  EXPECT_TRUE(logs.Contains("Root/Child: Mover.count_ expects an integer, the value is 1.5")) << logs.All();
  EXPECT_TRUE(logs.Contains("Root/Child: Mover has no field \"nope_\", skipped")) << logs.All();
  // The element has two numbers where a vector3 needs three; the message gives its position in the
  // list.
  EXPECT_TRUE(logs.Contains("Mover.points_ element 0: expects vector3")) << logs.All();
  EXPECT_TRUE(logs.Contains("Mover.target_ asset \"Missing\" cannot be loaded")) << logs.All();
}

TEST_F(ObjectTree, RectTransformValuesAreApplied) {
  J tree = J::parse(R"({"name": "Panel", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1],
      "pivot": [0, 1], "sizeDelta": [-20, -10], "anchoredPosition": [5, 6, 7]}})");
  auto tmpl = TemplateBundle(tree)->LoadAsset<GameObject>("Hero");
  ASSERT_TRUE(tmpl);
  // The "rectTransform" key makes the object's transform a RectTransform instead of a plain
  // Transform, which the cast proves.
  auto* rt = dynamic_cast<RectTransform*>(tmpl->transform());
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->anchorMax(), Vector2(1, 1));
  EXPECT_EQ(rt->pivot(), Vector2(0, 1));
  EXPECT_EQ(rt->sizeDelta(), Vector2(-20, -10));
  // "anchoredPosition" may have a third number, which ends up as z.
  EXPECT_EQ(rt->anchoredPosition3D(), Vector3(5, 6, 7));
  GameObject* copy = Object::Instantiate(tmpl.get());
  // The copy must keep the derived transform type, not fall back to the base.
  EXPECT_TRUE(dynamic_cast<RectTransform*>(copy->transform()));
}

// One reference names no bundle and is found in the template's own; the other names "mats.abd" and
// needs that bundle to be loaded as well.
TEST_F(ObjectTree, AssetReferencesResolveInTheSameAndInOtherLoadedBundles) {
  dir.WriteJson("red.json", J{{"shader", "Test/Plain"}});
  dir.WriteJson("blue.json", J{{"shader", "Test/Plain"}});
  dir.WriteJson("Hero.prefab.json",
                J::parse(R"({"name": "Hero", "components": [{"type": "Mover", "fields": {
                    "mat_": {"$asset": "red", "type": "Material"}}}],
                  "children": [{"name": "Other", "components": [{"type": "Mover", "fields": {
                    "mat_": {"$asset": "blue", "type": "Material", "bundle": "mats.abd"}}}]}]})"));
  // The manifest declares no dependency between the two bundles; the builder has to derive it from
  // the "$asset" reference.
  auto set = BuildSet(J{{"bundles", J::array({J{{"name", "units.abd"},
                                               {"assets", J::array({J{{"file", "Hero.prefab.json"}, {"type", "GameObject"}},
                                                                    J{{"file", "red.json"}, {"type", "Material"}}})}},
                                              J{{"name", "mats.abd"},
                                                {"assets", J::array({J{{"file", "blue.json"}, {"type", "Material"}}})}}})}});
  // Both bundles are loaded before the template is requested, so the reference into mats.abd has
  // something to resolve against.
  auto mats = Load(set["mats.abd"]);
  auto units = Load(set["units.abd"]);
  EXPECT_EQ(units->dependencies(), std::vector<std::string>{"mats.abd"});  // found from the reference
  auto tmpl = units->LoadAsset<GameObject>("Hero");
  ASSERT_TRUE(tmpl);
  // Comparing the pointers shows that the field shares the very Material that LoadAsset returns,
  // and not a second one with equal contents.
  EXPECT_EQ(tmpl->GetComponent<Mover>()->mat_, units->LoadAsset<Material>("red"));
  EXPECT_EQ(tmpl->transform()->Find("Other")->gameObject()->GetComponent<Mover>()->mat_, mats->LoadAsset<Material>("blue"));
}

TEST_F(ObjectTree, ARootWithoutANameTakesTheAssetName) {
  auto tmpl = TemplateBundle(J{{"children", J::array({J{{"name", "Child"}}})}})->LoadAsset<GameObject>("Hero");
  ASSERT_TRUE(tmpl);
  EXPECT_EQ(tmpl->name(), "Hero");
  // Copies take the template's name with "(Clone)" appended, so the name filled in from the asset
  // carries over.
  EXPECT_EQ(Object::Instantiate(tmpl.get())->name(), "Hero(Clone)");
}

TEST_F(ObjectTree, UnloadWithObjectsDestroysTheTemplate) {
  auto bundle = TemplateBundle(kHero);
  auto tmpl = bundle->LoadAsset<GameObject>("Hero");
  // The handle tells whether the object still lives. `tmpl` is still held when the bundle is
  // unloaded, yet the handle must turn false: Unload(true) destroys the object regardless of
  // remaining pointers.
  Ref<GameObject> handle(tmpl.get());
  GameObject* copy = Object::Instantiate(tmpl.get());
  bundle->Unload(true);
  EXPECT_FALSE(handle);
  EXPECT_TRUE(copy->GetComponent<Mover>());  // copies are the scene's, not the bundle's
}

}  // namespace
}  // namespace engine
