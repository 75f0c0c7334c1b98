// AssetBundleManager: turns requests for assets into loaded engine objects, with reference counts.
//
//   co_yield AssetBundleManager::Initialize();           // start-up (entry): language, bundle sets
//   AssetBundleManager::LoadAssetAsync("ui.login.abd", "LoginPanel", "GameObject",
//       [](const std::shared_ptr<engine::Object>& obj) { ... });   // obj null when the load failed
//   AssetBundleManager::ReleaseAsset(obj.get(), -1);     // one reference back
//   AssetBundleManager::Update();                       // once per frame (entry), also before start-up
//
// Scripts and framework code go through GameResourceMgr (asset paths); this is the layer below it,
// taking bundle names and asset names.
//
// Records. One ABInfo per bundle that is loading or loaded, one AssetInfo per asset key
// (bundle & asset & type, or bundle & asset:sub-asset & type, with the bundle name as the caller gave
// it). A bundle loads together with every dependency the manifest lists for it, all requested with the
// priority of the bundle's name prefix ("unit.spine_role" 15, "unit" 30, "ui" 10, "scene"/"map" 20,
// "effect" 40, "audio" 50, others 0; lower is more urgent). A bundle name holding "language." gets the
// language variant (lang_variant) after its ".abd"; anything after the last ".abd" of a name is cut.
//
// Costs and references.
//   - A request for a loaded asset: one hash lookup, one reference, the callback runs inside the call,
//     the result is null. For a loading asset: one reference, the callback joins the running load, the
//     result is that load. Otherwise a new load (one reference) whose callbacks run, in request order,
//     inside the Update in which it finishes, with the object or null.
//   - Each asset record holds one reference on its bundle; a scene load holds one while its scene is
//     loaded. A bundle unloads (with every object loaded from it) once nothing references it and no
//     bundle that depends on it is referenced or loading; its dependencies follow when nothing else
//     needs them.
//   - ReleaseAsset gives back one reference. An asset without references stays cached kAssetCacheTime
//     seconds of unscaled time after its last use; the unload pass runs once kAssetCacheCooldown
//     seconds have gathered and costs O(records it unloads), whatever the number of loaded assets.
//   - One engine object reachable from two records (two types, or whole and sub-asset) is counted per
//     record: a release goes to a record of that object that still holds references.
//
// Refusals and failures. Before Initialize has finished, and after PrepareForUpdate (the patch
// switch) until the next Initialize, asset, sub-asset and scene requests that need a new load return
// null and never call back. A bundle that fails to load (file missing or broken, download failed for
// good or cancelled) calls back every asset and sub-asset request waiting on it with null, logs
// "Load AB error: <name>", and is forgotten, so a later request tries again. A failed asset load gives
// back its bundle reference. An exception thrown by a callback is caught and logged ("Load asset cb
// error: ..."), and the next callback runs; callbacks may call back into the manager (requests,
// releases, OnLowMemory) safely. Releasing an object that is not loaded logs "ReleaseAsset is not
// loaded: ..."; releasing null throws std::invalid_argument.
//
// Main thread only. All state is static, created on first use and kept for the whole run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_bundle_data_base.h"
#include "assets/insertion_ordered.h"
#include "assets/load_operation_base.h"
#include "engine/core/routine.h"

namespace engine {
class AssetBundle;
class Object;
}  // namespace engine

namespace AssetBundles {

class AssetBundleManager {
 public:
  using AssetCallback = std::function<void(const std::shared_ptr<engine::Object>&)>;
  using BundleCallback = std::function<void(const std::shared_ptr<engine::AssetBundle>&)>;

  static constexpr float kAssetCacheTime = 10.0f;
  static constexpr float kAssetCacheCooldown = 1.0f;

  struct ABInfo {
    std::string ab_name;
    std::shared_ptr<AssetBundleLoadOpt> opt;  // while loading
    std::shared_ptr<engine::AssetBundle> ab;
    int asset_ref_count = 0;
    int loading_depend_count = 0;
    std::vector<std::string> depend_list;
    InsertionOrderedSet<ABInfo> be_depend_set;  // the records that depend on this one
    std::vector<BundleCallback> cb_list;
    bool taken = false;  // its own load's result has been taken (also when it failed)
  };

  struct AssetInfo {
    std::string asset_key;
    std::shared_ptr<ABLoadOptBase> opt;  // while loading
    std::shared_ptr<engine::Object> asset;
    std::string ab_name;
    int ref_count = 0;
    double last_use_time = 0;
    std::shared_ptr<ABInfo> bundle;  // the bundle record this asset holds a reference on
    // Position among the unreferenced records, ordered by last use (for the unload pass).
    std::multimap<double, AssetInfo*>::iterator idle_pos;
    bool idle = false;
  };

  AssetBundleManager() = delete;

  // --- start-up, frame, shutdown (entry) ---
  static engine::Routine Initialize();
  static void Update();
  static void ClearAll();
  static void PrepareForUpdate();
  // A patch switch that failed before it changed the version in use: loads are served again (the
  // bundles PrepareForUpdate unloaded load anew on request).
  static void ResumeAfterFailedUpdate();
  static bool IsInitialized();

  // --- requests ---
  static std::shared_ptr<ABLoadOptBase> LoadAssetAsync(const std::string& ab_name, const std::string& asset_name,
                                                       std::string_view type, AssetCallback callback);
  // Throws what the bundle request throws.
  static std::shared_ptr<ABLoadOptBase> LoadSubAssetAsync(const std::string& ab_name, const std::string& asset_name,
                                                          const std::string& sub_asset_name, std::string_view type,
                                                          AssetCallback callback);
  // The callback is never called; watch the returned operation. A load that fails is done with its
  // error() saying why; the next Update logs "AssetBundleManager.LoadSceneAsync: scene \"S\" did not load:
  // <why>" (S as the caller wrote it) and tells on_scene_failed.
  static std::shared_ptr<ABLoadOptBase> LoadSceneAsync(const std::string& ab_name, const std::string& scene_name,
                                                       bool additive, AssetCallback callback = {});
  // time -1: now (unscaled seconds).
  static void ReleaseAsset(const engine::Object* asset, double time = -1);
  // True while `asset` is a loaded asset that still holds references (ClearAll forgets every one).
  static bool HoldsAsset(const engine::Object* asset);

  // --- bundles ---
  // Requests a bundle with its dependencies and takes one bundle reference. priority -1: by name.
  static std::shared_ptr<ABInfo> LoadAssetBundleAsync(const std::string& ab_name, BundleCallback callback,
                                                      int priority = -1);
  static void ReleaseAssetBundle(const std::string& ab_name);

  // --- memory ---
  // The engine's sweep of unused assets (its callback runs in the next Update), then the graphic
  // registry purge.
  static void UnloadUnusedAssets(std::function<void()> callback = {});
  // Drops every asset without references at once, then sweeps.
  static void OnLowMemory();
  static void ClearGraphicRegistry();
  static void RequestAtlas(const std::string& tag, std::function<void(std::shared_ptr<engine::Object>)> callback);
  static void DumpCurrentState();

  // --- settings ---
  static bool _log_detail;
  static int atlas_variant;
  static std::string lang_variant;
  // The SDK description's "language" value (the platform layer installs it); none or empty: "chs".
  static std::function<std::string()> sdk_language;
  // The interface toolkit's purge of destroyed canvases and graphics: returns the two counts.
  static std::function<std::pair<int, int>()> graphic_registry_purge;
  // Told of each bundle that fails to load (after its "Load AB error" line), with whether its file is
  // one the package ships (the client reports those and fails --strict on them).
  static std::function<void(const std::string& ab_name, bool shipped)> on_bundle_failed;
  // Told of each scene load that failed, after its line (the client fails --strict on them).
  static std::function<void(const std::string& scene_name, const std::string& why)> on_scene_failed;

  static AssetBundleDataBase& database();

  // --- names ---
  static int GetPriorityByName(std::string_view ab_name);
  static std::string RemapVariant(std::string_view ab_name);
  // Which of the sets read lists a bundle, for error lines: "which the shipped set lists", "which only the
  // data folder's set lists, not the shipped one", "which no set lists: no such bundle is shipped", or
  // "and no bundle set is read yet".
  static std::string DescribeBundle(const std::string& ab_name);

  // --- for tests and diagnostics ---
  static const ABInfo* FindBundle(const std::string& ab_name);       // loaded
  static const ABInfo* FindLoadingBundle(const std::string& ab_name);
  static const AssetInfo* FindAsset(const std::string& asset_key);   // loaded
  static const AssetInfo* FindLoadingAsset(const std::string& asset_key);
  static std::size_t LoadedAssetCount();
  static std::size_t LoadedBundleCount();
  static std::size_t LoadingAssetCount();
  static std::size_t LoadingBundleCount();
  // Forgets everything, the initialised flag and the settings included.
  static void ResetForTests();
};

}  // namespace AssetBundles
