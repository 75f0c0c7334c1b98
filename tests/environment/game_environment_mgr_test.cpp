/*
 * Checks how the manager runs the life of a setting (fade in, hold, fade out, removal), how it
 * orders and finds settings, and how trigger volumes feed it weights from the camera's position.
 * Fade tests either call UpdateFadeSettingList with exact quarter-second steps or run whole frames
 * of 0.1 s. A step sets the weight from the time passed so far and then advances that time, so the
 * first step still shows the starting weight. A setting's weight field is both input and output:
 * it is read as the target when the setting is added and overwritten as the fade runs.
 */
#include "environment/game_environment_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "environment/direct_light_player.h"
#include "environment/environment_trigger.h"
#include "environment/fog_player.h"
#include "environment/go_active_player.h"
#include "environment/post_process_player.h"
#include "environment/skybox_player.h"
#include "tests/environment/environment_test_support.h"

namespace {

using GameEnvironment::EnvironmentTrigger;
using GameEnvironment::GameEnvironmentMgr;
using env_test::Setting;

// The weights of one setting after each step of 0.25 s (exact in binary), until it is removed.
std::vector<float> WeightsUntilRemoved(GameEnvironmentMgr* mgr, const GameEnvironment::EnvironmentSettingPtr& s,
                                       int max_steps = 64) {
  // Needs `s` to be the one setting in the manager, since the loop ends when the list is empty.
  // The step that removes the setting adds no value. The limit of 64 steps (16 s) ends the loop
  // for a setting that stays.
  std::vector<float> out;
  for (int i = 0; i < max_steps && !mgr->envSettingList().empty(); ++i) {
    mgr->UpdateFadeSettingList(0.25f);
    if (mgr->envSettingList().empty()) break;
    out.push_back(s->weight);
  }
  return out;
}

// The order is part of the contract, so each position is checked by type. The size check is fatal
// because the lines below index up to 4.
TEST(GameEnvironmentMgr, CreatesTheFivePlayersInTheirOrder) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  const auto& players = rig.mgr->playerList();
  ASSERT_EQ(players.size(), 5u);
  EXPECT_NE(dynamic_cast<GameEnvironment::PostProcessPlayer*>(players[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<GameEnvironment::DirectLightPlayer*>(players[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<GameEnvironment::SkyboxPlayer*>(players[2].get()), nullptr);
  EXPECT_NE(dynamic_cast<GameEnvironment::GOActivePlayer*>(players[3].get()), nullptr);
  EXPECT_NE(dynamic_cast<GameEnvironment::FogPlayer*>(players[4].get()), nullptr);
  EXPECT_EQ(rig.mgr->targetCamera(), rig.cam);
}

TEST(GameEnvironmentMgr, AFadeInOfZeroGivesTheTargetWeightAtOnceAndTwoSecondsGiveZero) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  // Both have the same target, so the difference in weight right after adding comes from the
  // fade-in time alone.
  auto now = Setting(0.8f), later = Setting(0.8f);
  rig.mgr->AddEnvironmentSetting(now, 0, -1, 1);
  rig.mgr->AddEnvironmentSetting(later, 2, -1, 1);
  EXPECT_FLOAT_EQ(now->weight, 0.8f);
  EXPECT_FLOAT_EQ(later->weight, 0.0f);
  // A second later the fade is half way (frames of 0.1 s run the fades after all updates).
  world.Frame(11);
  // The first frame works with time 0, so the 11th works with 1.0 s: 0.8 × 1.0 / 2 = 0.4. Ten
  // frames would give 0.36.
  EXPECT_NEAR(later->weight, 0.4f, 1e-5);
}

// A negative fade-in becomes 0, but a fade-out of 0 or less becomes 0.01, so the fade-out keeps a
// length to measure progress against. back() is the record just added, because records stay in the
// order of adding.
TEST(GameEnvironmentMgr, AFadeOutOfZeroOrLessIsStoredAsOneHundredthOfASecond) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  for (float fade_out : {0.0f, -3.0f}) {
    auto s = Setting(1);
    rig.mgr->AddEnvironmentSetting(s, -1, 1, fade_out);
    EXPECT_FLOAT_EQ(rig.mgr->fadeSettingInfoList().back().fade_out_time, 0.01f);
    EXPECT_FLOAT_EQ(rig.mgr->fadeSettingInfoList().back().fade_in_time, 0.0f);
  }
}

// A hold of 0 differs from a hold of -1: 0 lets the setting end by itself, while -1 keeps it until
// it is removed.
TEST(GameEnvironmentMgr, AHoldOfZeroFadesOutRightAfterTheFadeInAndRemovesTheSettingAtTheEnd) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto s = Setting(1);
  rig.mgr->AddEnvironmentSetting(s, 1, 0, 1);
  // Times 0 to 1 give the rise, 1.25 to 1.75 the fall; the ninth step, at time 2, removes the
  // setting. Quarters are exact in binary, so the floats can be compared for equality.
  EXPECT_EQ(WeightsUntilRemoved(rig.mgr, s), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f}));
  EXPECT_TRUE(rig.mgr->fadeSettingInfoList().empty());
}

// Passing false asks for a graceful end. What follows depends on the phase the setting is in at
// the time of the call.
TEST(GameEnvironmentMgr, RemovingDuringTheFadeInLetsItFinishAndDuringTheHoldStartsTheFadeOut) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto in = Setting(1);
  rig.mgr->AddEnvironmentSetting(in, 1, 5, 1);
  rig.mgr->UpdateFadeSettingList(0.25f);  // weight 0, pass 0.25
  rig.mgr->UpdateFadeSettingList(0.25f);  // weight 0.25, pass 0.5
  // The fade-in still climbs to 1, but the hold of 5 s is skipped: 0.75 follows directly after the
  // peak.
  rig.mgr->RemoveEnvironmentSetting(in, false);
  EXPECT_EQ(WeightsUntilRemoved(rig.mgr, in), (std::vector<float>{0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f}));

  // The list is empty again at this point, which the helper relies on. Six steps bring the time to
  // 1.5, half a second into the hold; the removal drops the rest of it, and the fade-out starts
  // from its top, so the next step still gives 1.
  auto held = Setting(1);
  rig.mgr->AddEnvironmentSetting(held, 1, 5, 1);
  for (int i = 0; i < 6; ++i) rig.mgr->UpdateFadeSettingList(0.25f);  // in the hold
  EXPECT_FLOAT_EQ(held->weight, 1);
  rig.mgr->RemoveEnvironmentSetting(held, false);
  EXPECT_EQ(WeightsUntilRemoved(rig.mgr, held), (std::vector<float>{1, 0.75f, 0.5f, 0.25f}));

  // A setting without end fades out from where its time stood still: one step past its fade-in.
  auto endless = Setting(1);
  // With no fade-in, the first step moves the time to 0.25 and the three after it leave it there.
  // On removal that 0.25 counts as fade-out already passed, so the first value is 0.75, not 1.
  rig.mgr->AddEnvironmentSetting(endless, 0, -1, 1);
  for (int i = 0; i < 4; ++i) rig.mgr->UpdateFadeSettingList(0.25f);
  EXPECT_FLOAT_EQ(rig.mgr->fadeSettingInfoList().back().pass_time, 0.25f);
  rig.mgr->RemoveEnvironmentSetting(endless, false);
  EXPECT_EQ(WeightsUntilRemoved(rig.mgr, endless), (std::vector<float>{0.75f, 0.5f, 0.25f}));
}

// Sorting is stable: of two equal priorities the one added first stays ahead. This matters beyond
// display, since players hand out weight in this order and the first may leave nothing for the
// second.
TEST(GameEnvironmentMgr, EqualPrioritiesKeepTheirOrderAndALaterHigherOneGoesFirst) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto a = Setting(1, 5, "a"), b = Setting(1, 5, "b"), c = Setting(1, 9, "c"), d = Setting(1, 1, "d");
  for (const auto& s : {a, b, c, d}) rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  std::vector<std::string> tags;
  for (const auto& s : rig.mgr->envSettingList()) tags.push_back(s->tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"c", "a", "b", "d"}));
  // The records keep the order they were added in.
  EXPECT_EQ(rig.mgr->fadeSettingInfoList().front().env_setting, a);
}

// Adding a setting that is already present replaces its run instead of making a second entry.
TEST(GameEnvironmentMgr, AddingTheSameSettingAgainRestartsItsFadeAndOperationsByTagReachTheOlder) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto s = Setting(1, 0, "t");
  rig.mgr->AddEnvironmentSetting(s, 1, -1, 1);
  for (int i = 0; i < 3; ++i) rig.mgr->UpdateFadeSettingList(0.25f);
  EXPECT_FLOAT_EQ(s->weight, 0.5f);
  // The running fade has left 0.5 here. Without this line the second run would climb to 0.5
  // instead of 1.
  s->weight = 1;  // the target is the weight at the moment it is added
  rig.mgr->AddEnvironmentSetting(s, 1, -1, 1);
  EXPECT_EQ(rig.mgr->envSettingList().size(), 1u);
  EXPECT_FLOAT_EQ(s->weight, 0);

  // Two settings now share the tag and the priority. Lookup returns the one ahead in the list, and
  // removal by tag takes out that one alone.
  auto newer = Setting(1, 0, "t");
  rig.mgr->AddEnvironmentSetting(newer, 0, -1, 1);
  EXPECT_EQ(rig.mgr->GetEnvironmentSetting("t"), s);
  rig.mgr->RemoveEnvironmentSetting("t", true);
  EXPECT_EQ(rig.mgr->GetEnvironmentSetting("t"), newer);
  // An unknown tag and the numbers 7 and -1, with a single setting in the list, must leave the
  // list as it is.
  rig.mgr->RemoveEnvironmentSetting("none", true);
  rig.mgr->RemoveEnvironmentSetting(7, true);
  rig.mgr->RemoveEnvironmentSetting(-1, true);
  EXPECT_EQ(rig.mgr->envSettingList().size(), 1u);
}

// One row: the fade distance, the camera's place on the x axis, and the weight expected from 1 -
// d² / fade_dist², where d is the distance to the box surface.
struct TriggerCase {
  float fade_dist;
  float camera_x;  // the box spans -1..1
  float weight;
};

// The square makes the weight fall slowly near the volume: half way out it is 1 - 1/4 = 0.75,
// where a linear fade would give 0.5. A fade_dist of 0 has no range to divide by, so its rows pin
// the two sides of the surface.
TEST(EnvironmentTrigger, WeighsTheCameraByItsSquaredDistanceToTheCollider) {
  const TriggerCase cases[] = {
      {2, 0.5f, 1},     // inside
      {2, 2, 0.75f},    // half of fade_dist outside: (4 - 1) / 4
      {2, 3, 0},        // at fade_dist
      {2, 3.5f, 0},     // beyond
      {0, 1, 1},        // fade_dist 0: on the collider
      {0, 1.01f, 0},    // and just outside
  };
  for (const auto& c : cases) {
    env_test::World world;
    auto rig = env_test::MakeRig(engine::Vector3(c.camera_x, 0, 0));
    engine::GameObject* vol = engine::GameObject::Create("Volume");
    // Inactive until configured: enabling the volume is what puts its setting into the manager, so
    // the distance and the priority must be set by then.
    vol->SetActive(false);
    auto* box = vol->AddComponent<engine::BoxCollider>();
    box->SetSize(engine::Vector3(2, 2, 2));
    auto* trigger = vol->AddComponent<EnvironmentTrigger>();
    trigger->fade_dist = c.fade_dist;
    trigger->env_setting->priority = 3;
    vol->SetActive(true);
    // The test did not ask for this; the trigger component turns its collider into a trigger.
    EXPECT_TRUE(box->isTrigger());
    ASSERT_EQ(rig.mgr->envSettingList().size(), 1u);
    EXPECT_EQ(rig.mgr->envSettingList()[0], trigger->env_setting);
    world.Frame(2);
    EXPECT_NEAR(trigger->env_setting->weight, c.weight, 1e-6) << "fade_dist " << c.fade_dist << " at " << c.camera_x;
    ASSERT_EQ(rig.mgr->triggerWeightList().size(), 1u);
    EXPECT_NEAR(rig.mgr->triggerWeightList()[0], c.weight, 1e-6);
    // Disabling takes the setting out at once, with no fade, and clears the shared trigger list
    // for the next case.
    vol->SetActive(false);
    EXPECT_TRUE(rig.mgr->envSettingList().empty());
    EXPECT_TRUE(EnvironmentTrigger::getTriggers().empty());
  }
}

// Without a collider there is nothing to be inside of: the volume weighs nothing at any distance, and
// says so once however many frames weigh it.
TEST(EnvironmentTrigger, AVolumeWithoutAColliderOrWhoseColliderWasDestroyedWeighsNothingAndLogsOnce) {
  // Log lines are compared as a whole, so the quoted part must match the object's name below.
  const std::string missing = "EnvironmentTrigger \"Volume\" has no collider: the volume weighs nothing";
  for (const bool destroy_later : {false, true}) {
    for (const float camera_x : {0.0f, 2.0f, 100.0f}) {  // inside the box, near it, far away
      env_test::World world;
      // Created before the volume, so an error logged while it is being enabled is counted too.
      env_test::ErrorLog log;
      auto rig = env_test::MakeRig(engine::Vector3(camera_x, 0, 0));
      engine::GameObject* vol = engine::GameObject::Create("Volume");
      vol->SetActive(false);
      engine::BoxCollider* box = destroy_later ? vol->AddComponent<engine::BoxCollider>() : nullptr;
      auto* trigger = vol->AddComponent<EnvironmentTrigger>();
      trigger->fade_dist = 2;
      vol->SetActive(true);
      // With its box still there the volume must first gain weight near the camera. That shows the
      // later 0 replaces an old value rather than being the starting one. At 100 the camera is out
      // of range even with the box.
      if (destroy_later) {
        world.Frame();
        if (camera_x < 10) EXPECT_GT(trigger->env_setting->weight, 0) << "at " << camera_x << ", with its box";
        engine::Object::DestroyImmediate(box);
      }
      // Five frames weigh the volume, yet one line may be logged.
      world.Frame(5);
      EXPECT_EQ(trigger->env_setting->weight, 0) << "at " << camera_x << (destroy_later ? ", box destroyed" : "");
      ASSERT_EQ(rig.mgr->triggerWeightList().size(), 1u);
      EXPECT_EQ(rig.mgr->triggerWeightList()[0], 0);
      EXPECT_EQ(log.Count(missing), 1) << "at " << camera_x;
      vol->SetActive(false);
    }
  }
}

// Weights are set while a camera renders, so the last camera to do so decides the final value. The
// rig's camera sits inside the sphere and gives 1; the far one would give 0.
TEST(EnvironmentTrigger, OnlyTheManagersCameraOrASceneViewRunsThePreCullStep) {
  env_test::World world;
  auto rig = env_test::MakeRig(engine::Vector3(0, 0, 0));
  engine::GameObject* vol = engine::GameObject::Create("Volume");
  vol->AddComponent<engine::SphereCollider>();
  auto* trigger = vol->AddComponent<EnvironmentTrigger>();
  // Another camera far away does not weigh the volume for this manager.
  engine::GameObject* other = engine::GameObject::Create("Other");
  other->transform()->SetPosition(engine::Vector3(100, 0, 0));
  auto* cam2 = other->AddComponent<engine::Camera>();
  // Rendering last is what gives the test its force: if this camera ran the step, its 0 would
  // overwrite the 1.
  cam2->SetDepth(5);  // renders after the manager's camera
  world.Frame();
  EXPECT_FLOAT_EQ(trigger->env_setting->weight, 1);
  cam2->SetCameraType(engine::CameraType::SceneView);
  world.Frame();
  EXPECT_FLOAT_EQ(trigger->env_setting->weight, 0);
}

// The callback lists are shared by all cameras, so the sizes are compared with those just before.
// The last frame renders the camera that is still there; a callback left behind would run on a
// destroyed manager.
TEST(GameEnvironmentMgr, DestroyingTheManagerStopsItsNotificationsAndDropsItsLists) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  rig.mgr->AddEnvironmentSetting(Setting(1), 0, -1, 1);
  const size_t pre_cull = engine::Camera::onPreCull.size(), post_render = engine::Camera::onPostRender.size();
  engine::Object::DestroyImmediate(rig.mgr);
  EXPECT_EQ(engine::Camera::onPreCull.size(), pre_cull - 1);
  EXPECT_EQ(engine::Camera::onPostRender.size(), post_render - 1);
  world.Frame();
}

}  // namespace
