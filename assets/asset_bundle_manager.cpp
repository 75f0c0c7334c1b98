#include "assets/asset_bundle_manager.h"

#include "engine/core/debug.h"

namespace AssetBundles {

engine::Routine AssetBundleManager::Initialize() {
  _is_init = true;
  co_return;
}

void AssetBundleManager::Update() {}

void AssetBundleManager::ClearAll() { engine::Debug::Log("AssetBundleManager.ClearAll"); }

}  // namespace AssetBundles
