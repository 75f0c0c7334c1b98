/*
 * Checks the static facade that loads assets and scenes by path. A path is mapped to a bundle and
 * an asset name, the request goes on to AssetBundleManager, and the result arrives in a later
 * frame through a callback or the returned operation. The loading tests write a catalogue into a
 * PipelineEnv, initialise it and run frames until the result is there. The prefix list, the emoji
 * handler and the preload table are static, so a test that changes them has to put them back.
 */
#include "assets/game_resource_mgr.h"

#include <gtest/gtest.h>

#include "engine/content/text_asset.h"
#include "engine/core/game_object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "text/emoji_util.h"
#include "tests/assets/asset_pipeline_support.h"

using AssetBundles::AssetBundleManager;
using namespace assets_test;

namespace {

using Obj = std::shared_ptr<engine::Object>;

// Restores the prefix list and the emoji hand-over after a test that changes them.
struct FacadeState {
  // Copies both statics on construction and writes them back on destruction, which also happens
  // when an ASSERT leaves the test early. Declare it before the first change.
  FacadeState() : prefixes(GameResourceMgr::asset_bundle_single_mode_paths), handler(GameResourceMgr::emoji_handler) {}
  ~FacadeState() {
    GameResourceMgr::asset_bundle_single_mode_paths = prefixes;
    GameResourceMgr::emoji_handler = handler;
  }
  std::vector<std::string> prefixes;
  decltype(GameResourceMgr::emoji_handler) handler;
};

// A scene bundle holding one scene of one root object.
BundleSpec SceneBundle(const std::string& bundle, const std::string& scene, const std::string& root) {
  // Bundle and scene names are separate arguments, so a test can pair a bundle with a scene its
  // name does not suggest. ("_map.forest.abd", "Forest", "Tree") gives Forest.json with the single
  // root Tree, listed as Scenes/Forest.
  BundleSpec spec;
  spec.name = bundle;
  spec.files[scene + ".json"] = R"({"roots": [{"name": ")" + root + R"("}]})";
  spec.scenes.push_back({{"file", scene + ".json"}, {"path", "Scenes/" + scene}});
  return spec;
}

}  // namespace

// A path under a listed prefix gets a bundle of its own: the whole path in lower case, "/" turned
// into ".", plus ".ast". Other paths share the bundle of their folder, which ends in ".abd", so
// both Shader/Effect assets map to shader.effect.abd. The asset name is the last part with its
// case kept.
TEST(GameResourceMgr, MapsAssetPathsToBundlesByItsRules) {
  struct Case {
    const char* path;
    const char* bundle;
    const char* asset;
  };
  const Case cases[] = {
      {"Emoji/EmojiInfo", "emoji.abd", "EmojiInfo"},
      {"UI/Prefab/EmojiGo", "ui.prefab.emojigo.ast", "EmojiGo"},
      {"UI/Prefab/Login", "ui.prefab.login.ast", "Login"},
      {"Shader/Effect/EffectAdd", "shader.effect.abd", "EffectAdd"},
      {"Shader/Effect/EffectBlend", "shader.effect.abd", "EffectBlend"},
      {"sctexture_s", "sctexture_s.ast", "sctexture_s"},
      {"ui/Prefab/Login", "ui.prefab.abd", "Login"},  // prefixes are case-sensitive
      {"Effect/UI_prefab/Glow", "effect.ui_prefab.glow.ast", "Glow"},
      {"Effect/Fire/Big", "effect.fire.abd", "Big"},
      {"Map/World/Tile", "map.world.tile.ast", "Tile"},
      {"Audio/Background/Theme", "audio.background.theme.ast", "Theme"},
      {"Audio/Effect/Hit", "audio.effect.abd", "Hit"},
      {"Unit/Hero/Body/Mesh", "unit.hero.body.abd", "Mesh"},
  };
  for (const Case& c : cases) {
    auto [bundle, asset] = GameResourceMgr::_GetAssetBundleByPath(c.path);
    EXPECT_EQ(bundle, c.bundle) << c.path;
    EXPECT_EQ(asset, c.asset) << c.path;
  }
  // "Loose" matches no prefix and has no folder to name a bundle after.
  EXPECT_THROW(GameResourceMgr::_GetAssetBundleByPath("Loose"), std::invalid_argument);
  EXPECT_EQ(GameResourceMgr::_GetAssetBundleBySceneName("Level_One"),
            (std::pair<std::string, std::string>{"_map.level_one.abd", "Level_One"}));
}

TEST(GameResourceMgr, UsesTheScriptsPrefixList) {
  FacadeState keep;
  // With no prefixes left, UI/Prefab/Login falls back to its folder's bundle, and sctexture_s,
  // which has no folder, can no longer be mapped.
  GameResourceMgr::asset_bundle_single_mode_paths = {};
  EXPECT_EQ(GameResourceMgr::_GetAssetBundleByPath("UI/Prefab/Login").first, "ui.prefab.abd");
  EXPECT_THROW(GameResourceMgr::_GetAssetBundleByPath("sctexture_s"), std::invalid_argument);
  // The opposite change: the new prefix moves EmojiInfo out of the shared emoji.abd into its own
  // bundle.
  GameResourceMgr::asset_bundle_single_mode_paths = {"Emoji/"};
  EXPECT_EQ(GameResourceMgr::_GetAssetBundleByPath("Emoji/EmojiInfo").first, "emoji.emojiinfo.ast");
}

TEST(GameResourceMgr, APathNoRuleMapsIsAnErrorAndRequestsNothing) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), {TextBundle("emoji.abd", {{"EmojiInfo", "e"}})}, 1);
  env.Initialize();
  EXPECT_THROW(GameResourceMgr::LoadAssetAsync("NoFolder", "TextAsset", [](const Obj&) {}), std::invalid_argument);
  EXPECT_THROW(GameResourceMgr::LoadSubAssetAsync("NoFolder", "x", "TextAsset", [](const Obj&) {}),
               std::invalid_argument);
  // The mapping throws out of the call itself, before a request is queued, so neither count may
  // have risen.
  EXPECT_EQ(AssetBundleManager::LoadingAssetCount() + AssetBundleManager::LoadingBundleCount(), 0u);
}

TEST(GameResourceMgr, LoadsAndReleasesByPath) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), {TextBundle("emoji.abd", {{"EmojiInfo", "e"}})}, 1);
  env.Initialize();
  Obj got;
  auto op = GameResourceMgr::LoadAssetAsync("Emoji/EmojiInfo", "TextAsset", [&](const Obj& o) { got = o; });
  ASSERT_NE(op, nullptr);
  ASSERT_TRUE(env.FramesUntil([&] { return got != nullptr; }));
  EXPECT_EQ(op->asset(), got);
  // Separates the load from the release, so that a last_use_time equal to `now` points to the
  // release and not to the load.
  env.Frames(3);
  const double now = engine::Time::unscaledTimeAsDouble();
  // A time of -1 means the current time. No frame runs between reading `now` and this call, so the
  // two can be compared exactly.
  GameResourceMgr::ReleaseAsset(got.get(), -1);
  // Assets are looked up by bundle, asset name and type joined with "&".
  const auto* info = AssetBundleManager::FindAsset("emoji.abd&EmojiInfo&TextAsset");
  EXPECT_EQ(info->ref_count, 0);
  EXPECT_DOUBLE_EQ(info->last_use_time, now);
  // Takes a new reference for the next release to drop; that release passes an explicit time,
  // which is stored as given.
  GameResourceMgr::LoadAssetAsync("Emoji/EmojiInfo", "TextAsset", [](const Obj&) {});
  GameResourceMgr::ReleaseAsset(got.get(), now + 100);
  EXPECT_DOUBLE_EQ(info->last_use_time, now + 100);
}

TEST(GameResourceMgr, LoadsAScenesBundleUnderItsMappedName) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), {SceneBundle("_map.forest.abd", "Forest", "Tree")}, 1);
  env.Initialize();
  bool called = false;
  auto op = GameResourceMgr::LoadSceneAsync("Forest", true, [&](const Obj&) { called = true; });
  ASSERT_NE(op, nullptr);
  // Waits on the operation because the callback of a scene load is never called and could not end
  // the wait.
  ASSERT_TRUE(env.FramesUntil([&] { return op->IsDone(); }));
  EXPECT_TRUE(engine::SceneManager::GetSceneByName("Forest").IsValid());
  EXPECT_NE(AssetBundleManager::FindBundle("_map.forest.abd"), nullptr);
  EXPECT_FALSE(called) << "a scene load never calls back";
  EXPECT_EQ(op->error(), "");
}

// A scene load that fails is done and says why on the operation (its callback is never called), a line
// names the scene as the caller wrote it, and the failure hook hears of it; the open scenes stay.
TEST(GameResourceMgr, ASceneLoadThatFailsSaysWhyAndNamesTheScene) {
  struct Case {
    const char* scene;
    const char* why;
  };
  // The first name is misspelt, so its mapped bundle is in no catalogue. The second maps to the
  // bundle written below, whose only scene is called Other.
  const Case cases[] = {
      {"LanternLsit", "its bundle _map.lanternlsit.abd did not load, which no set lists: no such bundle is shipped"},
      // The bundle is there, but its scene has another name.
      {"Lantern", "its bundle _map.lantern.abd holds no scene Lantern"},
  };
  for (const Case& c : cases) {
    PipelineEnv env;
    WriteCatalogue(env.inner_dir(), {SceneBundle("_map.lantern.abd", "Other", "Lamp")}, 1);
    env.Initialize();
    // Kept to show afterwards that the failed load left the active scene alone.
    const engine::Scene before = engine::SceneManager::GetActiveScene();
    std::vector<std::pair<std::string, std::string>> told;
    auto hook = AssetBundleManager::on_scene_failed;
    AssetBundleManager::on_scene_failed = [&](const std::string& s, const std::string& w) { told.emplace_back(s, w); };
    LogLines log;
    bool called = false;
    auto op = GameResourceMgr::LoadSceneAsync(c.scene, false, [&](const Obj&) { called = true; });
    ASSERT_NE(op, nullptr) << c.scene;
    EXPECT_EQ(op->error(), "") << "nothing failed yet";
    ASSERT_TRUE(env.FramesUntil([&] { return op->IsDone(); })) << c.scene;
    // One more frame after the operation is done, so that a repeated report would show in the
    // counts below.
    env.Frame();
    // The hook is static and its lambda refers to `told`, which lives only for this round of the
    // loop.
    AssetBundleManager::on_scene_failed = hook;
    EXPECT_EQ(op->error(), c.why) << c.scene;
    EXPECT_EQ(log.Count(std::string("AssetBundleManager.LoadSceneAsync: scene \"") + c.scene + "\" did not load: " + c.why), 1)
        << log.All();
    // Exactly one call of the hook, with the scene name as the caller wrote it and not the
    // lower-case bundle name.
    EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{c.scene, c.why}}));
    EXPECT_FALSE(called);
    EXPECT_EQ(engine::SceneManager::GetActiveScene(), before) << c.scene;
    EXPECT_EQ(AssetBundleManager::FindBundle("_map.lantern.abd"), nullptr) << "a failed load holds no bundle";
  }
}

TEST(GameResourceMgr, PreloadsTheEmojiAssetsAndHandsThemOver) {
  FacadeState keep;
  PipelineEnv env;
  const BundleSpec go = EmojiGoBundle();
  WriteCatalogue(env.inner_dir(), {TextBundle("emoji.abd", {{"EmojiInfo", "e"}}), go}, 1);
  env.Initialize();
  // Emoji data is requested as its own type; here a text asset stands in for it.
  GameResourceMgr::pre_load_path[0].type = "TextAsset";
  Obj data, prefab;
  int handed = 0;
  GameResourceMgr::emoji_handler = [&](const Obj& d, const Obj& g) {
    ++handed;
    data = d;
    prefab = g;
  };
  engine::Coroutine c = env.Start(GameResourceMgr::PreLoadAssets());
  ASSERT_TRUE(env.FramesUntil([&] { return !c.IsRunning(); }));
  // FacadeState does not cover pre_load_path, so the type is put back by hand.
  GameResourceMgr::pre_load_path[0].type = "EmojiData";
  EXPECT_EQ(handed, 1);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<engine::TextAsset>(data)->text(), "e");
  ASSERT_NE(std::dynamic_pointer_cast<engine::GameObject>(prefab), nullptr);
  EXPECT_EQ(GameResourceMgr::pre_load_assets.size(), 2u);
  EXPECT_EQ(AssetBundleManager::FindAsset("emoji.abd&EmojiInfo&TextAsset")->ref_count, 1) << "kept for the run";
}

TEST(GameResourceMgr, APreloadThatFailsOrIsRefusedLetsTheStartUpGoOn) {
  FacadeState keep;
  struct Case {
    const char* what;
    bool initialised;
  };
  // An initialised manager accepts the request and then fails it, since the catalogue lists only
  // other.abd; a manager that was not started refuses it outright. The log words these
  // differently, and the routine has to end either way.
  for (const Case c : {Case{"missing bundles", true}, Case{"manager not started", false}}) {
    PipelineEnv env;
    WriteCatalogue(env.inner_dir(), {TextBundle("other.abd", {{"X", "x"}})}, 1);
    if (c.initialised) env.Initialize();
    LogLines log;
    bool handed = false;
    GameResourceMgr::emoji_handler = [&](const Obj& d, const Obj&) {
      handed = true;
      // Thrown from inside the preload routine: it must be caught and logged there, which the
      // check for this message below confirms.
      if (!d) throw std::invalid_argument("no emoji data");
    };
    engine::Coroutine routine = env.Start(GameResourceMgr::PreLoadAssets());
    ASSERT_TRUE(env.FramesUntil([&] { return !routine.IsRunning(); }, 50)) << c.what;
    EXPECT_TRUE(handed) << c.what;
    EXPECT_TRUE(log.Contains(c.initialised ? "PreLoadAssets failed: Emoji/EmojiInfo" : "PreLoadAssets refused: Emoji/EmojiInfo"))
        << c.what << "\n" << log.All();
    // A failure is said once, and never as a success.
    EXPECT_FALSE(log.Contains("PreLoadAssets OK")) << c.what << "\n" << log.All();
    // The sum is 1 only if one of the two lines appears, and appears once.
    EXPECT_EQ(log.Count("PreLoadAssets failed: Emoji/EmojiInfo") + log.Count("PreLoadAssets refused: Emoji/EmojiInfo"), 1)
        << c.what << "\n" << log.All();
    EXPECT_TRUE(log.Contains("no emoji data")) << c.what;
    // The path has its entry in the map although no bundle for it was in the catalogue.
    EXPECT_EQ(GameResourceMgr::pre_load_assets.count("UI/Prefab/EmojiGo"), 1u) << c.what;
  }
}

// The client's own emoji handler: missing emoji data still leaves the template with the text rendering.
TEST(GameResourceMgr, APreloadWithoutEmojiDataKeepsTheEmojiTemplate) {
  FacadeState keep;
  PipelineEnv env;
  const BundleSpec go = EmojiGoBundle();
  // Only the template's bundle is listed, so the EmojiInfo preload fails while EmojiGo loads. The
  // handler is the default one, which is why tests that replace it must restore it.
  WriteCatalogue(env.inner_dir(), {go}, 1);
  env.Initialize();
  // Clears a template set by an earlier test, which could otherwise satisfy the null check below.
  EmojiUtil::SetEmojiPrefab(nullptr);
  LogLines log;
  engine::Coroutine routine = env.Start(GameResourceMgr::PreLoadAssets());
  ASSERT_TRUE(env.FramesUntil([&] { return !routine.IsRunning(); }, 50));
  EXPECT_TRUE(log.Contains("no emoji data")) << log.All();
  ASSERT_NE(EmojiUtil::emoji_go(), nullptr);
  // The same object, not a copy: the shared pointer in pre_load_assets keeps alive what EmojiUtil
  // points to.
  EXPECT_EQ(EmojiUtil::emoji_go(), GameResourceMgr::pre_load_assets.at("UI/Prefab/EmojiGo").get());
}

TEST(GameResourceMgr, PassesSettingsAndCataloguesThrough) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), {TextBundle("a.abd", {{"A", "a"}})}, 3);
  EXPECT_EQ(GameResourceMgr::GetInnerSet(), nullptr);
  env.Initialize();
  ASSERT_NE(GameResourceMgr::GetInnerSet(), nullptr);
  // Only an inner catalogue was written, so the external and download sets report its version, 3.
  EXPECT_EQ(GameResourceMgr::GetExternalSet()->svn_version_, 3);
  EXPECT_EQ(GameResourceMgr::GetDownloadSet()->svn_version_, 3);
  EXPECT_FALSE(GameResourceMgr::IsSimulateMode());
  GameResourceMgr::SetDownloadURL("http://127.0.0.1/cdn/");
  EXPECT_EQ(AssetBundleManager::database().download_url, "http://127.0.0.1/cdn/");
  GameResourceMgr::SetLangVariant("en");
  EXPECT_EQ(AssetBundleManager::lang_variant, "en");
  GameResourceMgr::SetAtlasVariant(2);
  EXPECT_EQ(AssetBundleManager::atlas_variant, 2);
  GameResourceMgr::EnableLogDetail(false);
  EXPECT_FALSE(AssetBundleManager::_log_detail);
  EXPECT_EQ(GameResourceMgr::GetDownloadRemainSize(), 0);
  bool swept = false;
  // Has to exist before the sweep starts, because the two count lines are logged during the call
  // while the callback waits for the next frame.
  LogLines log;
  GameResourceMgr::UnloadUnusedAssets([&] { swept = true; });
  EXPECT_FALSE(swept) << "the sweep completes in a later frame";
  EXPECT_TRUE(log.Contains("delete_canvas_list:0"));
  EXPECT_TRUE(log.Contains("delete_graphic_list:0"));
  env.Frame();
  EXPECT_TRUE(swept);
}
