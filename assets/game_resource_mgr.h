// GameResourceMgr: loads and releases assets by asset path; the scripts' and the framework's way into
// the asset pipeline.
//
//   GameResourceMgr::LoadAssetAsync("UI/Prefab/Login", "GameObject",
//       [](const std::shared_ptr<engine::Object>& obj) { ... });   // obj null when the load failed
//   GameResourceMgr::ReleaseAsset(obj.get(), -1);                     // every object yields one reference
//   co_yield GameResourceMgr::PreLoadAssets();                         // start-up: emoji data and template
//
// Path rules. An asset path is folders and a file name joined by "/", without extension. When the
// path starts (case-sensitively) with one of asset_bundle_single_mode_paths ("UI/",
// "Effect/UI_prefab/", "sctexture_", "Map/", "Audio/Background/"), the asset has a bundle of its own:
// the whole path + ".ast"; otherwise it shares its folder's bundle: the path up to its last "/" +
// ".abd". The bundle name is then lower-cased with "." for "/"; the asset name is the part after the
// last "/", case kept. So "Emoji/EmojiInfo" -> ("emoji.abd", "EmojiInfo"), "UI/Prefab/EmojiGo" ->
// ("ui.prefab.emojigo.ast", "EmojiGo"), "sctexture_s" -> ("sctexture_s.ast", "sctexture_s"). A
// path that matches no prefix and has no "/" is refused with std::invalid_argument, and nothing is
// requested. A scene loads from "_map." + its name in lower case + ".abd", under its name as given.
//
// Types are the content layer's registered type names ("GameObject", "TextAsset", "Shader",
// "EmojiData", ...). Results and references are the loading manager's (AssetBundleManager): null
// when the asset was cached (its callback already ran) or when the manager refuses (not started, or
// switched by a minimum patch; the callback then never runs). A load by path that ends without an
// asset logs one more error line naming the path asked for and whether the shipped set lists its
// bundle (DescribePath), after the manager's own lines that name only the bundle.
//
// Preload: PreLoadAssets requests "Emoji/EmojiInfo" (EmojiData) and "UI/Prefab/EmojiGo" (an object
// template), waits for both and hands them to the text rendering through emoji_handler (installed
// by text/; it throws when the emoji data is missing, which the loading manager logs). A preload that
// fails or is refused is logged as an error and counted as done, so start-up goes on. The preloaded
// assets keep their references.
//
// The patch, verification and catalogue calls pass through to the bundle database
// (AssetBundleDataBase). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_bundle_data_base.h"
#include "assets/asset_bundle_manager.h"
#include "assets/asset_bundle_set.h"
#include "assets/load_operation_base.h"
#include "engine/core/routine.h"

class GameResourceMgr {
 public:
  using AssetCallback = AssetBundles::AssetBundleManager::AssetCallback;
  using ABLoadOptBase = AssetBundles::ABLoadOptBase;

  struct PreloadInfo {
    PreloadInfo(std::string p, std::string t, std::string sub = {})
        : path(std::move(p)), type(std::move(t)), sub_asset_name(std::move(sub)) {}
    std::string path;
    std::string type;
    std::string sub_asset_name;  // set: the sub-asset of that name instead of the whole asset
  };

  GameResourceMgr() = delete;

  static std::vector<std::string> asset_bundle_single_mode_paths;
  static std::vector<PreloadInfo> pre_load_path;
  static std::map<std::string, std::shared_ptr<engine::Object>> pre_load_assets;
  // Hands the preloaded emoji data and emoji template (either may be null) to the text rendering.
  static std::function<void(const std::shared_ptr<engine::Object>& emoji_data,
                            const std::shared_ptr<engine::Object>& emoji_go)>
      emoji_handler;

  // --- loads (throw std::invalid_argument for a path no rule maps) ---
  static std::shared_ptr<ABLoadOptBase> LoadAssetAsync(const std::string& path, std::string_view type,
                                                       AssetCallback callback);
  static std::shared_ptr<ABLoadOptBase> LoadSubAssetAsync(const std::string& path, const std::string& sub_asset_name,
                                                          std::string_view type, AssetCallback callback);
  // A path's bundle and asset, and whether the shipped set lists that bundle, for error lines:
  // "\"My/Prefab/Panel\" (asset Panel of bundle my.prefab.abd, which no set lists: no such bundle is shipped)".
  static std::string DescribePath(const std::string& path);
  static std::shared_ptr<ABLoadOptBase> LoadSceneAsync(const std::string& scene_name, bool additive,
                                                       AssetCallback callback = {});
  // time -1: the current unscaled time. Throws std::invalid_argument for null.
  static void ReleaseAsset(const engine::Object* asset, double time = -1);

  // --- memory and diagnostics ---
  static void UnloadUnusedAssets(std::function<void()> callback = {});
  static void OnLowMemory();
  static void GC();
  static void EnableLogDetail(bool enable);
  static void DumpCurrentState();

  // --- catalogues and settings ---
  // The database's catalogues (shared with it); none before start-up.
  static std::shared_ptr<AssetBundles::AssetBundleSet> GetInnerSet();
  static std::shared_ptr<AssetBundles::AssetBundleSet> GetExternalSet();
  static std::shared_ptr<AssetBundles::AssetBundleSet> GetDownloadSet();
  static bool IsSimulateMode() { return false; }
  static void SetAtlasVariant(int variant);
  static void SetLangVariant(const std::string& variant);
  static void SetDownloadURL(const std::string& url);

  // --- patching and verification ---
  static std::int64_t GetPatchSize(const std::string& language, int priority_limit);
  static void DownloadMinPatch(const std::string& language, int priority_limit,
                               AssetBundles::AssetBundleDataBase::PatchCallback callback);
  static void DownloadOtherPatch(const std::string& language, int priority_limit,
                                 AssetBundles::AssetBundleDataBase::PatchCallback callback);
  static std::int64_t GetDownloadRemainSize();
  static void VeritySet(AssetBundles::AssetBundleDataBase::VerifyCallback callback, bool repair);

  // --- start-up ---
  static engine::Routine PreLoadAssets();

  // --- path rules ---
  // (bundle name, asset name); throws std::invalid_argument for a path that no rule maps.
  static std::pair<std::string, std::string> _GetAssetBundleByPath(const std::string& path);
  static std::pair<std::string, std::string> _GetAssetBundleBySceneName(const std::string& scene_name);

 private:
  static void SetEmojiInfo();
};
