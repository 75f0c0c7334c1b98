// Scenes from scene bundles, loaded through the SceneManager.
#include <gtest/gtest.h>

#include "content_test_support.h"
#include "engine/content/bundle_scene_source.h"
#include "engine/content/component_fields.h"
#include "engine/core/behaviour.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"

namespace engine {
namespace {

using testing::J;

// Carries one reference to be filled from scene data and counts its Awake calls, so a test can
// tell whether activation woke it, and how often.
class Spawner : public Behaviour {
 public:
  Ref<Transform> point_;
  int awakened = 0;
  void Awake() override { ++awakened; }
};

class BundleSceneSourceTest : public testing::ContentTest {
 protected:
  // Both registrations use the string that the JSON gives as "type". They run before SceneBundle
  // builds or loads anything, so the component and its field are known by then.
  BundleSceneSourceTest() {
    ComponentRegistry::Register<Spawner>("Spawner");
    ComponentFields::Register<Spawner>("Spawner").Field("point_", &Spawner::point_);
  }
  // A scene bundle with "Scenes/Level1" (a world with `extra` filler objects) and "Scenes/Town".
  std::shared_ptr<AssetBundle> SceneBundle(int extra) {
    J fill = J::array();
    for (int i = 0; i < extra; ++i) fill.push_back(J{{"name", "Rock" + std::to_string(i)}});
    // In a scene the "$ref" path begins with the root's name, "World/Spawn", as a scene can have
    // several roots. World, Spawn and Filler add three objects to the `extra` ones.
    dir.WriteJson("level1.json",
                  J{{"roots", J::array({J{{"name", "World"},
                                          {"components", J::array({J{{"type", "Spawner"},
                                                                     {"fields", {{"point_", {{"$ref", "World/Spawn"},
                                                                                             {"component", "Transform"}}}}}}})},
                                          {"children", J::array({J{{"name", "Spawn"},
                                                                   {"transform", {{"position", {4, 0, 2}}}}}})}},
                                        J{{"name", "Filler"}, {"children", fill}}})}});
    dir.WriteJson("town.json", J{{"roots", J::array({J{{"name", "Square"}}})}});
    // Each scene is listed under its "path", not its file name; the last part of that path,
    // "Level1", also serves as the scene's name.
    auto set = BuildSet(J{{"bundles", J::array({J{{"name", "_map.level1.abd"},
                                                {"scenes", J::array({J{{"file", "level1.json"}, {"path", "Scenes/Level1"}},
                                                                     J{{"file", "town.json"}, {"path", "Scenes/Town"}}})}}})}});
    return Load(set["_map.level1.abd"]);
  }
};

TEST_F(BundleSceneSourceTest, AdditiveLoadHoldsAtNinetyPercentUntilAllowed) {
  auto bundle = SceneBundle(600);
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->isStreamedSceneAssetBundle());
  EXPECT_EQ(bundle->GetAllScenePaths(), (std::vector<std::string>{"Scenes/Level1", "Scenes/Town"}));
  // A scene bundle hands out no assets, so even the name of an object inside a scene gives null.
  EXPECT_FALSE(bundle->LoadAsset("World"));

  auto op = SceneManager::LoadSceneAsync("Level1", LoadSceneMode::Additive);
  ASSERT_TRUE(op) << logs.All();
  // Activation is held back before the first step, so the load cannot finish inside the loops
  // below.
  op->SetAllowSceneActivation(false);
  float last = op->progress();
  // Three steps cover the objects: 256, 512, then 603. Progress may stand still between steps but
  // must not fall.
  for (int i = 0; i < 3; ++i) {  // 603 objects at 256 a step
    loop.Step(1.0f / 30);
    EXPECT_GE(op->progress(), last);
    last = op->progress();
  }
  for (int i = 0; i < 5; ++i) {
    loop.Step(1.0f / 30);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
  }
  // The scene can already be found by name while it waits, but it does not count as loaded until
  // it is activated.
  Scene scene = SceneManager::GetSceneByName("Level1");
  ASSERT_TRUE(scene.IsValid());
  EXPECT_FALSE(scene.isLoaded());
  op->SetAllowSceneActivation(true);
  loop.Step(1.0f / 30);
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(scene.isLoaded());
  EXPECT_EQ(scene.path(), "Scenes/Level1");
  EXPECT_EQ(SceneManager::sceneCount(), 2);  // additive: the first scene stays
  GameObject* world = GameObject::Find("World");
  ASSERT_TRUE(world);
  auto* spawner = world->GetComponent<Spawner>();
  ASSERT_TRUE(spawner);
  EXPECT_EQ(spawner->awakened, 1);
  ASSERT_TRUE(spawner->point_);
  // World has no transform in the JSON, so Spawn's world position equals its local one.
  EXPECT_EQ(spawner->point_->position(), Vector3(4, 0, 2));
  EXPECT_EQ(GameObject::Find("Filler")->transform()->childCount(), 600);
}

TEST_F(BundleSceneSourceTest, ScenesLoadByPathAndSinglyAndNotAfterUnload) {
  auto bundle = SceneBundle(0);
  // The result is checked after a loop step, which gives the requested scene change a frame to
  // take effect.
  SceneManager::LoadScene("scenes/town");  // path, case ignored
  loop.Step(1.0f / 30);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Town");
  EXPECT_EQ(SceneManager::sceneCount(), 1);  // single: the others went
  EXPECT_TRUE(GameObject::Find("Square"));

  // Unloading the bundle withdraws its scenes from lookup, so the request gives no operation,
  // although "Level1" was never loaded here.
  bundle->Unload(false);
  EXPECT_FALSE(SceneManager::LoadSceneAsync("Level1", LoadSceneMode::Additive));
}

}  // namespace
}  // namespace engine
