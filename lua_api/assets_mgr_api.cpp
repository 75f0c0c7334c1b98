// What the scripts can call of the asset pipeline's services: loading and releasing assets by path,
// scenes, memory, the catalogues, the patch and verification passes (GameResourceMgr), and the shader
// registry (ShaderMgr). Types are named by their registered type names ("GameObject", "TextAsset", ...).
// A path that no rule maps is an error of the call. Callbacks are Lua functions: asset callbacks get the
// object or nil; the patch passes' callbacks get true, or false when a file could not be had; the
// verification's gets (error bytes, missing bytes).
#include "lua_api/assets_mgr_api.h"

#include <functional>
#include <memory>
#include <optional>

#include "assets/game_resource_mgr.h"
#include "assets/shader_mgr.h"
#include "engine/lua/lua_binding.h"

namespace lua = engine::lua;

namespace {

using ScriptAssetCallback = std::function<void(engine::Object*)>;

// Turns a script callback taking a bare object pointer into the facade's callback type, which
// takes a shared pointer. The asset, sub-asset and scene loaders below all pass their callback
// through it, so how a loaded object is handed to Lua is decided in one place.
GameResourceMgr::AssetCallback Adapt(ScriptAssetCallback f) {
  // An empty function has to stay empty. Wrapped in the lambda it would look like a set callback,
  // and calling it at the end of a load would throw std::bad_function_call. LoadSceneAsync takes
  // this path when the script gives no callback.
  if (!f) return {};
  // The script gets a borrowed pointer: an empty obj gives null from get(), which Lua sees as nil,
  // and nothing here keeps the object alive after the call. Moving f into the closure lets it live
  // until the load completes, long after Adapt has returned.
  return [f = std::move(f)](const std::shared_ptr<engine::Object>& obj) { f(obj.get()); };
}

}  // namespace

void RegisterAssetsMgrApi(lua_State* L) {
  // Every entry is called on the table itself, with no instance. Methods whose C++ signature
  // already suits a script are bound by pointer; a lambda steps in where a callback or an optional
  // argument needs converting. The getter of asset_bundle_single_mode_paths returns a copy of the
  // list, so editing what was read changes nothing until the script assigns the whole list back.
  lua::StaticClass(L, "GameResourceMgr")
      .Static("LoadAssetAsync",
              [](const std::string& path, const std::string& type, ScriptAssetCallback cb) {
                // The callback is a plain parameter here, not an optional one as in
                // LoadSceneAsync. It is moved through Adapt, and whatever the facade returns goes
                // back to the script.
                return GameResourceMgr::LoadAssetAsync(path, type, Adapt(std::move(cb)));
              })
      .Args("path, type, callback",
            "loads the asset at path (docs/asset-paths.md) as type; callback gets it, or nil when it cannot be had")
      .Static("LoadSubAssetAsync",
              [](const std::string& path, const std::string& sub, const std::string& type, ScriptAssetCallback cb) {
                // path, sub and type are all strings, so swapping two of them would still compile.
                // Keep the order the facade expects.
                return GameResourceMgr::LoadSubAssetAsync(path, sub, type, Adapt(std::move(cb)));
              })
      .Args("path, sub_asset, type, callback", "loads the named sub-asset of the asset at path; callback gets it, or nil")
      .Static("LoadSceneAsync",
              [](const std::string& scene, bool additive, std::optional<ScriptAssetCallback> cb) {
                // Without a third argument cb holds nothing, nullptr becomes an empty
                // ScriptAssetCallback, and Adapt returns an empty facade callback. Dereferencing
                // cb without this test would be undefined behaviour.
                return GameResourceMgr::LoadSceneAsync(scene, additive, Adapt(cb ? std::move(*cb) : nullptr));
              })
      .Args("scene, additive, callback",
            "loads the scene by name, beside the open ones when additive; the operation's error says why a load "
            "failed")
      .Static("ReleaseAsset",
              [](engine::Object* asset, std::optional<double> time) {
                // Thrown before the facade is called, so a failed release gives back no use of
                // anything.
                if (!asset) throw lua::ScriptError("GameResourceMgr.ReleaseAsset: no object");
                // value_or fills in -1 only when time is missing; an explicit 0 is passed on as 0.
                GameResourceMgr::ReleaseAsset(asset, time.value_or(-1));
              })
      .Args("asset, time", "gives back one use of a loaded asset; time: when, in unscaled seconds (-1 or none: now)")
      .Static("UnloadUnusedAssets",
              [](std::optional<std::function<void()>> cb) {
                // This callback takes no object, so it needs no Adapt. A missing one becomes an
                // empty function.
                GameResourceMgr::UnloadUnusedAssets(cb ? std::move(*cb) : nullptr);
              })
      .Args("callback", "the engine's sweep of unused assets (callback when it completes), then a purge of the interface graphic registry")
      .Static("OnLowMemory", &GameResourceMgr::OnLowMemory)
      .Static("GC", &GameResourceMgr::GC)
      .Static("EnableLogDetail", &GameResourceMgr::EnableLogDetail)
      .Args("enable", "logs every load, release and unload step when true")
      .Static("DumpCurrentState", &GameResourceMgr::DumpCurrentState)
      .Static("GetInnerSet", &GameResourceMgr::GetInnerSet)
      .Static("GetExternalSet", &GameResourceMgr::GetExternalSet)
      .Static("GetDownloadSet", &GameResourceMgr::GetDownloadSet)
      .Static("IsSimulateMode", &GameResourceMgr::IsSimulateMode)
      .Static("SetAtlasVariant", &GameResourceMgr::SetAtlasVariant)
      .Args("variant", "stored; nothing reads it")
      .Static("SetLangVariant", &GameResourceMgr::SetLangVariant)
      .Args("variant", "the language variant of the language bundles")
      .Static("SetDownloadURL", &GameResourceMgr::SetDownloadURL)
      .Args("url", "the base of every bundle download")
      .Static("GetPatchSize", &GameResourceMgr::GetPatchSize)
      .Args("language, priority_limit", "the bytes a patch up to the priority limit downloads")
      .Static("DownloadMinPatch",
              [](const std::string& lang, int limit, std::function<void(bool)> cb) {
                // The script function already has the shape the facade takes, so it is moved
                // straight in.
                GameResourceMgr::DownloadMinPatch(lang, limit, std::move(cb));
              })
      .Args("language, priority_limit, callback",
            "downloads the new version's bundles up to the priority limit and switches to it; callback(true), "
            "or callback(false) as soon as one cannot be had")
      .Static("DownloadOtherPatch",
              [](const std::string& lang, int limit, std::function<void(bool)> cb) {
                // The arguments are the same as for DownloadMinPatch, so only the facade method
                // named here separates fetching files from switching version. Take care when
                // copying one wrapper to the other.
                GameResourceMgr::DownloadOtherPatch(lang, limit, std::move(cb));
              })
      .Args("language, priority_limit, callback",
            "downloads the new version's bundles up to the priority limit into the data folder, without a "
            "switch; callback(true), or callback(false) as soon as one cannot be had")
      .Static("GetDownloadRemainSize", &GameResourceMgr::GetDownloadRemainSize)
      .Static("VeritySet",
              [](std::function<void(std::int64_t, std::int64_t)> cb, bool repair) {
                // The callback comes first here, unlike in the patch calls. Both totals are 64-bit
                // because a sum of file sizes can pass 2,147,483,647 bytes, the most a signed
                // 32-bit count holds.
                GameResourceMgr::VeritySet(std::move(cb), repair);
              })
      .Args("callback, repair",
            "checks the downloaded files against the new catalogue, a step a frame; callback(error_bytes, missing_bytes) "
            "at the end; with repair, bad files are dropped so that they download again")
      .StaticProperty(
          "asset_bundle_single_mode_paths", [] { return GameResourceMgr::asset_bundle_single_mode_paths; },
          [](const std::vector<std::string>& v) { GameResourceMgr::asset_bundle_single_mode_paths = v; });

  // FindShader's lambda names engine::Object* as its return type, so scripts get the shader as a
  // general object through a bare pointer that adds no ownership. The name properties have a
  // getter and no setter.
  lua::StaticClass(L, "ShaderMgr")
      .Static("InitByGame", &ShaderMgr::InitByGame)
      .Static("ClearAll", &ShaderMgr::ClearAll)
      .Static("FindShader",
              [](const std::string& name) -> engine::Object* { return ShaderMgr::FindShader(name).get(); })
      .Args("name", "the preloaded shader of that name, else the engine's shader of that name; nil when none")
      .StaticProperty("getSceneLandName", &ShaderMgr::getSceneLandName)
      .StaticProperty("getSceneTreeLeavesName", &ShaderMgr::getSceneTreeLeavesName)
      .StaticProperty("getMovingSceneLandName", &ShaderMgr::getMovingSceneLandName)
      .StaticProperty("getSceneWaterName", &ShaderMgr::getSceneWaterName)
      .StaticProperty("getSceneWaterEdgeName", &ShaderMgr::getSceneWaterEdgeName)
      .StaticProperty("getSkyboxCustomName", &ShaderMgr::getSkyboxCustomName)
      .StaticProperty("getSkyboxCustomAddName", &ShaderMgr::getSkyboxCustomAddName)
      .StaticProperty("getGAME_SPECULAR_Macro", &ShaderMgr::getGAME_SPECULAR_Macro)
      .StaticProperty("getOutlineColorProperty", &ShaderMgr::getOutlineColorProperty)
      .Constant("kSkyboxMinQueue", ShaderMgr::kSkyboxMinQueue)
      .Constant("kSkyboxMaxQueue", ShaderMgr::kSkyboxMaxQueue)
      .Constant("kTransparentQueue", ShaderMgr::kTransparentQueue);
}
