// AssetBundle: a loaded bundle file (bundle_format.h), from which assets and scenes are loaded by name.
//
//   auto bundle = AssetBundle::LoadFromFile(dir + "/data/3F/3F...9A.abd", 0, 32);  // skip a 32-byte prefix
//   auto tex = bundle->LoadAsset<Texture2D>("Icon");          // or LoadAsset("Icon", "Texture2D")
//   auto all = bundle->LoadAssetWithSubAssets("Atlas", "Sprite");
//   auto req = bundle->LoadAssetAsync("Hero", "GameObject");  // done in a later frame: req->asset()
//   SceneManager::LoadSceneAsync("Level1", LoadSceneMode::Additive);  // scenes of a loaded scene bundle
//   bundle->Unload(false);                                    // keep what was loaded, drop the bundle
//
// Opening reads the header and the index only (the file stays open for later reads); each asset is read
// and decoded on its first load, and later loads return the same object while the bundle is loaded.
// Names match without regard to ASCII case. A type is a registered asset type name
// (asset_type_registry.h): an asset matches a request for its own type, a declared base type, or
// "Object"/empty (any type). LoadAsset takes the first asset of that name and type; when none has the
// type, a sub-asset of that asset with the same name, else its first sub-asset of the type (a texture's
// first sprite).
//
// Loaded bundles are listed (GetAllLoadedAssetBundles) and keep themselves alive until Unload: the
// shared_ptr a load returns may be dropped. Two bundles of the same name cannot be loaded at once
// (the second load fails, as a second copy of the same content would). Unload(false) closes the bundle
// and forgets its objects, which live on while others hold them; Unload(true) also destroys every
// object loaded from it (handles to them read empty). A scene bundle's scenes are offered to the
// SceneManager while it is loaded.
//
// Failures (file missing, malformed bundle, CRC mismatch, unknown asset or type, a loader refusing its
// payload) are logged with "AssetBundle.<operation>" and the bundle or asset name, and give null or an
// empty list; nothing throws. Async requests run in the running FrameLoop's EarlyUpdate phase, in
// request order, so they complete in the next frame at the earliest (LoadAllAssetsAsync loads 64
// assets a frame). Loading templates and scenes needs the engine state a FrameLoop sets up. Main
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/asset_type_registry.h"
#include "engine/content/bundle_format.h"
#include "engine/core/async_operation.h"
#include "engine/core/object.h"

namespace engine {

class AssetBundleCreateRequest;
class AssetBundleRequest;

class AssetBundle final : public Object {
 public:
  // crc 0: no check; otherwise the CRC-32 of the bundle after its header must equal it (reads the whole
  // bundle once). offset: where the bundle starts inside the file.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, uint32_t crc = 0, uint64_t offset = 0);
  // As LoadFromFile, the bundle checked against the CRC-32 its own header carries: a file damaged since
  // it was built fails, its log line naming the bundle and the file. The whole bundle is read on the
  // first open of a file only; the process remembers the file's identity, size and times, and a later
  // open of the same unchanged file reads the header and the index only. Any write moves its times, so
  // a file changed since is read and checked again. File times move in coarse ticks, so a file changed
  // less than the settle time (2 s) before its check is not remembered: it is checked again next time.
  static std::shared_ptr<AssetBundle> LoadFromFileChecked(const std::string& path, uint64_t offset = 0);
  // As LoadFromFileChecked, for a file the caller opened for reading (a path judged for the scripts is
  // opened beneath its folder): the bundle takes the descriptor, and closes it on failure too; -1 is the
  // failed open (errno set). `path` names the file in messages and in the memory of checked files.
  static std::shared_ptr<AssetBundle> LoadFromDescriptorChecked(int fd, const std::string& path, uint64_t offset = 0);
  // As LoadFromFileChecked, but the bundle is not listed as loaded: it takes no name (a loaded bundle of
  // the same name is no clash), is not in GetAllLoadedAssetBundles and offers no scenes. For reading a
  // bundle through to check it; Unload it when done.
  static std::shared_ptr<AssetBundle> InspectFileChecked(const std::string& path, uint64_t offset = 0);
  // How many checked opens so far read their bundle whole for its CRC (the others found it verified).
  static uint64_t CheckedWholeReads();
  // The settle time above, in seconds (tests and benchmarks shorten it).
  static void SetCheckedFileSettleSeconds(double seconds);
  // Tests: called by a checked open once it has opened the file and taken its look, before it reads it.
  static void SetCheckedOpenHook(void (*hook)(const std::string& path));
  // The slot (asset index, sub-asset index or -1) that a load of (name, type, sub) takes in a bundle's
  // index; none when nothing matches. What LoadAsset and references resolve with, and what the
  // builder checks references against.
  static std::optional<std::pair<size_t, int>> FindSlot(const BundleFile& file, std::string_view name,
                                                        std::string_view type, std::string_view sub);
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, uint32_t crc = 0);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, uint32_t crc = 0,
                                                                     uint64_t offset = 0);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<uint8_t> bytes,
                                                                        uint32_t crc = 0);
  // In load order.
  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
  // The loaded bundle whose index names it `name` (ASCII case ignored), or null.
  static std::shared_ptr<AssetBundle> FindLoaded(std::string_view name);
  static void UnloadAllAssetBundles(bool unloadAllObjects);

  // Runs the pending async requests. Called once per frame from the running FrameLoop's early phase
  // (hooked in on the first request); tests without a loop may call it themselves.
  static void UpdatePendingLoads();
  // Number of async requests not yet done.
  static size_t pendingLoadCount();

  // The asset a reference names, as seen from `from` (empty ref.bundle: `from` itself; else the loaded
  // bundle of that name). Null, logged with `who`, when it cannot be found or loaded.
  static std::shared_ptr<Object> ResolveReference(AssetBundle* from, const AssetRefData& ref, std::string_view who);

  // Not for direct use (use the loads above).
  explicit AssetBundle(std::unique_ptr<BundleFile> file);
  ~AssetBundle() override;

  // The bundle's own name from its index (e.g. "ui.common.abd").
  const std::string& bundleName() const { return bundle_name_; }
  bool isStreamedSceneAssetBundle() const { return is_scene_bundle_; }
  bool isLoaded() const { return file_ != nullptr; }
  // Direct dependencies recorded at build time (the manifest answers the transitive ones).
  const std::vector<std::string>& dependencies() const { return dependencies_; }

  bool Contains(std::string_view name) const;
  std::vector<std::string> GetAllAssetNames() const;  // index order
  std::vector<std::string> GetAllScenePaths() const;  // build order

  std::shared_ptr<Object> LoadAsset(std::string_view name, std::string_view type = {});
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name) {
    return std::dynamic_pointer_cast<T>(LoadAsset(name, AssetTypeRegistry::NameOf<T>()));
  }
  // The asset (when it matches the type) followed by its sub-assets that match, for every asset of that name.
  std::vector<std::shared_ptr<Object>> LoadAssetWithSubAssets(std::string_view name, std::string_view type = {});
  // Every main asset that matches the type.
  std::vector<std::shared_ptr<Object>> LoadAllAssets(std::string_view type = {});

  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, std::string_view type = {});
  std::shared_ptr<AssetBundleRequest> LoadAssetWithSubAssetsAsync(std::string_view name, std::string_view type = {});
  std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(std::string_view type = {});

  void Unload(bool unloadAllLoadedObjects);

  // For the scene source: the raw scene payload, or false (logged) when absent.
  bool ReadScene(std::string_view name_or_path, std::string* path, std::vector<uint8_t>* payload);
  const BundleFile* file() const { return file_.get(); }

 private:
  friend class AssetLoadContext;
  struct Slot {
    std::shared_ptr<Object> object;
    bool loading = false;  // guards against an asset that refers to itself
    bool failed = false;
  };
  // crc none: the header's own.
  // listed: taken into the list of loaded bundles (refused when one of its name is there).
  static std::shared_ptr<AssetBundle> Open(std::unique_ptr<BundleSource> source, std::optional<uint32_t> crc,
                                           const std::string& what, bool listed = true);
  static std::shared_ptr<AssetBundle> OpenFile(const std::string& path, uint64_t offset,
                                               std::optional<uint32_t> crc, bool listed = true);
  static std::shared_ptr<AssetBundle> OpenFileChecked(const std::string& path, uint64_t offset, bool listed);
  static std::shared_ptr<AssetBundle> OpenChecked(std::unique_ptr<BundleSource> source, const std::string& error,
                                                  const std::string& path, uint64_t offset, bool listed);
  std::shared_ptr<Object> LoadSlot(size_t asset, int sub);  // sub -1: the asset itself
  std::shared_ptr<Object> FindAndLoad(std::string_view name, std::string_view type, std::string_view sub);

  std::unique_ptr<BundleFile> file_;
  std::string bundle_name_;
  std::vector<std::string> dependencies_;
  bool is_scene_bundle_ = false;
  std::map<std::pair<size_t, int>, Slot> slots_;
};

// The request of LoadFromFileAsync / LoadFromMemoryAsync: done with the bundle (null on failure).
class AssetBundleCreateRequest final : public AsyncOperation {
 public:
  std::shared_ptr<AssetBundle> assetBundle() const { return bundle_; }

 private:
  friend class AssetBundle;
  friend struct ContentLoadQueue;
  std::shared_ptr<AssetBundle> bundle_;
  std::function<std::shared_ptr<AssetBundle>()> open_;
  void Finish(std::shared_ptr<AssetBundle> b);
};

// The request of LoadAssetAsync and friends: done with the first object (asset) and all of them (allAssets).
class AssetBundleRequest final : public AsyncOperation {
 public:
  std::shared_ptr<Object> asset() const { return all_.empty() ? nullptr : all_.front(); }
  const std::vector<std::shared_ptr<Object>>& allAssets() const { return all_; }

 private:
  friend class AssetBundle;
  friend struct ContentLoadQueue;
  std::vector<std::shared_ptr<Object>> all_;
  // Returns true when finished; called once per frame.
  std::function<bool(AssetBundleRequest&)> step_;
  void Finish();
  void Progress(float p) { SetProgress(p); }
};

}  // namespace engine
