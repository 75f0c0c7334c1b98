// The scene manager over scenes and templates built into real bundles and loaded through the asset
// pipeline, as a game loads them: the objects it instances and their events, the path lookup, the
// level-of-detail switches with their fades, batching, and managers that end while their loads run.
#include "world/game_scene_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle_manager.h"
#include "assets/game_resource_mgr.h"
#include "engine/core/scene_manager.h"
#include "engine/core/system_info.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "host/game_event_mgr.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "lua_api/units_api.h"
#include "lua_api/world_api.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/engine/lua/lua_eval.h"
#include "units/game_dither_fade_control.h"

namespace {

using assets_test::BundleSpec;
using assets_test::Json;
using assets_test::LogLines;
using assets_test::PipelineEnv;
using engine::GameObject;

// The tangent of half the scene camera's 60 degree view angle. The check point lies 2.5 / tan 30,
// about 4.33, ahead of the camera at lodBias 1. A max_radius of the same value cancels the tangent
// out of the switch distances.
constexpr double kTan30 = 0.57735026918962576;

// A scene object of the manager's list, as the designers' tools write it.
Json Object(const std::string& parent, std::vector<Json> instances, bool lod = false, Json extra = Json::object()) {
  // The position {1, 2, 3} and the scale 2 differ from the templates' own values, so a test can
  // tell whether they were applied.
  Json o = {{"path", parent}, {"is_active", true}, {"position", {1, 2, 3}}, {"rotation", {0, 90, 0}},
            {"scale", {2, 2, 2}}, {"override_scale", true}, {"is_has_lod", lod}, {"instance_list", instances}};
  // Keys in `extra` replace the defaults above as well as adding new ones; the first test turns
  // override_scale and is_active off this way.
  for (auto& [k, v] : extra.items()) o[k] = v;
  return o;
}
// `prefab` is a position in prefab_infos, not the entry's id: the first test gives its single
// entry the id 7 and still asks for 0.
Json Instance(int prefab, const std::string& name, double ratio = 0, int level = 0) {
  return {{"prefab_id", prefab}, {"name", name}, {"screen_height_ratio", ratio}, {"lod_level", level}};
}

// A tree of three levels at the origin. With max_radius tan 30 and lodBias 1 a level's switch distance is
// 1 / ratio: 10, 20 and 50.
Json Tree(int prefab) {
  // The reach is measured from bounds_center_pos, not from the position {1, 2, 3} that Object
  // sets. The levels are listed in ascending order, so a level number also indexes instance_list.
  return Object("", {Instance(prefab, "Tree_LOD0", 0.1, 0), Instance(prefab, "Tree_LOD1", 0.05, 1),
                     Instance(prefab, "Tree_LOD2", 0.02, 2)},
                true, {{"max_radius", kTan30}, {"bounds_center_pos", {0, 0, 0}}});
}

// Builds the bundles of one test world: templates in world.forest.abd ("World/Forest/<Name>"), and the
// scene "Forest" holding the manager with `prefabs` and `objects`, a "Props" root and a camera tagged
// "MainCamera" (60 degrees) unless `camera` is false.
struct World {
  // Declared before the log, so the environment is built first and destroyed last.
  PipelineEnv env;
  LogLines log;

  // A device that batches (the engine's state is fresh with the environment).
  World() { engine::SystemInfo::SetSupportsInstancing(false); }

  // Returns once the scene is in and its managers are awake, while the templates they asked for
  // can still be loading; LoadsAnswered waits for those. A failed ASSERT in here leaves Build
  // alone, and the calling test runs on.
  void Build(const Json& prefabs, const Json& objects, bool camera = true, int managers = 1) {
    BundleSpec tmpl;
    tmpl.name = "world.forest.abd";
    tmpl.files["bark.mat.json"] = R"({"shader": "Standard"})";
    tmpl.files["stone.mat.json"] = R"({"shader": "Standard"})";
    // The material is named by its asset name from the table below, such as "Stone", not by its
    // file name.
    auto renderer = [](const char* mat) {
      return Json{{"type", "MeshRenderer"}, {"fields", {{"sharedMaterials", {{{"$asset", mat}, {"type", "Material"}}}}}}};
    };
    // The rock has two renderers with different materials, its own and the one on its child Moss,
    // so render_infos can pick either by path. The scale 3 differs from the 2 in Object, which
    // shows whose scale an instance ended up with.
    tmpl.files["rock.json"] = Json{{"name", "Rock"}, {"transform", {{"scale", {3, 3, 3}}}},
                                   {"components", {renderer("Stone")}},
                                   {"children", {{{"name", "Moss"}, {"components", {renderer("Bark")}}}}}}
                                  .dump();
    // The tree's renderer sits on its root, where the fade test reads the dither value.
    tmpl.files["tree.json"] = Json{{"name", "Tree"}, {"components", {renderer("Bark")}}}.dump();
    // Listed below as a TextAsset, so a template path can name an asset that exists and still is
    // no GameObject.
    tmpl.files["empty.txt"] = "not a template";
    tmpl.assets = Json::array({{{"file", "bark.mat.json"}, {"type", "Material"}, {"name", "Bark"}},
                               {{"file", "stone.mat.json"}, {"type", "Material"}, {"name", "Stone"}},
                               {{"file", "rock.json"}, {"type", "GameObject"}, {"name", "Rock"}},
                               {{"file", "tree.json"}, {"type", "GameObject"}, {"name", "Tree"}},
                               {{"file", "empty.txt"}, {"type", "TextAsset"}, {"name", "Text"}}});
    Json roots = Json::array();
    // The managers come first among the roots and carry the same lists, so with two of them both
    // ask for the same templates.
    for (int i = 0; i < managers; ++i)
      roots.push_back({{"name", "SceneMgr" + std::to_string(i)},
                       {"components",
                        {{{"type", "GameSceneMgr"}, {"fields", {{"prefab_infos", prefabs}, {"m_lod_info_list", objects}}}}}}});
    // Two roots share the name "Props" with different children, which lets the lookup test see
    // that a miss under the first does not go on to the second.
    roots.push_back({{"name", "Props"}, {"children", {{{"name", "Shelf"}, {"children", {{{"name", "Top"}}}}}}}});
    roots.push_back({{"name", "Props"}, {"children", {{{"name", "Other"}}}}});
    if (camera)
      roots.push_back({{"name", "MainCamera"}, {"tag", "MainCamera"},
                       {"components", {{{"type", "Camera"}, {"fields", {{"fieldOfView", 60}}}}}}});
    BundleSpec scene;
    scene.name = "_map.forest.abd";
    scene.files["forest.json"] = Json{{"roots", roots}}.dump();
    scene.scenes.push_back({{"file", "forest.json"}, {"path", "Scenes/Forest"}});
    assets_test::WriteCatalogue(env.inner_dir(), {tmpl, scene}, 1);
    env.Initialize();
    // Called for its effect, with the result dropped: the tests compare LoadedNames with exact
    // lists, which events left by an earlier world would upset.
    GameEventMgr::GetInstance()->GetAllEvents();
    auto op = GameResourceMgr::LoadSceneAsync("Forest", false);
    ASSERT_NE(op, nullptr);
    ASSERT_TRUE(env.FramesUntil([&] { return op->IsDone(); }));
  }
  // Null if the object is not among the active scene's roots, for example when Build stopped
  // early.
  static GameSceneMgr* Mgr(int i = 0) {
    GameObject* go = GameSceneMgr::FindGameObject("SceneMgr" + std::to_string(i));
    return go ? go->GetComponent<GameSceneMgr>() : nullptr;
  }
  // Failed and abandoned loads are counted as answered too, so this does not say that an object
  // was created. With nothing asked for, 0 == 0 holds at once, so call it after the load has been
  // requested.
  bool LoadsAnswered(GameSceneMgr* m) {
    return env.FramesUntil([&] { return m->loadokCount() == m->loadTotalCount(); });
  }
  // Puts the camera so that the check point (2.5 / tan 30 ahead, lodBias 1) is at (0, 0, z).
  static void CheckPointAt(double z, double bias = 1) {
    // Solves for the camera's z, as the camera looks along +z: for a check point at 15 it stands
    // at 15 - 4.330 = 10.670. The tag lookup is used unchecked, so the world needs its camera.
    // `bias` has to match the current lodBias for the point to land on z.
    GameObject* cam = GameObject::FindWithTag("MainCamera");
    cam->transform()->SetPosition({0, 0, float(z - 2.5 * bias / kTan30)});
  }
};

// -1 means that the asset is not known at all, which keeps it apart from an asset that is known
// with no references left (0).
int RefCount(const std::string& key) {
  const auto* info = AssetBundles::AssetBundleManager::FindAsset(key);
  return info ? info->ref_count : -1;
}
// Bundle name, asset name and type, joined by '&'.
constexpr const char* kRockKey = "world.forest.abd&Rock&GameObject";

// Collects the names in event order. An event whose object is gone or is of another type gives
// "?", so it shows up in a comparison instead of shortening the list.
std::vector<std::string> LoadedNames() {
  std::vector<std::string> names;
  for (const auto& e : GameEventMgr::GetInstance()->GetAllEvents()) {
    if (e.event_type_ != GameEventMgr::ET_SceneGoLoadedOk) continue;
    EXPECT_EQ(e.params_.size(), 1u);
    const auto* obj = std::get_if<engine::Ref<engine::Object>>(&e.params_[0]);
    names.push_back(obj && obj->Get() ? obj->Get()->name() : "?");
  }
  return names;
}

class GameSceneMgrTest : public ::testing::Test {
 protected:
  // These settings are static and outlive a test; the script test, for one, sets lodFadeTime to
  // 0.25. Setting them here makes each test independent of the order in which they run.
  void SetUp() override {
    engine::QualitySettings::SetLodBias(1);
    GameSceneMgr::SetLodFadeTime(0.7f);
    GameSceneMgr::SetLodSimplifyFadeTime(0.5f);
  }
  // The bias belongs to the engine, so it is put back for other suites in the same program as
  // well.
  void TearDown() override { engine::QualitySettings::SetLodBias(1); }
};

TEST_F(GameSceneMgrTest, WakingInstancesTheObjectsWithoutLevelsUnderTheirParents) {
  World w;
  // The id 7 matches no instance's prefab_id, which shows that templates are found by position.
  const Json prefabs = {{{"id", 7}, {"path", "World/Forest/Rock"}}};
  Json lightmapped = Object("Props/Shelf", {Instance(0, "RockA")});
  lightmapped["render_infos"] = {{{"path", "Moss"}, {"lightmapIndex", 2}, {"lightmapScaleOffset", {0.5, 0.5, 0.25, 0}}}};
  Json plain = Object("", {Instance(0, "RockB")}, false, {{"override_scale", false}, {"is_active", false}});
  const Json objects = {lightmapped, plain, Object("Nowhere/Shelf", {Instance(0, "RockC")}), Tree(0)};
  w.Build(prefabs, objects);
  GameSceneMgr* m = World::Mgr();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GameSceneMgr::instance(), m);
  // The 4 counts scene objects, not instances, of which there are 1 + 1 + 1 + 3 = 6. The 3 is the
  // tree's levels, each with a sphere of its own.
  EXPECT_TRUE(w.log.Contains("Forest GameSceneMgr_Note: Instance-->4 CullingSphere-->3"));
  ASSERT_TRUE(w.LoadsAnswered(m));
  // The object with the unknown parent still loads its template, so it is counted here although it
  // sends no event.
  EXPECT_EQ(m->loadTotalCount(), 3u) << "the tree's levels wait for the level switching";
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"RockA", "RockB"})) << "one 902 per created object";
  EXPECT_TRUE(w.log.Contains("Can not find:Nowhere/Shelf"));

  GameObject* a = GameSceneMgr::FindGameObject("Props/Shelf/RockA");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->transform()->localPosition(), engine::Vector3(1, 2, 3));
  EXPECT_NEAR(a->transform()->localEulerAngles().y, 90, 1e-3);
  EXPECT_EQ(a->transform()->localScale(), engine::Vector3(2, 2, 2));
  auto* moss = a->transform()->Find("Moss")->gameObject()->GetComponent<engine::Renderer>();
  EXPECT_EQ(moss->lightmapIndex(), 2);
  EXPECT_EQ(moss->lightmapScaleOffset(), engine::Vector4(0.5f, 0.5f, 0.25f, 0));
  GameObject* b = GameSceneMgr::FindGameObject("RockB");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->activeSelf());
  EXPECT_EQ(b->transform()->localScale(), engine::Vector3(3, 3, 3)) << "the template's own scale";
  // Three objects used the same template, and they share a single reference instead of holding one
  // each.
  EXPECT_EQ(RefCount(kRockKey), 1) << "one reference per template";
}


TEST_F(GameSceneMgrTest, FindGameObjectSplitsAtTheFirstSlashAfterTheStartAndTriesTheFirstRootOnly) {
  World w;
  w.Build(Json::array(), Json::array());
  struct Case {
    const char* path;
    const char* found;  // its name, or null
  };
  const Case cases[] = {
      {"/Props/Shelf/Top", "Top"},  // a leading slash is ignored
      {"Props/Shelf/Top", "Top"},
      {"Props", "Props"},
      {"/Props", "Props"},
      {"Props/Other", nullptr},  // only the second "Props" has it
      {"Props/Nothing", nullptr},
      {"Nobody", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    GameObject* go = GameSceneMgr::FindGameObject(c.path);
    if (!c.found) {
      EXPECT_EQ(go, nullptr);
      continue;
    }
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->name(), c.found);
  }
  // Root 0 is the manager, so root 1 is the first "Props". Comparing pointers is needed because
  // both roots have that name.
  GameObject* first = engine::SceneManager::GetActiveScene().GetRootGameObjects()[1];
  EXPECT_EQ(GameSceneMgr::FindGameObject("Props"), first);
}

TEST_F(GameSceneMgrTest, TheCheckPointUpdatesAtOnceForALongMoveAndAfterHalfASecondForAShortOne) {
  struct Case {
    double ahead;  // where the check point lies from the origin (where the last one is at the start)
    int frames;    // frames of 0.125 s after DoInitByLua until it updates; -1: not within 10
  };
  // A move of 11 is over kLODMaxCheckDist (10) and updates in the first frame. A move of 5 waits
  // for kLODUpdateTimer: 0.5 / 0.125 = 4 frames. A move of 0.05 is under the smallest one that
  // counts, 0.1, and never updates, even though ten frames last 1.25 s.
  for (const Case& c : {Case{11, 1}, Case{5, 4}, Case{0.05, -1}}) {
    SCOPED_TRACE(c.ahead);
    World w;
    w.Build({{{"id", 0}, {"path", "World/Forest/Tree"}}}, Json::array({Tree(0)}));
    GameSceneMgr* m = World::Mgr();
    World::CheckPointAt(c.ahead);
    m->DoInitByLua();
    int frames = 0;
    // The last check point starts at the origin, so any other value means that the manager has
    // updated.
    while (m->lodCheckPos() == engine::Vector3() && frames < 10) {
      w.env.Frame(0.125f);
      ++frames;
    }
    if (c.frames < 0) {
      EXPECT_EQ(m->lodCheckPos(), engine::Vector3());
      continue;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_NEAR(m->lodCheckPos().z, c.ahead, 1e-4);
  }
}

// The level shown after each check point, and the dither value one 0.1 s frame into each fade.
TEST_F(GameSceneMgrTest, LevelSwitchesFadeByTheFadeTimes) {
  World w;
  w.Build({{{"id", 0}, {"path", "World/Forest/Tree"}}}, Json::array({Tree(0)}));
  GameSceneMgr* m = World::Mgr();
  // Fades are off unless enabled, and this has to come before the first level is shown for that
  // level to fade in.
  m->SetEnableFade(true);
  const auto& tree = m->lodInfos()[0];
  auto level_go = [&](int level) { return tree.instance_list[size_t(level)].go.Get(); };
  auto value = [](GameObject* go) {
    return go->GetComponent<engine::Renderer>()->sharedMaterial()->GetFloat("_GameDitherValue");
  };
  // Moves the check point and runs frames until the manager has updated there.
  auto move_to = [&](double z) {
    // The manager can hold a short move back for half a second, so the frames run until its own
    // check point has arrived, not for a fixed number.
    World::CheckPointAt(z);
    ASSERT_TRUE(w.env.FramesUntil([&] { return std::abs(m->lodCheckPos().z - z) < 1e-3; }, 20, 0.1f));
  };
  World::CheckPointAt(15);  // levels 1 and 2 in reach: level 1
  m->DoInitByLua();
  ASSERT_TRUE(w.env.FramesUntil([&] { return level_go(1) != nullptr; }));
  EXPECT_EQ(tree.cur_use_ins_level, 1);
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Tree_LOD1"}));
  EXPECT_TRUE(GameDitherFadeControl::IsGoFadeIn(level_go(1))) << "shown alone: over lodFadeTime";
  w.env.Frame(0.1f);
  w.env.Frame(0.1f);  // 0.7 / 15 a level: 2 levels a frame
  EXPECT_FLOAT_EQ(value(level_go(1)), 4 / 16.0f);
  // Eight frames of 2 levels take the fade from 4 past its end at 15, so the next fade starts from
  // a fully shown level.
  for (int i = 0; i < 8; ++i) w.env.Frame(0.1f);

  move_to(5);  // level 0 replaces level 1; the template is at hand: both over lodSimplifyFadeTime
  ASSERT_NE(level_go(0), nullptr);
  EXPECT_TRUE(GameDitherFadeControl::IsGoFadeIn(level_go(0)));
  EXPECT_TRUE(GameDitherFadeControl::IsGoFadeOut(level_go(1)));
  w.env.Frame(0.1f);  // 0.5 / 15 a level: 3 levels a frame
  // The incoming level has climbed from 0 to 3 while the outgoing one has dropped from 15 to 12,
  // so the two stay complementary.
  EXPECT_FLOAT_EQ(value(level_go(0)), 3 / 16.0f);
  EXPECT_FLOAT_EQ(value(level_go(1)), 12 / 16.0f);
  for (int i = 0; i < 8; ++i) w.env.Frame(0.1f);
  EXPECT_TRUE(level_go(0)->activeSelf());
  EXPECT_FALSE(level_go(1)->activeSelf()) << "faded out and deactivated, not destroyed";

  // 100 lies beyond the last reach of 50. The level number then equals the count of levels, which
  // is how the manager marks that none is wanted.
  move_to(100);  // every level removed in one update: level 3 of 3, none shown
  EXPECT_EQ(tree.cur_use_ins_level, 3);
  EXPECT_TRUE(GameDitherFadeControl::IsGoFadeOut(level_go(0)));
  w.env.Frame(0.1f);  // over lodFadeTime: 2 levels a frame
  // With no level replacing it the slower time applies: 15 - 2 = 13 after one frame.
  EXPECT_FLOAT_EQ(value(level_go(0)), 13 / 16.0f);
  for (int i = 0; i < 8; ++i) w.env.Frame(0.1f);
  EXPECT_FALSE(level_go(0)->activeSelf());
}

TEST_F(GameSceneMgrTest, ALevelWhoseWantedLevelChangesWhileItsTemplateLoadsIsNeverCreated) {
  World w;
  w.Build({{{"id", 0}, {"path", "World/Forest/Tree"}}}, Json::array({Tree(0)}));
  GameSceneMgr* m = World::Mgr();
  const auto& tree = m->lodInfos()[0];
  World::CheckPointAt(15);  // level 1: its template starts loading
  m->DoInitByLua();
  w.env.loop().Step(0.1f);  // the manager's update only: the pipeline has not answered yet
  ASSERT_EQ(tree.cur_use_ins_level, 1);
  ASSERT_TRUE(tree.instance_list[1].is_loading);
  // The move from 15 to 100 is over 10, so it is not held back and the wanted level changes while
  // the template is still on its way.
  World::CheckPointAt(100);  // a long move: at once, every level out
  w.env.loop().Step(0.1f);
  EXPECT_EQ(tree.cur_use_ins_level, 3);
  EXPECT_FALSE(tree.instance_list[1].is_loading) << "abandoned";
  ASSERT_TRUE(w.LoadsAnswered(m));
  EXPECT_EQ(m->loadTotalCount(), 1u);
  EXPECT_EQ(tree.instance_list[1].go.Get(), nullptr);
  EXPECT_TRUE(LoadedNames().empty()) << "its completion only counts";
}

TEST_F(GameSceneMgrTest, ASceneWithoutMultiLevelObjectsSendsNoBoundsAndReportsNothing) {
  World w;
  w.Build({{{"id", 0}, {"path", "World/Forest/Rock"}}}, Json::array({Object("", {Instance(0, "Rock")})}));
  GameSceneMgr* m = World::Mgr();
  EXPECT_EQ(m->lodEntryCount(), 0u);
  World::CheckPointAt(30);
  // The check point moves 30 from the origin, so it updates without the half second wait; an empty
  // list of entries must not stop that.
  m->DoInitByLua();
  w.env.Frames(2);
  EXPECT_FALSE(w.log.Contains("RecalcLodBounds:"));
  EXPECT_NEAR(m->lodCheckPos().z, 30, 1e-3) << "the native object is there and updated";
}

// SetEnableFade is not called, so this runs with the manager's default. At 15 level 1 is the
// finest in reach, at 5 level 0.
TEST_F(GameSceneMgrTest, WithFadesOffTheSwitchesAreInstantAndNothingIsBatched) {
  World w;
  w.Build({{{"id", 0}, {"path", "World/Forest/Tree"}}}, Json::array({Tree(0)}));
  GameSceneMgr* m = World::Mgr();
  const auto& tree = m->lodInfos()[0];
  World::CheckPointAt(15);
  m->DoInitByLua();
  ASSERT_TRUE(w.env.FramesUntil([&] { return tree.instance_list[1].go.Get() != nullptr; }));
  EXPECT_FALSE(GameDitherFadeControl::IsGoFadeIn(tree.instance_list[1].go.Get()));
  World::CheckPointAt(5);
  ASSERT_TRUE(w.env.FramesUntil([&] { return tree.cur_use_ins_level == 0; }, 20));
  EXPECT_TRUE(tree.instance_list[0].go->activeSelf());
  EXPECT_FALSE(tree.instance_list[1].go->activeSelf()) << "at once";
}

TEST_F(GameSceneMgrTest, ABiasChangeResendsTheEntriesAndALeaverIsRemoved) {
  World w;
  w.Build({{{"id", 0}, {"path", "World/Forest/Tree"}}}, Json::array({Tree(0)}));
  GameSceneMgr* m = World::Mgr();
  const auto& tree = m->lodInfos()[0];
  World::CheckPointAt(8);  // within 10: level 0
  m->DoInitByLua();
  EXPECT_TRUE(w.log.Contains("RecalcLodBounds:3:1:0.57735026"));
  ASSERT_TRUE(w.env.FramesUntil([&] { return tree.cur_use_ins_level == 0; }, 20));
  // Bias 0.5: switch distances 5, 10, 25; the check point comes 2.5 * 0.5 / tan 30 ahead, at 8 - 2.165.
  engine::QualitySettings::SetLodBias(0.5f);
  w.env.Frame(0.1f);
  // The last number is tan 30 / lodBias: 0.57735026 / 0.5 = 1.1547005. The 3 is the count of
  // entries, one for each level of the tree.
  EXPECT_TRUE(w.log.Contains("RecalcLodBounds:3:0.5:1.1547005"));
  // The camera has not moved; the smaller bias alone pulls the point from 8 to 5.835. That move of
  // 2.165 would otherwise wait half a second, yet it is taken within one 0.1 s frame.
  EXPECT_NEAR(m->lodCheckPos().z, 8 - 2.5 * 0.5 / kTan30, 1e-3) << "the next move above 0.1 updates at once";
  // 5.835 is past level 0's new reach of 5 and inside level 1's reach of 10.
  EXPECT_EQ(tree.cur_use_ins_level, 1) << "level 0 left its shorter reach";
}

TEST_F(GameSceneMgrTest, WithoutAMainCameraTheSwitchingWaitsForOne) {
  World w;
  w.Build({{{"id", 0}, {"path", "World/Forest/Tree"}}}, Json::array({Tree(0)}), /*camera=*/false);
  GameSceneMgr* m = World::Mgr();
  EXPECT_EQ(GameSceneMgr::mainCamera(), nullptr);
  m->DoInitByLua();
  w.env.Frames(3);
  EXPECT_EQ(m->lodCheckPos(), engine::Vector3());
  GameObject* cam = GameObject::Create("Cam");
  cam->SetTag("MainCamera");
  // No view angle is set here, and the check point expected below is right only because a new
  // camera starts at 60 degrees.
  cam->AddComponent<engine::Camera>();
  cam->transform()->SetPosition({0, 0, 20});
  w.env.Frame(0.1f);
  EXPECT_EQ(GameSceneMgr::mainCamera(), cam->GetComponent<engine::Camera>());
  EXPECT_NEAR(m->lodCheckPos().z, 20 + 2.5 / kTan30, 1e-3);
}

TEST_F(GameSceneMgrTest, ATemplateThatDoesNotLoadCreatesNothingAndIsCounted) {
  World w;
  // A path whose asset is no object template, and one the bundle does not hold.
  w.Build({{{"id", 0}, {"path", "World/Forest/Text"}}, {{"id", 1}, {"path", "World/Forest/Missing"}}},
          {Object("", {Instance(0, "A")}), Object("", {Instance(0, "B")}), Object("", {Instance(1, "C")})});
  GameSceneMgr* m = World::Mgr();
  ASSERT_TRUE(w.LoadsAnswered(m));
  // Loads are counted per instance: A and B name the same template and still count as two.
  EXPECT_EQ(m->loadTotalCount(), 3u);
  EXPECT_TRUE(LoadedNames().empty());
  EXPECT_TRUE(w.log.Contains("the template World/Forest/Text did not load"));
  EXPECT_TRUE(w.log.Contains("the template World/Forest/Missing did not load"));
  EXPECT_EQ(GameSceneMgr::FindGameObject("A"), nullptr);
}

TEST_F(GameSceneMgrTest, ATemplateLoadServesTheManagerThatAskedAndADestroyedOneGivesItsBack) {
  World w;
  w.Build({{{"id", 0}, {"path", "World/Forest/Rock"}}}, Json::array({Object("", {Instance(0, "Rock")})}), true, /*managers=*/2);
  GameSceneMgr* first = World::Mgr(0);
  // Both managers hold the same list, so each has asked for the rock.
  GameSceneMgr* second = World::Mgr(1);
  ASSERT_EQ(GameSceneMgr::instance(), second) << "the one that woke last";
  ASSERT_EQ(first->loadokCount(), 0u) << "the template is still loading";
  // Destroyed at once, before another frame runs, so the load is still open when its manager goes.
  engine::Object::DestroyImmediate(second->gameObject());
  // The older manager does not become the instance again, although it is still alive and finishes
  // its own load.
  EXPECT_EQ(GameSceneMgr::instance(), nullptr);
  ASSERT_TRUE(w.LoadsAnswered(first));
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Rock"})) << "the first manager's object, the second's never";
  EXPECT_EQ(RefCount(kRockKey), 1) << "the destroyed manager gave its reference back";
  engine::Object::DestroyImmediate(first->gameObject());
  EXPECT_EQ(RefCount(kRockKey), 0);
}

TEST_F(GameSceneMgrTest, TheHundredthBatchCandidateCombinesThemSortedByMaterialName) {
  struct Case {
    int candidates;
    bool fade;
    size_t batched;
  };
  // 100 is kMinBatchCount. The cases are the threshold itself, one candidate fewer, and enough
  // candidates with fades off.
  for (const Case c : {Case{100, true, 100}, Case{99, true, 0}, Case{100, false, 0}}) {
    SCOPED_TRACE(c.candidates);
    World w;
    Json objects = Json::array();
    for (int i = 0; i < c.candidates; ++i) {
      Json o = Object("", {Instance(0, "Rock" + std::to_string(i))});
      // One candidate each: the rock (Stone) of the even ones, the moss (Bark) of the odd ones.
      o["render_infos"] = {{{"path", ""}, {"static_batch", i % 2 == 0}}, {{"path", "Moss"}, {"static_batch", i % 2 == 1}}};
      objects.push_back(o);
    }
    w.Build({{{"id", 0}, {"path", "World/Forest/Rock"}}}, objects);
    GameSceneMgr* m = World::Mgr();
    m->SetEnableFade(c.fade);
    ASSERT_TRUE(w.LoadsAnswered(m));
    // The combining is looked for after one further frame once the loads are answered.
    w.env.Frame(0.1f);
    const size_t total = size_t(c.candidates);
    ASSERT_EQ(m->lastBatch().size(), c.batched ? total : 0u);
    if (!c.batched) {
      // Candidates keep being collected even when they are too few or fades are off.
      EXPECT_EQ(m->waitingForBatch(), total);
      continue;
    }
    // Bark first (the 50 mosses), then Stone; each object's renderers now batched.
    for (size_t i = 0; i < total; ++i) {
      GameObject* go = m->lastBatch()[i].Get();
      auto* r = go->GetComponent<engine::Renderer>();
      EXPECT_EQ(r->sharedMaterial()->name(), i < 50 ? "Bark" : "Stone") << i;
      EXPECT_TRUE(r->isPartOfStaticBatch());
    }
    EXPECT_EQ(m->waitingForBatch(), 0u);
  }
}

TEST_F(GameSceneMgrTest, BatchingIsAllowedByTheDevicesMemoryWhenItSupportsInstancing) {
  struct Case {
    bool instancing;
    int memory;
    bool allowed;
  };
  // Without instancing batching is allowed even at 512. With it the memory has to be above 2500,
  // so 2500 itself is refused.
  for (const Case c : {Case{false, 512, true}, Case{true, 2500, false}, Case{true, 2501, true}}) {
    World w;
    // Set after World's constructor, which turns instancing off, and before Build, in which the
    // manager wakes.
    engine::SystemInfo::SetSupportsInstancing(c.instancing);
    engine::SystemInfo::SetSystemMemorySize(c.memory);
    w.Build(Json::array(), Json::array());
    EXPECT_EQ(World::Mgr()->enableBatch(), c.allowed) << c.instancing << " " << c.memory;
  }
}

TEST_F(GameSceneMgrTest, ScriptsInitialiseTheManagerAndReadItsState) {
  World w;
  w.Build({{{"id", 0}, {"path", "World/Forest/Rock"}}}, Json::array({Object("", {Instance(0, "Rock")}), Tree(0)}));
  GameSceneMgr* m = World::Mgr();
  ASSERT_TRUE(w.LoadsAnswered(m));
  World::CheckPointAt(30);  // level 2 only
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterWorldApi(state);
  RegisterUnitsApi(state);
  // No frame runs between DoInitByLua and the reads, so the tree's level has not been requested
  // and both counts stay at 1 for the rock. The second DoInitByLua changes neither.
  EXPECT_EQ(lua_test::Eval(state, R"(
    local mgr = GameSceneMgr.instance
    mgr.enableFade = true
    mgr:DoInitByLua()
    mgr:DoInitByLua()
    GameSceneMgr.lodFadeTime = 0.25
    return table.concat({mgr.loadTotalCount, mgr.loadokCount, tostring(mgr.enableFade),
      GameSceneMgr.kMinBatchCount, GameSceneMgr.kLODMaxCheckDist, GameSceneMgr.kLODUpdateTimer,
      GameSceneMgr.lodFadeTime, GameSceneMgr.lodSimplifyFadeTime, GameSceneMgr.mainCamera.gameObject.name,
      GameSceneMgr.FindGameObject("/Props/Shelf/Top").name, tostring(GameSceneMgr.FindGameObject("x"))}, " "))"),
            "1 1 true 100 10.0 0.5 0.25 0.5 MainCamera Top nil");
  ASSERT_TRUE(w.env.FramesUntil([&] { return m->lodInfos()[1].instance_list[2].go.Get() != nullptr; }));
  // Lua counts from 1, so ev[1] is the event's first parameter. The rock's event from before the
  // script was not read until now, which is why it leads the list.
  EXPECT_EQ(lua_test::Eval(state, R"(
    local names = {}
    for _, ev in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
      if ev.event_type == GameEventMgr.ET_SceneGoLoadedOk then names[#names + 1] = ev[1].name end
    end
    return table.concat(names, " "))"),
            "Rock Tree_LOD2");
  // The counts can be read but not written by scripts: the assignment raises an error, which pcall
  // turns into false.
  EXPECT_EQ(lua_test::Eval(state, "local ok, e = pcall(function() GameSceneMgr.instance.loadokCount = 3 end) return ok"), "false");
}

}  // namespace
