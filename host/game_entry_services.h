#pragma once
// GameEntryServices: the services of later subsystems that GameEntry's start-up, frame and shutdown call,
// reached through these hooks so that host/ does not depend on the folders above it.
//
//   AssetEntryServices::Install();     // assets/: AssetBundleManager, GameResourceMgr, ShaderMgr
//   SDK::InstallEntryService();        // platform/: SDK.InitSDK on the boot object
//   GameEntry* entry = boot->AddComponent<GameEntry>();
//
// Install the hooks before the boot object wakes. An empty hook counts as a step that completes at once
// (a routine hook) or does nothing (a plain hook). Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/routine.h"

namespace engine {
class GameObject;
}

struct GameEntryServices {
  // A routine that the start-up awaits. Returns null to skip the step.
  using RoutineHook = std::function<std::shared_ptr<engine::Enumerator>()>;

  // SDK.InitSDK of the SDK component on the entry's own object.
  std::function<std::shared_ptr<engine::Enumerator>(engine::GameObject& boot)> init_sdk;
  // AssetBundleManager.Initialize, its per-frame work and ClearAll.
  RoutineHook initialize_bundles;
  std::function<void()> update_bundles;
  std::function<void()> clear_bundles;
  // GameResourceMgr.PreLoadAssets.
  RoutineHook preload_assets;
  // ShaderMgr.InitByGame and ClearAll.
  std::function<void()> init_shaders;
  std::function<void()> clear_shaders;
  // Told at the end of GameInit at each start: `fault` empty when the main script and GameInit ran
  // without a script error, else what failed.
  std::function<void(const std::string& fault)> startup_ran;

  // The process-wide hooks.
  static GameEntryServices& Get();
};
