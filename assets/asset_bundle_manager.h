#pragma once
// AssetBundleManager -- LEAST FORM, a stand-in until the asset pipeline's loading manager replaces this
// file. It has only what GameEntry's start-up, frame and shutdown call, and each call completes at once:
//
//   co_yield AssetBundles::AssetBundleManager::Initialize();   // sets the initialised flag, no frame spent
//   AssetBundles::AssetBundleManager::Update();                // per-frame step: nothing to do
//   AssetBundles::AssetBundleManager::ClearAll();              // logs "AssetBundleManager.ClearAll"
//
// Main thread only.
#include "engine/core/routine.h"

namespace AssetBundles {

class AssetBundleManager {
 public:
  AssetBundleManager() = delete;

  // Start-up of the manager; ends in its first step.
  static engine::Routine Initialize();
  // The per-frame step; the entry calls it every frame, also before start-up has finished.
  static void Update();
  // Unloads everything (nothing here); the flag set by Initialize keeps its value.
  static void ClearAll();

  static bool IsInitialized() { return _is_init; }

 private:
  static inline bool _is_init = false;
};

}  // namespace AssetBundles
