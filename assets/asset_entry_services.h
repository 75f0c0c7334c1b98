#pragma once
// AssetEntryServices: connects the asset pipeline's start-up services to GameEntry's hooks
// (host/game_entry_services.h): AssetBundleManager.Initialize, its per-frame step and ClearAll,
// GameResourceMgr.PreLoadAssets, ShaderMgr.InitByGame and ClearAll; makes the script reader load its
// packs through the resource facade (ResourceScriptPackSource) and registers the pipeline's component
// types. Call Install once, before the boot object wakes; the client does.
class AssetEntryServices {
 public:
  AssetEntryServices() = delete;
  static void Install();
};
