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
  // Told once a start has run or failed: `fault` empty when GameInit ended and the first
  // GameEntry::kRunFrames frames ran with no script error raised out of an entry function, else the
  // first error (the main script's, GameInit's, or an entry function's). A start that ends before (a
  // restart, a quit, a stop from outside, a kill) is told nothing.
  std::function<void(const std::string& fault)> startup_ran;
  // True once the process was asked to stop from outside (the client's SIGINT or SIGTERM): what the
  // scripts raise from then on is the stop's, not the game's. Empty: never.
  std::function<bool()> stopped_from_outside;

  // The process-wide hooks.
  static GameEntryServices& Get();
  // startup_ran(fault), unless the process was stopped from outside (then a fault is the stop's and
  // nothing is told: the start ended before it ran).
  static void TellStartupRan(const std::string& fault);
};
