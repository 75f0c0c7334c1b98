/*
 * Tests the preloading of shaders against a small game whose bundle catalogue each test writes
 * itself. The usual path is to write the catalogue, initialize the environment, call InitByGame
 * and step some frames; only then have the loads arrived. The tests then look shaders up by name
 * and count log lines, since missing shaders are reported there and do not stop the rest. Arrived
 * shaders are kept in static state under the name each shader carries, and a lookup falls back to
 * the engine when that state has no match.
 */
#include "assets/shader_mgr.h"

#include <gtest/gtest.h>

#include <set>

#include "assets/game_resource_mgr.h"
#include "engine/render/texture_2d.h"
#include "tests/assets/asset_pipeline_support.h"

using AssetBundles::AssetBundleManager;
using namespace assets_test;

namespace {

// The unit and UI shader bundles of the preload list; the other four folders are missing.
void WriteShaders(PipelineEnv& env, const std::map<std::string, std::string>& ui_names) {
  // Each pair is an asset name and the shader's own name. They differ on purpose, so that a lookup
  // by the wrong one is noticed.
  WriteCatalogue(env.inner_dir(),
                 {ShaderBundle("shader.unit.abd", {{"GameUnit", "Game/Unit"}, {"GameUnitMatcap", "Game/UnitMatcap"},
                                                   {"GameUnitMatcapHair", "Game/UnitMatcapHair"}}),
                  ShaderBundle("shader.ui.abd", ui_names)},
                 1);
}

}  // namespace

TEST(ShaderMgr, PreloadsTheShadersByTheirOwnNames) {
  PipelineEnv env;
  WriteShaders(env, {{"UI-Default", "Game/UI/Default"}, {"UIFont", "Game/UI/Font"}});
  env.Initialize();
  // Shares its name with a shader in the unit bundle, so the lookups before and after loading show
  // which source wins.
  auto engine_unit = engine::Shader::Create("Game/Unit");  // also known to the engine
  LogLines log;
  ShaderMgr::InitByGame();
  EXPECT_EQ(ShaderMgr::FindShader("Game/Unit"), engine_unit) << "nothing has arrived yet: the engine's lookup";
  EXPECT_EQ(ShaderMgr::FindShader("Game/UI/None"), nullptr);
  env.Frames(5);
  // The unit and UI folders give 3 + 11 = 14 requests; 9 of them fail, which leaves the 3 unit and
  // 2 UI shaders.
  EXPECT_EQ(ShaderMgr::preload_shader.size(), 5u);
  auto unit = ShaderMgr::FindShader("Game/Unit");
  ASSERT_NE(unit, nullptr);
  EXPECT_NE(unit, engine_unit) << "the preloaded shader wins over the engine's";
  EXPECT_NE(ShaderMgr::FindShader("Game/UI/Font"), nullptr);
  EXPECT_EQ(ShaderMgr::FindShader("UIFont"), nullptr) << "by the shader's name, not its asset name";
  // The UI bundle is listed but holds 2 of its 11 shaders: the other 9 fail one by one, without harm to the
  // others. The four folders no set lists (25 shaders) are not requested; one line names them.
  EXPECT_EQ(log.Count("Load asset cb error: ShaderMgr.InitByGame: a preloaded shader did not load"), 9);
  EXPECT_EQ(log.Count("ShaderMgr.InitByGame: 25 of the 39 preloaded shaders are not requested: the bundle set in "
                      "use lists none of their bundles (shader.builtin.abd, shader.effect.abd, "
                      "shader.postprocess.abd, shader.utility.abd)"),
            1);
  // Shaders of unlisted bundles are dropped before any request is made, so the bundle loader has
  // nothing to report.
  EXPECT_EQ(log.Count("Load AB error"), 0);
  ShaderMgr::ClearAll();
  EXPECT_TRUE(ShaderMgr::preload_shader.empty());
  // Compared with the engine's own answer and not with engine_unit, because two different shaders
  // of this name have been created by now.
  EXPECT_EQ(ShaderMgr::FindShader("Game/Unit"), engine::Shader::Find("Game/Unit")) << "only the engine's lookup is left";
}

// A game that ships no shader bundle: one error line names every preloaded path, instead of a bundle line,
// an asset line and a callback line for each.
TEST(ShaderMgr, AGameWithoutTheShaderBundlesGetsOneLineNamingTheShaders) {
  PipelineEnv env;
  // A catalogue with one unrelated bundle: the set itself is valid and lists no shader bundle.
  WriteCatalogue(env.inner_dir(), {TextBundle("emoji.abd", {{"EmojiInfo", "e"}})}, 1);
  env.Initialize();
  LogLines log;
  ShaderMgr::InitByGame();
  env.Frames(5);
  const auto lines = log.Matching("ShaderMgr.InitByGame");
  // ASSERT, because the checks below index the first line.
  ASSERT_EQ(lines.size(), 1u) << log.All();
  EXPECT_TRUE(lines[0].starts_with("ShaderMgr.InitByGame: 39 of the 39 preloaded shaders are not requested"));
  // One path from each of the six folders, so a folder left out of the message is noticed.
  for (const char* path : {"Shader/Builtin/standard", "Shader/Unit/GameUnitMatcapHair", "Shader/Effect/TimeStop",
                           "Shader/PostProcess/PostProcessWater", "Shader/UI/UIWave", "Shader/Utility/Copy"})
    EXPECT_NE(lines[0].find(path), std::string::npos) << path;
  // The message has to end with the last two paths, which shows that the long list is not cut
  // short.
  EXPECT_TRUE(lines[0].ends_with(", Shader/UI/UIWave, Shader/Utility/Copy")) << lines[0];
  for (const char* per_shader : {"Load AB error", "Load asset error", "Load asset cb error"})
    EXPECT_EQ(log.Count(per_shader), 0) << per_shader << "\n" << log.All();
  EXPECT_TRUE(ShaderMgr::preload_shader.empty());
}

TEST(ShaderMgr, KeepsTheFirstOfTwoShadersWithOneName) {
  PipelineEnv env;
  // Different asset names but one shader name: both load, and they collide because shaders are
  // stored under their own name.
  WriteShaders(env, {{"UI-Default", "Game/UI/Same"}, {"UIFont", "Game/UI/Same"}});
  env.Initialize();
  LogLines log;
  ShaderMgr::InitByGame();
  env.Frames(5);
  EXPECT_TRUE(log.Contains("Load asset cb error: ShaderMgr.InitByGame: two preloaded shaders are named Game/UI/Same"));
  EXPECT_NE(ShaderMgr::FindShader("Game/UI/Same"), nullptr);
}

TEST(ShaderMgr, InitByGameClearsTheGlobalTexturesAndTakesAReferenceEachTime) {
  PipelineEnv env;
  WriteShaders(env, {{"UI-Default", "Game/UI/Default"}});
  env.Initialize();
  engine::Shader::SetGlobalTexture("_CausticsTex", std::make_shared<engine::Texture2D>(2, 2));
  ShaderMgr::InitByGame();
  // Checked before any frame is stepped, so the clearing has to happen inside InitByGame and not
  // when the loads arrive.
  EXPECT_EQ(engine::Shader::GetGlobalTexture("_CausticsTex"), nullptr);
  EXPECT_EQ(engine::Shader::GetGlobalTexture("_DissolutionTex"), nullptr);
  env.Frames(5);
  ShaderMgr::InitByGame();
  env.Frames(2);
  // Each InitByGame call takes one reference on the asset, so two calls give 2. The key joins
  // bundle, asset name and type with "&".
  EXPECT_EQ(AssetBundleManager::FindAsset("shader.ui.abd&UI-Default&Shader")->ref_count, 2);
  // 3 unit shaders and 1 UI shader; the second call adds no entries.
  EXPECT_EQ(ShaderMgr::preload_shader.size(), 4u);
}

TEST(ShaderMgr, OffersTheScriptsItsNamesAndQueues) {
  EXPECT_EQ(ShaderMgr::preload_shader_path().size(), 39u);
  std::set<std::string> folders;
  // Maps each path to its bundle name, so the 39 paths shrink to the set of bundles that
  // preloading needs.
  for (const auto& path : ShaderMgr::preload_shader_path()) folders.insert(GameResourceMgr::_GetAssetBundleByPath(path).first);
  EXPECT_EQ(folders, (std::set<std::string>{"shader.builtin.abd", "shader.unit.abd", "shader.effect.abd",
                                            "shader.postprocess.abd", "shader.ui.abd", "shader.utility.abd"}));
  EXPECT_EQ(ShaderMgr::getSceneWaterEdgeName(), ShaderMgr::getSceneWaterName());
  EXPECT_EQ(ShaderMgr::getSkyboxCustomAddName(), "Game/Skybox/Custom Add");
  EXPECT_EQ(ShaderMgr::getGAME_SPECULAR_Macro(), "GAME_SPECULAR");
  // The skybox range from 2550 to 2650 lies wholly below the transparent queue at 3000.
  EXPECT_EQ(ShaderMgr::kSkyboxMinQueue, 2550);
  EXPECT_EQ(ShaderMgr::kSkyboxMaxQueue, 2650);
  EXPECT_EQ(ShaderMgr::kTransparentQueue, 3000);
}
