/*
 * Drives the light, fog, skybox and object-switching players through a manager on a camera and
 * checks what they publish. A typical test builds a World, makes the rig, adds settings, steps a
 * frame, and then reads shader globals, render settings, material values or active flags. The
 * World comes first because the post-process shaders can be found by name only while it lives.
 * Settings are mostly added with the times 0, -1, 1, which give full weight at once and no end, so
 * the blending can be checked without any fading. Settings share out a total weight of 1 in list
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "environment/direct_light_player.h"
#include "environment/fog_player.h"
#include "environment/skybox_player.h"
#include "tests/environment/environment_test_support.h"

namespace {

using engine::Color;
using engine::Shader;
using engine::Vector4;
using env_test::Setting;

// The checks are non-fatal, so a wrong colour reports each bad channel together with the name in
// `what`.
void ExpectColor(const Color& a, const Color& b, const char* what) {
  EXPECT_NEAR(a.r, b.r, 1e-5) << what;
  EXPECT_NEAR(a.g, b.g, 1e-5) << what;
  EXPECT_NEAR(a.b, b.b, 1e-5) << what;
  EXPECT_NEAR(a.a, b.a, 1e-5) << what;
}
void ExpectVector(const Vector4& a, const Vector4& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5) << what;
  EXPECT_NEAR(a.w, b.w, 1e-5) << what;
}

// Switches on the colour part alone, so a test using it shows how colours blend while the rotation
// keeps its default.
GameEnvironment::EnvironmentSettingPtr LightColor(float weight, const Color& c) {
  auto s = Setting(weight);
  s->use_direct_light_setting = true;
  s->direct_light_setting.use_light_color = true;
  s->direct_light_setting.light_color = c;
  return s;
}

// No setting is added: the player has to write its defaults each time the blend comes out empty,
// or materials would read unset globals.
TEST(DirectLightPlayer, WithoutSettingsPublishesTheSevenDefaults) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  world.Frame();
  // sin 45 = cos 45 = sqrt(0.5), about 0.7071. The dark direction below then comes to about
  // (0.354, 0.707, -0.612), which still has length 1.
  const float h = std::sqrt(0.5f);
  // Pitch 45 then yaw -90 turns (0, 0, 1) into (-h, -h, 0); the globals point the other way.
  ExpectVector(Shader::GetGlobalVector("_GameLightDir"), Vector4(h, h, 0, 0), "_GameLightDir");
  // The dark side's yaw is -30: (-sin 30 h, -h, cos 30 h) negated.
  ExpectVector(Shader::GetGlobalVector("_GameLightRoleDarkDir"), Vector4(0.5f * h, h, -std::sqrt(0.75f) * h, 0),
               "_GameLightRoleDarkDir");
  ExpectColor(Shader::GetGlobalColor("_GameLightColor"), Color(1, 1, 1, 1), "_GameLightColor");
  ExpectColor(Shader::GetGlobalColor("_GameLightRoleLight"), Color(1, 1, 1, 1), "_GameLightRoleLight");
  ExpectColor(Shader::GetGlobalColor("_GameLightRoleDark"), Color(0.9f, 0.9f, 0.9f, 1), "_GameLightRoleDark");
  ExpectColor(Shader::GetGlobalColor("_GameLightRoleShadow"), Color(0.7f, 0.7f, 0.7f, 1), "_GameLightRoleShadow");
  ExpectColor(Shader::GetGlobalColor("_GameLightDynamicAmbient"), Color(0.2f, 0.2f, 0.2f, 1),
              "_GameLightDynamicAmbient");
}

TEST(DirectLightPlayer, CapsEachShareAndBlendsFromTheDefaultBySummedWeight) {
  // Settings are listed in the order they are added. Their priorities are equal, so this is also
  // the order in which they claim weight.
  struct Case {
    std::vector<std::pair<float, Color>> settings;
    Color expected;
  };
  // The half-weight case shows that the weight counts twice: the sum is 0.5 × red = (0.5, 0, 0,
  // 0.5), and moving from white half way towards it gives (0.75, 0.5, 0.5, 0.75), alpha included.
  // When the shares add up to 1 the default drops out and the sum itself is the result.
  const Case cases[] = {
      // 0.6 red + 0.4 blue (the second share capped); green gets nothing.
      {{{0.6f, Color(1, 0, 0, 1)}, {0.6f, Color(0, 0, 1, 1)}, {0.6f, Color(0, 1, 0, 1)}}, Color(0.6f, 0, 0.4f, 1)},
      // white + (0.5 red - white) × 0.5
      {{{0.5f, Color(1, 0, 0, 1)}}, Color(0.75f, 0.5f, 0.5f, 0.75f)},
      {{{1, Color(0.2f, 0.4f, 0.6f, 1)}}, Color(0.2f, 0.4f, 0.6f, 1)},
  };
  for (const auto& c : cases) {
    // A fresh world and manager for each case, so no setting of the previous case takes part in
    // the blend.
    env_test::World world;
    auto rig = env_test::MakeRig();
    for (const auto& [w, col] : c.settings) rig.mgr->AddEnvironmentSetting(LightColor(w, col), 0, -1, 1);
    world.Frame();
    // The player's own result and the published global are checked apart, so a failure tells a
    // wrong blend from a missing publication.
    ExpectColor(rig.mgr->GetEnvPlayer<GameEnvironment::DirectLightPlayer>()->curSetting().light_color, c.expected,
                "light_color");
    ExpectColor(Shader::GetGlobalColor("_GameLightColor"), c.expected, "_GameLightColor");
  }
}

// Each channel has its own weight budget. The colour setting uses up all of the colour channel,
// yet the rotation added after it still gets full weight; with one budget for both, the direction
// would stay at its default.
TEST(DirectLightPlayer, ChannelsFillIndependentlyAndOneRotationOfWeightOneIsExact) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  rig.mgr->AddEnvironmentSetting(LightColor(1, Color(1, 0, 0, 1)), 0, -1, 1);
  auto rot = Setting(1);
  rot->use_direct_light_setting = true;
  rot->direct_light_setting.use_light_euler = true;
  // Pitch 90 turns (0, 0, 1) into (0, -1, 0), and the global holds the opposite direction, (0, 1,
  // 0).
  rot->direct_light_setting.light_euler = engine::Vector3(90, 0, 0);
  rig.mgr->AddEnvironmentSetting(rot, 0, -1, 1);
  world.Frame();
  ExpectVector(Shader::GetGlobalVector("_GameLightDir"), Vector4(0, 1, 0, 0), "_GameLightDir");  // straight down
  ExpectColor(Shader::GetGlobalColor("_GameLightColor"), Color(1, 0, 0, 1), "_GameLightColor");
  // No frame runs between this call and the check, so the setter itself must publish the ambient.
  // Red is 0.5 × 1 × 0.2 = 0.1; green and blue are 0 because the light colour has none.
  rig.mgr->SetCurGlobalLightColor(Color(0.5f, 1, 1, 1));
  ExpectColor(Shader::GetGlobalColor("_GameLightDynamicAmbient"), Color(0.1f, 0, 0, 1), "_GameLightDynamicAmbient");
}

// The braces fill the fog setting by position: enabled, colour, start, end.
GameEnvironment::EnvironmentSettingPtr Fog(float weight, bool enabled, const Color& c, float start, float end) {
  auto s = Setting(weight);
  s->use_fog_setting = true;
  s->fog_setting = {enabled, c, start, end};
  return s;
}

// One manager goes through three states: full weight, half weight over the scene's fog, and a
// disabled setting. Each phase removes the previous setting at once, so that just one takes part
// in the blend.
TEST(FogPlayer, AnEnabledSettingOfWeightOneGivesItsFogAndADisabledOneTurnsFogOff) {
  using engine::RenderSettings;
  env_test::World world;
  // The scene's fog must be in place before the rig is made, because the manager's fog player
  // takes it as the default. The half-weight phase depends on this blue, 10 and 100.
  RenderSettings::SetFog(true);
  RenderSettings::SetFogMode(engine::FogMode::Exponential);
  RenderSettings::SetFogColor(Color(0, 0, 1, 1));
  RenderSettings::SetFogStartDistance(10);
  RenderSettings::SetFogEndDistance(100);
  auto rig = env_test::MakeRig();
  // The mode is already linear before any frame has run, so the switch happens while the manager
  // is being set up.
  EXPECT_EQ(RenderSettings::fogMode(), engine::FogMode::Linear);
  auto on = Fog(1, true, Color(1, 0.5f, 0, 1), 3, 40);
  rig.mgr->AddEnvironmentSetting(on, 0, -1, 1);
  world.Frame();
  EXPECT_TRUE(RenderSettings::fog());
  EXPECT_EQ(RenderSettings::fogColor(), Color(1, 0.5f, 0, 1));
  EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance(), 3);
  EXPECT_FLOAT_EQ(RenderSettings::fogEndDistance(), 40);
  // Half of it over the scene's fog.
  on->weight = 0.5f;
  // Adding reads the setting's current weight as its target, so the new 0.5 takes effect through
  // removing and adding again. Passing true skips the fade-out, which would otherwise keep the old
  // entry in the list.
  rig.mgr->RemoveEnvironmentSetting(on, true);
  rig.mgr->AddEnvironmentSetting(on, 0, -1, 1);
  world.Frame();
  // The sums are weighted again by the total: blue + (0.5 × colour - blue) × 0.5.
  ExpectColor(RenderSettings::fogColor(), Color(0.25f, 0.125f, 0.5f, 0.75f), "half");
  EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance(), 5.75f);  // 10 + (1.5 - 10) × 0.5
  rig.mgr->RemoveEnvironmentSetting(on, true);
  // The colour is opaque white on purpose: fog must go off because of the enabled flag, not
  // because the colour has faded out.
  rig.mgr->AddEnvironmentSetting(Fog(1, false, Color(1, 1, 1, 1), 0, 0), 0, -1, 1);
  world.Frame();
  EXPECT_FALSE(RenderSettings::fog());
}

TEST(FogPlayer, WithoutSettingsKeepsTheScenesFogOrNone) {
  using engine::RenderSettings;
  env_test::World world;
  auto rig = env_test::MakeRig();  // the scene has no fog: default alpha 0
  // Switched on after the manager took its default, so the false below has to come from the player
  // writing the flag during the frame.
  RenderSettings::SetFog(true);
  world.Frame();
  EXPECT_FALSE(RenderSettings::fog());
}

// A skybox object with one renderer whose material sits in the skybox queues.
GameEnvironment::EnvironmentSkybox* MakeSkybox(const char* name, int queue = 2600) {
  engine::GameObject* go = engine::GameObject::Create(name);
  // Built inactive so that the skybox component starts up at SetActive(true), when the renderer,
  // the flare child and the name are all in place.
  go->SetActive(false);
  auto* r = go->AddComponent<engine::MeshRenderer>();
  auto mat = std::make_shared<engine::Material>(Shader::Find("Game/Post process"));
  mat->SetRenderQueue(queue);
  r->SetSharedMaterial(mat);
  engine::GameObject* flare = engine::GameObject::Create("Flare");
  flare->transform()->SetParent(go->transform());
  flare->AddComponent<engine::LensFlare>();
  auto* sky = go->AddComponent<GameEnvironment::EnvironmentSkybox>();
  sky->skybox_name = name;
  go->SetActive(true);
  return sky;
}

// Refers to the skybox by name, so the text must equal the skybox_name of a skybox in the scene.
GameEnvironment::EnvironmentSettingPtr Sky(float weight, const char* name) {
  auto s = Setting(weight);
  s->use_skybox_setting = true;
  s->skybox_setting.skybox_name = name;
  return s;
}

// Shares run out in list order: A takes 0.7, B is cut to the remaining 0.3, and C gets 0. Each
// skybox has one queue, so they are stacked downwards from 2649 whatever their material said (2600
// here). A has the higher queue and is drawn after B, over it.
TEST(SkyboxPlayer, TheFirstSkyboxTakesItsWeightAndTheBandJustBelow2650) {
  env_test::World world;
  world.Frame();  // the game is running: materials are the renderers' own
  auto rig = env_test::MakeRig(engine::Vector3(3, 4, 5));
  auto* a = MakeSkybox("A");
  auto* b = MakeSkybox("B");
  auto* c = MakeSkybox("C");
  // Fatal checks, because the at(0) calls below need these entries.
  ASSERT_EQ(a->rendererCmpList().size(), 1u);
  ASSERT_EQ(a->lensFlareList().size(), 1u);
  ASSERT_EQ(a->queueCount(), 1);
  rig.mgr->AddEnvironmentSetting(Sky(0.7f, "A"), 0, -1, 1);
  rig.mgr->AddEnvironmentSetting(Sky(0.7f, "B"), 0, -1, 1);
  rig.mgr->AddEnvironmentSetting(Sky(0.7f, "C"), 0, -1, 1);  // nothing remains for it
  world.Frame();
  const auto& am = a->matInfoList().at(0).mat;
  const auto& bm = b->matInfoList().at(0).mat;
  EXPECT_FLOAT_EQ(am->GetFloat("_SkyboxAlpha"), 0.7f);
  EXPECT_NEAR(bm->GetFloat("_SkyboxAlpha"), 0.3f, 1e-6);
  EXPECT_EQ(am->renderQueue(), 2649);
  EXPECT_EQ(bm->renderQueue(), 2648);
  // A skybox without a share is switched off, flare included, rather than drawn with alpha 0.
  EXPECT_FALSE(c->rendererCmpList().at(0)->enabled());
  EXPECT_FALSE(c->lensFlareList().at(0)->enabled());
  EXPECT_TRUE(a->rendererCmpList().at(0)->enabled());
  EXPECT_EQ(a->transform()->position(), engine::Vector3(3, 4, 5));  // follows the camera
}

TEST(SkyboxPlayer, AnUnknownNameLogsItsLineAndTakesNoWeight) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto* a = MakeSkybox("A");
  auto missing = Sky(0.7f, "Missing");
  // Puts the missing skybox ahead of A. If it claimed its 0.7, A would be left with 0.3 instead of
  // the 1 checked below.
  missing->priority = 5;
  rig.mgr->AddEnvironmentSetting(missing, 0, -1, 1);
  rig.mgr->AddEnvironmentSetting(Sky(1, "A"), 0, -1, 1);
  // Collects lines from its construction on, so it has to exist before the frame that logs.
  env_test::ErrorLog log;
  world.Frame();
  EXPECT_EQ(log.Count("场景中不存在天空盒名字-->Missing"), 1) << (log.lines.empty() ? "" : log.lines[0]);
  EXPECT_FLOAT_EQ(a->matInfoList().at(0).mat->GetFloat("_SkyboxAlpha"), 1);
}

// The instance id keeps the made-up names apart. The list is shared by all skyboxes and follows
// activation, so the size of 1 also requires that earlier tests left none behind.
TEST(SkyboxPlayer, AnUnnamedSkyboxIsNamedAfterItsObject) {
  env_test::World world;
  engine::GameObject* go = engine::GameObject::Create("Sky");
  auto* sky = go->AddComponent<GameEnvironment::EnvironmentSkybox>();
  EXPECT_EQ(sky->skyboxName(), "skybox" + std::to_string(go->GetInstanceID()));
  EXPECT_EQ(GameEnvironment::EnvironmentSkybox::envSkyboxList().size(), 1u);
  go->SetActive(false);
  EXPECT_TRUE(GameEnvironment::EnvironmentSkybox::envSkyboxList().empty());
}

// Makes a setting with one target, given by its path from the root object down, and the state that
// target should take.
GameEnvironment::EnvironmentSettingPtr Switch(float weight, int priority, const char* path, bool active) {
  auto s = Setting(weight, priority);
  s->use_go_active_setting = true;
  s->go_active_setting.push_back({path, active, {}, false});
  return s;
}

// Objects are switched, not blended: one setting wins outright, and targets named by the others go
// back to the state they had before.
TEST(GOActivePlayer, TheFirstSettingWithAPositiveWeightDecides) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  engine::GameObject* root = engine::GameObject::Create("Level");
  engine::GameObject* door = engine::GameObject::Create("Door");
  door->transform()->SetParent(root->transform());
  engine::GameObject* lamp = engine::GameObject::Create("Lamp");
  auto high = Switch(0, 9, "Level/Door", true);   // weight 0: does not decide
  auto mid = Switch(1, 5, "Level/Door", false);   // decides
  auto low = Switch(1, 1, "Lamp", false);         // its object goes back to its default (on)
  for (const auto& s : {high, mid, low}) rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  world.Frame();
  EXPECT_FALSE(door->activeSelf());
  EXPECT_TRUE(lamp->activeSelf());
  // The weight-0 setting is now first in the list but is still passed over, so the decision falls
  // to the lamp's setting.
  rig.mgr->RemoveEnvironmentSetting(mid, true);
  world.Frame();  // now the lamp's setting decides; the door returns to its default
  EXPECT_TRUE(door->activeSelf());
  EXPECT_FALSE(lamp->activeSelf());
}

// The failed lookup empties the path inside the setting, so the second and third frames have
// nothing to look up and log nothing more.
TEST(GOActivePlayer, APathThatFindsNothingLogsOnceAndIsDropped) {
  env_test::World world;
  auto rig = env_test::MakeRig();
  auto s = Switch(1, 0, "No/Such", true);
  rig.mgr->AddEnvironmentSetting(s, 0, -1, 1);
  env_test::ErrorLog log;
  world.Frame(3);
  EXPECT_EQ(log.Count("场景中找不到SetActive的目标对象-->No/Such"), 1);
  EXPECT_TRUE(s->go_active_setting[0].go_path.empty());
}

}  // namespace
