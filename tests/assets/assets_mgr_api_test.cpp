#include "lua_api/assets_mgr_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_bundle_manager.h"
#include "assets/game_resource_mgr.h"
#include "engine/lua/lua_binding.h"
#include "engine/lua/lua_runtime.h"
#include "engine/render/shader.h"
#include "lua_api/assets_api.h"
#include "lua_api/lua_api.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/doc_example.h"

using AssetBundles::AssetBundleManager;
using namespace assets_test;

namespace {

class Scripts {
 public:
  Scripts() {
    lua_api::RegisterEngine(state);
    RegisterAssetsApi(state);
    RegisterAssetsMgrApi(state);
  }
  // The value of global `name` as text after running `code`; "error: ..." when it fails.
  std::string Run(const std::string& code) {
    if (!state.DoString(code)) return "error";
    return Global("out");
  }
  std::string Global(const char* name) {
    lua_State* L = state.handle();
    lua_getglobal(L, name);
    std::string v = luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 2);
    return v;
  }
  engine::lua::LuaState state;
};

}  // namespace

TEST(AssetsMgrApi, ScriptsLoadAndReleaseAssetsByPath) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), {TextBundle("emoji.abd", {{"EmojiInfo", "e"}})}, 4);
  env.Initialize();
  Scripts lua;
  EXPECT_EQ(lua.Run(R"(
    got = nil
    local op = GameResourceMgr.LoadAssetAsync("Emoji/EmojiInfo", "TextAsset", function(obj) got = obj end)
    out = tostring(op ~= nil) .. " " .. tostring(op.isDone))"),
            "true false");
  env.Frames(3);
  EXPECT_EQ(lua.Run(R"(
    local again = GameResourceMgr.LoadAssetAsync("Emoji/EmojiInfo", "TextAsset", function(obj) end)
    GameResourceMgr.ReleaseAsset(got)
    GameResourceMgr.ReleaseAsset(got, -1)
    out = got.name .. " " .. tostring(again))"),
            "EmojiInfo nil");
  EXPECT_EQ(AssetBundleManager::FindAsset("emoji.abd&EmojiInfo&TextAsset")->ref_count, 0);
  EXPECT_EQ(lua.Run(R"(
    local ok, err = pcall(GameResourceMgr.LoadAssetAsync, "NoFolder", "TextAsset", function() end)
    out = tostring(ok) .. " " .. tostring(string.find(err, "has no folder") ~= nil))"),
            "false true");
}

// A shipped data file read by a script: `text` without the byte-order mark, `bytes` exactly as stored
// (a zero byte included), both as Lua strings.
TEST(AssetsMgrApi, ScriptsReadALoadedTextAssetsTextAndBytes) {
  PipelineEnv env;
  const std::string stored("\xEF\xBB\xBFid=7\0end", 11);
  WriteCatalogue(env.inner_dir(), {TextBundle("emoji.abd", {{"EmojiInfo", stored}})}, 4);
  env.Initialize();
  Scripts lua;
  lua.Run(R"(GameResourceMgr.LoadAssetAsync("Emoji/EmojiInfo", "TextAsset", function(obj) got = obj end))");
  env.Frames(3);
  EXPECT_EQ(lua.Run(R"(
    local t, b = got.text, got.bytes
    out = table.concat({#t, #b, string.format("%q", t), b:byte(1), b:byte(8), tostring(b:sub(4) == t)}, " "))"),
            "8 11 \"id=7\\0end\" 239 0 true");
  // Neither is writable: a shipped asset is read, not changed.
  EXPECT_EQ(lua.Run(R"(
    local ok, err = pcall(function() got.text = "x" end)
    out = tostring(ok) .. " " .. got.text:sub(1, 4))"),
            "false id=7");
}

// The "leaving a level" example of docs/scenes-and-layers.md, run as the page shows it.
TEST(AssetsMgrApi, TheScenesGuidesExampleLeavesALevel) {
  const std::string example = test_support::DocLuaExample("scenes-and-layers.md", "## Leaving a level");
  ASSERT_FALSE(example.empty());

  PipelineEnv env;
  std::vector<BundleSpec> levels;
  for (const auto& [name, root] : std::vector<std::pair<std::string, std::string>>{{"Level1", "Ground"}, {"Level2", "Hill"}}) {
    BundleSpec scene;
    scene.name = "_map." + std::string(name == "Level1" ? "level1" : "level2") + ".abd";
    scene.files[name + ".json"] = R"({"roots": [{"name": ")" + root + R"("}]})";
    scene.scenes.push_back({{"file", name + ".json"}, {"path", "Scenes/" + name}});
    levels.push_back(std::move(scene));
  }
  WriteCatalogue(env.inner_dir(), levels, 1);
  env.Initialize();
  Scripts lua;
  ASSERT_TRUE(lua.state.DoString(example));
  lua.Run(R"(first = GameResourceMgr.LoadSceneAsync("Level1", true, nil))");
  ASSERT_TRUE(env.FramesUntil([&] { return lua.Run("out = tostring(first.isDone)") == "true"; }, 50));
  ASSERT_EQ(lua.Run(R"(out = tostring(GameObject.Find("Ground") ~= nil))"), "true");
  ASSERT_NE(AssetBundleManager::FindBundle("_map.level1.abd"), nullptr);

  lua.Run(R"(
    kept = GameObject("Kept")
    GameObject.DontDestroyOnLoad(kept)
    made = GameObject("Made")
    GoToLevel("Level2"))");
  int arrivals = 0;
  for (int frame = 0; frame < 50; ++frame) {
    env.Frame();
    if (lua.Run("out = tostring(ArrivedAtLevel())") == "true") ++arrivals;
  }
  EXPECT_EQ(arrivals, 1);
  EXPECT_EQ(lua.Run(R"(out = table.concat({tostring(GameObject.Find("Ground") == nil), tostring(GameObject.Find("Hill") ~= nil),
                                          tostring(not IsNull(kept)), tostring(IsNull(made))}, " "))"),
            "true true true true");
  EXPECT_EQ(AssetBundleManager::FindBundle("_map.level1.abd"), nullptr) << "given back with its scene";
  EXPECT_NE(AssetBundleManager::FindBundle("_map.level2.abd"), nullptr);

  // A level no bundle holds: the wait ends once, with the reason, and the level in use stays.
  lua.Run(R"(GoToLevel("Level3"))");
  std::vector<std::string> answers;
  for (int frame = 0; frame < 20; ++frame) {
    env.Frame();
    const std::string answer = lua.Run("local ok, why = ArrivedAtLevel() out = tostring(ok) .. ' ' .. tostring(why)");
    if (answer != "false nil") answers.push_back(answer);
  }
  EXPECT_EQ(answers, (std::vector<std::string>{
                         "false its bundle _map.level3.abd did not load, which no set lists: no such bundle is shipped"}));
  EXPECT_EQ(lua.Run(R"(out = tostring(GameObject.Find("Hill") ~= nil))"), "true");
}

TEST(AssetsMgrApi, ScriptsReachTheCataloguesSettingsAndPasses) {
  PipelineEnv env;
  WriteCatalogue(env.inner_dir(), {TextBundle("emoji.abd", {{"EmojiInfo", "e"}})}, 4);
  env.Initialize();
  Scripts lua;
  EXPECT_EQ(lua.Run(R"(
    local paths = GameResourceMgr.asset_bundle_single_mode_paths
    GameResourceMgr.asset_bundle_single_mode_paths = {"Emoji/"}
    GameResourceMgr.SetDownloadURL("http://127.0.0.1/cdn/")
    GameResourceMgr.EnableLogDetail(false)
    passed = nil
    GameResourceMgr.DownloadOtherPatch("chs", 100, function(ok) passed = ok end)
    verified = nil
    GameResourceMgr.VeritySet(function(e, m) verified = e .. "/" .. m end, false)
    out = table.concat({#paths, paths[1], GameResourceMgr.GetExternalSet().svn_version_,
                        GameResourceMgr.GetDownloadSet():GetSize("emoji.abd") > 0 and "sized" or "empty",
                        GameResourceMgr.GetPatchSize("chs", 100), GameResourceMgr.GetDownloadRemainSize(),
                        tostring(GameResourceMgr.IsSimulateMode()), tostring(passed)}, " "))"),
            "5 UI/ 4 sized 0 0 false true");
  EXPECT_EQ(GameResourceMgr::asset_bundle_single_mode_paths, (std::vector<std::string>{"Emoji/"}));
  EXPECT_FALSE(AssetBundleManager::_log_detail);
  EXPECT_EQ(AssetBundleManager::database().download_url, "http://127.0.0.1/cdn/");
  env.Frames(3);
  EXPECT_EQ(lua.Global("verified"), "0/0");
  GameResourceMgr::asset_bundle_single_mode_paths = {"UI/", "Effect/UI_prefab/", "sctexture_", "Map/", "Audio/Background/"};
}

TEST(AssetsMgrApi, ScriptsFindShadersAndReadTheirNames) {
  PipelineEnv env;
  Scripts lua;
  auto shader = engine::Shader::Create("Game/Scene/SceneWater");
  EXPECT_EQ(lua.Run(R"(
    out = table.concat({ShaderMgr.getSceneWaterEdgeName, ShaderMgr.getOutlineColorProperty, ShaderMgr.kTransparentQueue,
                        ShaderMgr.kSkyboxMinQueue, tostring(ShaderMgr.FindShader("Game/None")),
                        ShaderMgr.FindShader(ShaderMgr.getSceneWaterName).name}, " "))"),
            "Game/Scene/SceneWater _OutlineColor 3000 2550 nil Game/Scene/SceneWater");
}

// A game that runs unpaced and each frame loads, instantiates and destroys prefabs holds the same live
// data however long it runs, so without a full collection its heap must peak over a run four times as
// long where it did over a short one, once the game has run a while (the pace learns what share of
// the allocations awaits finalization from the cycles it has seen). Every object the API hands out has
// a finalizer, and Lua counts what a cycle finalizes as left when it sets the next cycle's start: at
// its own pace (pause 200, step 100) this run's heap grew by about 0.9 MB every 1,000 frames (1.8 times
// as high over the long run). And the peak must stay within what the runtime's pace lets the heap
// reach over the live data: a cycle starts before the heap is 2.53 times what is live then, whatever
// share awaits finalization, and a cycle's few frames of allocation come on top; judged against the
// live data a full collection leaves, at most 3 times it.
TEST(AssetsMgrApi, AnUnpacedRunOfPrefabLoadsPeaksWhereAShortOneDoes) {
  constexpr int kLoads = 10;  // a frame's
  constexpr int kWarmFrames = 5000;
  constexpr int kShortFrames = 1000;
  PipelineEnv env;
  const BundleSpec go = EmojiGoBundle();
  WriteCatalogue(env.inner_dir(), {go}, 1);
  env.Initialize();
  Scripts lua;
  lua_pushinteger(lua.state.handle(), kLoads);
  lua_setglobal(lua.state.handle(), "kLoads");
  ASSERT_EQ(lua.Run(R"(
    made = 0
    local function made_one(template)
      Object.Destroy(Object.Instantiate(template))
      made = made + 1
    end
    function step()
      for i = 1, kLoads do GameResourceMgr.LoadAssetAsync("UI/Prefab/EmojiGo", "GameObject", made_one) end
    end
    out = "ok")"),
            "ok");
  lua_State* L = lua.state.handle();
  std::size_t peak = 0;
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      lua_getglobal(L, "step");
      ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
      env.Frame();
      engine::lua::ReleaseDroppedReferences(L);  // as the host does once a frame
      peak = std::max(peak, engine::lua::MemoryInUse(L));
    }
  };
  ASSERT_NO_FATAL_FAILURE(run(kWarmFrames));
  peak = 0;
  ASSERT_NO_FATAL_FAILURE(run(kShortFrames));
  const std::size_t short_peak = peak;
  peak = 0;
  ASSERT_NO_FATAL_FAILURE(run(4 * kShortFrames));
  EXPECT_EQ(lua.Global("made"), std::to_string((kWarmFrames + 5 * kShortFrames) * kLoads));
  EXPECT_LE(peak, short_peak + short_peak / 4) << "short run " << short_peak << " bytes, long run " << peak;
  // What is live: a finalized object's callback is let go by the next frame's end, and freed by the
  // collection after.
  for (int i = 0; i < 3; ++i) {
    lua_gc(L, LUA_GCCOLLECT);
    engine::lua::ReleaseDroppedReferences(L);
  }
  const std::size_t live = engine::lua::MemoryInUse(L);
  EXPECT_LE(peak, live * 3) << "live " << live << " bytes, long run " << peak;
}
