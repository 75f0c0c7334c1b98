/*
 * Fills a static table of shaders from asynchronous bundle loads and serves lookups from it,
 * falling back to the engine. InitByGame splits the fixed path list into paths to request and
 * paths whose bundle is not listed, and reports the latter in one log line. The load callbacks
 * write to the table whenever they run, so one that runs after ClearAll still adds its shader.
 */
#include "assets/shader_mgr.h"

#include <algorithm>
#include <stdexcept>

#include "assets/asset_log.h"
#include "assets/asset_bundle_set.h"
#include "assets/game_resource_mgr.h"

std::shared_ptr<engine::Texture> ShaderMgr::dissolution_tex;
std::shared_ptr<engine::Texture> ShaderMgr::m_caustics_tex;
std::unordered_map<std::string, std::shared_ptr<engine::Shader>> ShaderMgr::preload_shader;

// Built on the first call and shared by reference afterwards. A path added here is requested by
// the next InitByGame, and its shader must declare a name that no other entry declares, or its
// callback throws.
const std::vector<std::string>& ShaderMgr::preload_shader_path() {
  static const std::vector<std::string> paths = {
      "Shader/Builtin/standard",
      "Shader/Unit/GameUnit",
      "Shader/Unit/GameUnitMatcap",
      "Shader/Unit/GameUnitMatcapHair",
      "Shader/Effect/EffectAdd",
      "Shader/Effect/EffectAdd2Tex",
      "Shader/Effect/EffectAddDistortion2Tex",
      "Shader/Effect/EffectBlend",
      "Shader/Effect/EffectBlend2Tex",
      "Shader/Effect/EffectBlendDistortion2Tex",
      "Shader/Effect/EffectBlendLit",
      "Shader/Effect/EffectBurn",
      "Shader/Effect/EffectBurnMask",
      "Shader/Effect/EffectCloseFade",
      "Shader/Effect/EffectDissolutionAdd",
      "Shader/Effect/EffectDissolutionBlend",
      "Shader/Effect/EffectMask",
      "Shader/Effect/EffectMask2Tex",
      "Shader/Effect/EffectRimLightAdd",
      "Shader/Effect/EffectRimLightBlend",
      "Shader/Effect/EffectRotate",
      "Shader/Effect/EffectSolid",
      "Shader/Effect/TimeStop",
      "Shader/Effect/EffectScreenDistortion",
      "Shader/PostProcess/PostProcessWave",
      "Shader/PostProcess/PostProcessWater",
      "Shader/PostProcess/PostProcess",
      "Shader/UI/UI-Default",
      "Shader/UI/UIAdd",
      "Shader/UI/UIFont",
      "Shader/UI/UIGray",
      "Shader/UI/UIHudAnim",
      "Shader/UI/UIScrawl",
      "Shader/UI/UISolid",
      "Shader/UI/UISolidColor",
      "Shader/UI/UISpecial",
      "Shader/UI/UISpecialFont",
      "Shader/UI/UIWave",
      "Shader/Utility/Copy",
  };
  return paths;
}

void ShaderMgr::InitByGame() {
  // Passes on what the two statics hold at this moment; a texture assigned to them later needs
  // another call to become global.
  engine::Shader::SetGlobalTexture("_DissolutionTex", dissolution_tex);
  engine::Shader::SetGlobalTexture("_CausticsTex", m_caustics_tex);
  // Emptied before the requests, because a name left from an earlier run would make the new
  // callback throw as a duplicate.
  preload_shader.clear();
  // A bundle the set in use does not list cannot load. Requesting its shaders anyway would log three
  // lines for each (the bundle's, the asset's, the callback's): a game without them gets one line.
  const auto in_use = GameResourceMgr::GetExternalSet();
  std::vector<std::string> unlisted_paths, unlisted_bundles;
  // Straight to the loading manager: the line thrown here names the path already, once per shader.
  for (const std::string& path : preload_shader_path()) {
    auto [bundle, asset] = GameResourceMgr::_GetAssetBundleByPath(path);
    // When there is no set in use, nothing is filtered and each path is requested.
    if (in_use && !in_use->list_.Contains(bundle)) {
      unlisted_paths.push_back(path);
      // Keeps each bundle once, in the order first met: the three Shader/Unit paths share a bundle
      // and add one name.
      if (std::find(unlisted_bundles.begin(), unlisted_bundles.end(), bundle) == unlisted_bundles.end())
        unlisted_bundles.push_back(bundle);
      continue;
    }
    // The callback holds its own copy of the path, since it can run after InitByGame has returned.
    AssetBundles::AssetBundleManager::LoadAssetAsync(bundle, asset, "Shader", [path](const std::shared_ptr<engine::Object>& obj) {
      auto shader = std::dynamic_pointer_cast<engine::Shader>(obj);
      // The cast gives null both for a missing object and for one that is not a shader.
      if (!shader)
        throw std::runtime_error("ShaderMgr.InitByGame: a preloaded shader did not load: " +
                                 GameResourceMgr::DescribePath(path));
      // emplace leaves an existing entry alone, so the shader that arrived first stays and the
      // later one is reported.
      if (!preload_shader.emplace(shader->name(), shader).second)
        throw std::runtime_error("ShaderMgr.InitByGame: two preloaded shaders are named " + shader->name());
    });
  }
  if (unlisted_paths.empty()) return;
  const auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
  };
  AssetBundles::LogError("ShaderMgr.InitByGame: " + std::to_string(unlisted_paths.size()) + " of the " +
                         std::to_string(preload_shader_path().size()) +
                         " preloaded shaders are not requested: the bundle set in use lists none of their bundles (" +
                         join(unlisted_bundles) +
                         "), so FindShader answers for them from the engine's shaders: " + join(unlisted_paths));
}

// Drops just the table's references; a shader that others still hold stays alive.
void ShaderMgr::ClearAll() { preload_shader = {}; }

// The answer for one name can change from the engine's shader to the preloaded one when that
// arrives, so a caller that keeps an early result may hold a different object from later callers.
std::shared_ptr<engine::Shader> ShaderMgr::FindShader(std::string_view name) {
  auto it = preload_shader.find(std::string(name));
  if (it != preload_shader.end()) return it->second;
  return engine::Shader::Find(name);
}
