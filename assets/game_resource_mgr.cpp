/*
 * Turns asset paths and scene names into bundle and asset names and passes the requests on to
 * AssetBundleManager; patch, verification and catalogue calls go to the manager's database. Loads
 * by path wrap the caller's callback so that a failure is logged with the path asked for. The
 * start-up routine requests the preload list through these same loads, gathers the answers in
 * pre_load_assets and hands two of them to emoji_handler once the last has come in. All state is
 * static, here or in the manager.
 */
#include "assets/game_resource_mgr.h"

#include <stdexcept>

#include "assets/asset_log.h"
#include "engine/core/time.h"

using AssetBundles::AssetBundleManager;
using AssetBundles::LogError;
using AssetBundles::LogInfo;
using AssetBundles::LogWarning;

std::vector<std::string> GameResourceMgr::asset_bundle_single_mode_paths = {
    "UI/", "Effect/UI_prefab/", "sctexture_", "Map/", "Audio/Background/"};

std::vector<GameResourceMgr::PreloadInfo> GameResourceMgr::pre_load_path = {
    PreloadInfo("Emoji/EmojiInfo", "EmojiData"),
    PreloadInfo("UI/Prefab/EmojiGo", "GameObject"),
};

std::map<std::string, std::shared_ptr<engine::Object>> GameResourceMgr::pre_load_assets;

std::function<void(const std::shared_ptr<engine::Object>&, const std::shared_ptr<engine::Object>&)>
    GameResourceMgr::emoji_handler;

namespace {

// Changes ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 names, pass
// through.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// Prefixes are compared before lower-casing, so case decides the kind of bundle: "UI/Login" gives
// "ui.login.ast", while "ui/Login" matches no prefix and gives "ui.abd". The asset is "Login" both
// times.
std::pair<std::string, std::string> GameResourceMgr::_GetAssetBundleByPath(const std::string& path) {
  bool single = false;
  for (const std::string& prefix : asset_bundle_single_mode_paths)
    if (path.starts_with(prefix)) {
      single = true;
      break;
    }
  std::size_t slash = path.rfind('/');
  // Past this check a shared-bundle path has a slash, which the substr below relies on.
  if (!single && slash == std::string::npos)
    throw std::invalid_argument("GameResourceMgr: asset path \"" + path +
                                "\" has no folder and matches no single-bundle prefix");
  std::string bundle = single ? path + ".ast" : path.substr(0, slash) + ".abd";
  bundle = Lower(std::move(bundle));
  for (char& c : bundle)
    if (c == '/') c = '.';
  std::string asset = slash == std::string::npos ? path : path.substr(slash + 1);
  return {std::move(bundle), std::move(asset)};
}

// Scene names skip the prefix rules and are never refused; a "/" in one stays in the bundle name.
std::pair<std::string, std::string> GameResourceMgr::_GetAssetBundleBySceneName(const std::string& scene_name) {
  return {"_map." + Lower(scene_name) + ".abd", scene_name};
}

std::string GameResourceMgr::DescribePath(const std::string& path) {
  auto [bundle, asset] = _GetAssetBundleByPath(path);
  return "\"" + path + "\" (asset " + asset + " of bundle " + bundle + ", " + AssetBundleManager::DescribeBundle(bundle) + ")";
}

namespace {

// The bundle's own lines name only the bundle; a failed load by path says which path the caller asked for.
GameResourceMgr::AssetCallback NamingFailure(std::string path, std::string what, GameResourceMgr::AssetCallback callback) {
  // The strings are captured by value because the answer may come after the caller's own are gone.
  // The error line is written before the callback runs, and an empty callback is allowed.
  return [path = std::move(path), what = std::move(what),
          callback = std::move(callback)](const std::shared_ptr<engine::Object>& obj) {
    if (!obj) LogError(what + ": " + GameResourceMgr::DescribePath(path) + " did not load");
    if (callback) callback(obj);
  };
}

}  // namespace

std::shared_ptr<AssetBundles::ABLoadOptBase> GameResourceMgr::LoadAssetAsync(const std::string& path,
                                                                             std::string_view type,
                                                                             AssetCallback callback) {
  // The path is mapped before anything is requested, so one that no rule maps throws here and its
  // callback never runs.
  auto [bundle, asset] = _GetAssetBundleByPath(path);
  return AssetBundleManager::LoadAssetAsync(bundle, asset, type,
                                            NamingFailure(path, "GameResourceMgr.LoadAssetAsync", std::move(callback)));
}

std::shared_ptr<AssetBundles::ABLoadOptBase> GameResourceMgr::LoadSubAssetAsync(const std::string& path,
                                                                                const std::string& sub_asset_name,
                                                                                std::string_view type,
                                                                                AssetCallback callback) {
  auto [bundle, asset] = _GetAssetBundleByPath(path);
  return AssetBundleManager::LoadSubAssetAsync(
      bundle, asset, sub_asset_name, type,
      NamingFailure(path, "GameResourceMgr.LoadSubAssetAsync (sub-asset " + sub_asset_name + ")", std::move(callback)));
}

std::shared_ptr<AssetBundles::ABLoadOptBase> GameResourceMgr::LoadSceneAsync(const std::string& scene_name,
                                                                             bool additive, AssetCallback callback) {
  auto [bundle, scene] = _GetAssetBundleBySceneName(scene_name);
  // The callback goes on unwrapped, so a failed scene load gets no extra error line from this
  // class.
  return AssetBundleManager::LoadSceneAsync(bundle, scene, additive, std::move(callback));
}

void GameResourceMgr::ReleaseAsset(const engine::Object* asset, double time) {
  // Only exactly -1 stands for the current time; other values, 0 included, are passed on
  // unchanged.
  if (time == -1) time = engine::Time::unscaledTimeAsDouble();
  AssetBundleManager::ReleaseAsset(asset, time);
}

void GameResourceMgr::UnloadUnusedAssets(std::function<void()> callback) {
  AssetBundleManager::UnloadUnusedAssets(std::move(callback));
}

void GameResourceMgr::OnLowMemory() { AssetBundleManager::OnLowMemory(); }

// Memory here is not garbage-collected: an object goes when its last holder lets go.
void GameResourceMgr::GC() {}

void GameResourceMgr::EnableLogDetail(bool enable) { AssetBundleManager::_log_detail = enable; }

void GameResourceMgr::DumpCurrentState() { AssetBundleManager::DumpCurrentState(); }

// The caller shares ownership: a set kept from here stays alive even if the database later points
// to another one.
std::shared_ptr<AssetBundles::AssetBundleSet> GameResourceMgr::GetInnerSet() {
  return AssetBundleManager::database().sInnerSet;
}

std::shared_ptr<AssetBundles::AssetBundleSet> GameResourceMgr::GetExternalSet() {
  return AssetBundleManager::database().sExternalSet;
}

std::shared_ptr<AssetBundles::AssetBundleSet> GameResourceMgr::GetDownloadSet() {
  return AssetBundleManager::database().sDownloadSet;
}

void GameResourceMgr::SetAtlasVariant(int variant) { AssetBundleManager::atlas_variant = variant; }

void GameResourceMgr::SetLangVariant(const std::string& variant) { AssetBundleManager::lang_variant = variant; }

void GameResourceMgr::SetDownloadURL(const std::string& url) { AssetBundleManager::database().download_url = url; }

std::int64_t GameResourceMgr::GetPatchSize(const std::string& language, int priority_limit) {
  return AssetBundleManager::database().GetPatchSize(language, priority_limit);
}

void GameResourceMgr::DownloadMinPatch(const std::string& language, int priority_limit,
                                       AssetBundles::AssetBundleDataBase::PatchCallback callback) {
  AssetBundleManager::database().DownloadMinPatch(language, priority_limit, std::move(callback));
}

void GameResourceMgr::DownloadOtherPatch(const std::string& language, int priority_limit,
                                         AssetBundles::AssetBundleDataBase::PatchCallback callback) {
  AssetBundleManager::database().DownloadOtherPatch(language, priority_limit, std::move(callback));
}

std::int64_t GameResourceMgr::GetDownloadRemainSize() {
  return AssetBundleManager::database().downloader.GetDownloadRemainSize();
}

void GameResourceMgr::VeritySet(AssetBundles::AssetBundleDataBase::VerifyCallback callback, bool repair) {
  AssetBundleManager::database().VeritySet(std::move(callback), repair);
}

// Every list entry must be counted exactly once, whether it is answered at once, answered later,
// refused or thrown. With two entries the counter starts at 2; a cached asset answered inside the
// load call brings it to 1, and the other's later answer brings it to 0, which runs SetEmojiInfo
// and ends the wait. An empty list ends the wait at once without calling SetEmojiInfo.
engine::Routine GameResourceMgr::PreLoadAssets() {
  pre_load_assets.clear();
  // Shared with the callbacks, so one that runs after the routine is gone still has a valid
  // counter.
  auto counter = std::make_shared<std::size_t>(pre_load_path.size());
  // The loop walks a copy, so code run by a load or callback can change pre_load_path without
  // disturbing the walk or the count.
  const std::vector<PreloadInfo> list = pre_load_path;
  for (const PreloadInfo& entry : list) {
    LogInfo("PreLoadAssets: " + entry.path);
    // One flag per entry, shared by the copies of `finish` held by the callback and by the failure
    // branches below.
    auto answered = std::make_shared<bool>(false);
    // `said`: the failure has its own line already (a request refused or thrown).
    auto finish = [counter, answered, path = entry.path](const std::shared_ptr<engine::Object>& obj, bool said) {
      // A load may run its callback and then still throw. Counting that entry twice would reach
      // zero too early, or wrap the unsigned counter past zero so that the wait never ends.
      if (*answered) return;
      *answered = true;
      if (obj) LogInfo("PreLoadAssets OK: " + path);
      else if (!said) LogError("PreLoadAssets failed: " + path);
      // Stored before the countdown, because the last answer makes SetEmojiInfo read this map.
      // Failures are stored as null, and entries with the same path share one key.
      pre_load_assets[path] = obj;
      if (--*counter != 0) return;
      try {
        SetEmojiInfo();
      } catch (const std::exception& e) {
        // Start-up goes on without emoji (the text rendering refuses missing data).
        LogError(std::string("PreLoadAssets SetEmojiInfo error: ") + e.what());
      }
    };
    auto done = [finish](const std::shared_ptr<engine::Object>& obj) { finish(obj, false); };
    std::shared_ptr<AssetBundles::ABLoadOptBase> op;
    try {
      op = entry.sub_asset_name.empty()
               ? LoadAssetAsync(entry.path, entry.type, done)
               : LoadSubAssetAsync(entry.path, entry.sub_asset_name, entry.type, done);
    } catch (const std::exception& e) {
      LogError("PreLoadAssets failed: " + entry.path + " " + e.what());
      // Counts the entry as done, since the wait below would otherwise never end; `true`
      // suppresses a second error line.
      finish(nullptr, true);
      continue;
    }
    // No operation and no answer: the loading manager refused the request and will never call back.
    if (!op && !*answered) {
      LogError("PreLoadAssets refused: " + entry.path);
      finish(nullptr, true);
    }
  }
  // Waits without a time limit for the answers still due; the condition already holds if all came
  // during the loop.
  co_yield engine::WaitUntil{[counter] { return *counter == 0; }};
}

// Runs on the last preload answer, whether or not the loads succeeded. Without a handler it only
// warns, and start-up goes on.
void GameResourceMgr::SetEmojiInfo() {
  if (!emoji_handler) {
    LogWarning("GameResourceMgr SetEmojiInfo: no emoji handler installed");
    return;
  }
  // A path that was never requested and one that failed both come out as null, and looking up adds
  // no entry to the map.
  auto find = [](const char* path) -> std::shared_ptr<engine::Object> {
    auto it = pre_load_assets.find(path);
    return it == pre_load_assets.end() ? nullptr : it->second;
  };
  // These keys must match the paths in pre_load_path; an entry renamed there alone would reach the
  // handler as null.
  emoji_handler(find("Emoji/EmojiInfo"), find("UI/Prefab/EmojiGo"));
}
