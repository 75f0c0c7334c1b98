/*
 * Tests the scene object that drives tweens from the frame loop. The first tween creates "TweenGo"
 * with a TweenComponent on it, later tweens share it, and it survives scene loads. The manager
 * keeps a static pointer to that component, which goes null when the object is destroyed, until
 * another tween creates a new driver.
 */
#include "tween/tween_component.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "tests/tween/tween_world.h"
#include "tween/tween_extensions.h"

namespace Tweening {
namespace {

using engine::GameObject;
using engine::SceneManager;
using testing::TweenWorld;

TEST(TweenComponent, DriverIsCreatedWithTheFirstTweenAndKeptAcrossSceneLoads) {
  TweenWorld w;
  EXPECT_EQ(GameObject::Find("TweenGo"), nullptr);
  auto source = std::make_shared<engine::MemorySceneSource>();
  source->Add("Level", [](engine::Scene, int) { GameObject::Create("LevelRoot"); });
  SceneManager::AddSceneSource(source);

  float v = 0;
  // Takes w.go out of the scene that the load replaces. scene_object is left in it, so doomed
  // loses its target.
  GameObject::DontDestroyOnLoad(w.go);
  auto t = w.Float(&v, 1, 10);
  GameObject* scene_object = GameObject::Create("InTheScene");
  auto doomed = TweenExtensions::MoveTween(scene_object->transform(), {1, 1, 1}, 10);
  GameObject* driver = GameObject::Find("TweenGo");
  ASSERT_NE(driver, nullptr);
  EXPECT_NE(driver->GetComponent<TweenComponent>(), nullptr);
  EXPECT_EQ(TweenManager::tween_comp(), driver->GetComponent<TweenComponent>());
  EXPECT_EQ(driver->scene(), SceneManager::dontDestroyOnLoadScene());
  auto t2 = w.Float(&v, 1, 10);
  EXPECT_EQ(GameObject::Find("TweenGo"), driver);  // one driver

  SceneManager::LoadScene("Level");
  w.loop.RunFrames(2, 0.1f);
  ASSERT_NE(GameObject::Find("LevelRoot"), nullptr);
  EXPECT_EQ(GameObject::Find("TweenGo"), driver);
  EXPECT_TRUE(t->is_active_);
  EXPECT_GT(v, 0.0f);
  EXPECT_FALSE(doomed->is_active_);  // its target went with the old scene
  SceneManager::RemoveSceneSource(source);
}

TEST(TweenComponent, AdvancesTweensFrameByFrameWithTheScaledStep) {
  TweenWorld w;
  engine::Transform* tr = w.go->transform();
  auto t = TweenExtensions::MoveTween(tr, {10, 0, 0}, 1);
  std::vector<float> xs;
  for (int i = 0; i < 3; ++i) {
    w.loop.Step(0.25f);
    xs.push_back(tr->position().x);
  }
  EXPECT_NEAR(xs[0], 2.5f, 1e-4);
  EXPECT_NEAR(xs[1], 5.0f, 1e-4);
  EXPECT_NEAR(xs[2], 7.5f, 1e-4);
  engine::Time::SetTimeScale(2);
  TweenManager::tween_comp()->time_scale_ = 0.5f;
  w.loop.Step(0.125f);  // 0.125 × 2 × 0.5
  // The two scales cancel out, so the frame advances the tween by 0.125 s: 7.5 + 10 × 0.125 =
  // 8.75.
  EXPECT_NEAR(tr->position().x, 8.75f, 1e-4);
}

TEST(TweenComponent, ADriverDestroyedFromOutsideIsRecreatedByTheNextTween) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 1, 1);
  engine::Object::DestroyImmediate(GameObject::Find("TweenGo"));
  // The pointer is already null here, with no frame run since the driver was destroyed.
  EXPECT_EQ(TweenManager::tween_comp(), nullptr);
  auto t2 = w.Float(&v, 1, 1);
  EXPECT_NE(TweenManager::tween_comp(), nullptr);
  EXPECT_NE(GameObject::Find("TweenGo"), nullptr);
}

}  // namespace
}  // namespace Tweening
