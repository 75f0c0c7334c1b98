// Load operations: the handle every asset, sub-asset, scene and bundle load returns.
//
//   std::shared_ptr<AssetBundles::ABLoadOptBase> op = ...;   // from the loading manager
//   if (op->IsDone()) use(op->asset());
//   co_yield std::static_pointer_cast<engine::Enumerator>(op);   // a routine waits until done
//
// LoadOperationBase (global namespace) is an engine::Enumerator: MoveNext() is true while the load
// is not done, Current() is always "one frame", so a waiting routine goes on in the first frame in
// which the operation reports done. The scene activation gate is not passed through: reading it
// gives false and writing it does nothing (a scene activates as soon as it has loaded).
//
//   AssetBundleLoadOpt   a bundle load, made and completed by the bundle database: done once
//                        _pct reaches 1; asset() is the bundle (none when the load failed).
//   ABLoadOptBase        an asset or scene load over one of the engine's asynchronous operations:
//                        not done and progress 0 until SetAssetOpt gives it the engine's request;
//                        asset() is taken from an asset request the first time it yields one and
//                        kept (a request that yields none is asked again on each read); a scene load
//                        has no asset.
//                        error() says why a load failed, empty while it goes well: a scene load that
//                        fails is done (progress 1) and always says why, since its callback is never
//                        called; an asset load says it where the manager knows why (its callback gets none).
//   ABLoadSubAssetOpt    picks the first loaded object whose type is exactly the requested type (a
//                        derived type does not count) and whose lower-case name equals the requested
//                        name in lower case.
//   ABLoadSimulationOpt  done from the start, progress 1, the asset given to it.
//
// Operations are shared (std::shared_ptr): the manager, the requesters and waiting routines hold the
// same one. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_bundle_downloader.h"
#include "engine/core/async_operation.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class AssetBundle;
}

class LoadOperationBase : public engine::Enumerator {
 public:
  ~LoadOperationBase() override = default;

  // Enumerator: keep waiting while not done.
  bool MoveNext() override { return !IsDone(); }
  engine::Yield Current() override { return {}; }
  virtual void Reset() {}
  virtual bool allowSceneActivation() const { return false; }
  virtual void SetAllowSceneActivation(bool) {}
  virtual bool IsDone() = 0;
  bool isDone() { return IsDone(); }
  virtual float progress() = 0;
  virtual std::shared_ptr<engine::Object> asset() = 0;
  // Why the load failed; empty while it goes well and after a success.
  virtual std::string error() { return {}; }
};

namespace AssetBundles {

class AssetBundleLoadOpt : public LoadOperationBase {
 public:
  bool IsDone() override { return _pct >= 1.0f; }
  float progress() override { return _pct; }
  std::shared_ptr<engine::Object> asset() override;
  std::shared_ptr<engine::AssetBundle> assetBundle() const { return _asset_bundle; }

  std::shared_ptr<engine::AssetBundle> _asset_bundle;
  int priority = 0;
  // The download that brings the bundle's file, or none.
  std::shared_ptr<AssetBundleDownloader::DownloadInfo> download_info;
  float _pct = 0.0f;
};

class ABLoadOptBase : public LoadOperationBase {
 public:
  using AssetCallback = std::function<void(const std::shared_ptr<engine::Object>&)>;

  ABLoadOptBase() = default;
  bool IsDone() override;
  float progress() override;
  std::shared_ptr<engine::Object> asset() override;
  void SetAssetOpt(std::shared_ptr<engine::AsyncOperation> op) { _sync_opt_ = std::move(op); }
  // The manager's own reason when it set one (a bundle that did not load), else the engine operation's.
  std::string error() override;

  std::shared_ptr<engine::AsyncOperation> _sync_opt_;
  std::string _error_;
  std::shared_ptr<engine::Object> _asset;
  std::vector<AssetCallback> cb_list;
};

class ABLoadSubAssetOpt : public ABLoadOptBase {
 public:
  // `asset_type`: a registered asset type name ("Sprite", ...).
  ABLoadSubAssetOpt(const std::string& sub_asset_name, std::string asset_type);
  std::shared_ptr<engine::Object> asset() override;

  std::string _sub_asset_name_;  // lower case
  std::string _asset_type_;
};

class ABLoadSimulationOpt : public ABLoadOptBase {
 public:
  ABLoadSimulationOpt(std::shared_ptr<engine::Object> asset, bool is_active);
  bool IsDone() override { return true; }
  float progress() override { return 1.0f; }
  std::shared_ptr<engine::Object> asset() override { return _asset; }

  bool _is_active_ = false;
};

}  // namespace AssetBundles
