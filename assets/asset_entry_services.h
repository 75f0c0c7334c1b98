#pragma once
// AssetEntryServices: connects the asset pipeline's start-up services to GameEntry's hooks
// (host/game_entry_services.h): AssetBundleManager.Initialize, its per-frame step and ClearAll,
// GameResourceMgr.PreLoadAssets, ShaderMgr.InitByGame and ClearAll; makes the script reader load its
// packs through the resource facade (ResourceScriptPackSource) and registers the pipeline's component
// types. Call Install once, before the boot object wakes; the client does.
//
// Install also tells the bundle database what a start-up loads before any script runs (StartupBundles):
// the script packs' bundles, required of every version (with the text asset each must hold), and the
// bundles of the preloaded assets and shaders; a minimum patch pass brings them whatever their priority.
#include "assets/asset_bundle_data_base.h"

class AssetEntryServices {
 public:
  AssetEntryServices() = delete;
  static void Install();
  static AssetBundles::AssetBundleDataBase::StartupBundles StartupBundles();
};
