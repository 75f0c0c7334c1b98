#pragma once
// AssetEntryServices: connects the asset pipeline's start-up services to GameEntry's hooks
// (host/game_entry_services.h): AssetBundleManager.Initialize, its per-frame step and ClearAll,
// GameResourceMgr.PreLoadAssets, ShaderMgr.InitByGame and ClearAll. Call Install once, before the boot
// object wakes; the client does. It names only the operations, so it stays valid when the real services
// replace the stand-ins.
class AssetEntryServices {
 public:
  AssetEntryServices() = delete;
  static void Install();
};
