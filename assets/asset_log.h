// Internal to assets/: the one place the asset pipeline writes to the engine's log.
#pragma once

#include <string_view>

namespace AssetBundles {

void LogInfo(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

// The seam of the asset pipeline's file operations in the data folder: every create, write, append,
// fsync, rename, delete and folder creation of the downloads, the switch, the trial's record, the
// give-up, the rollback and the sweep calls StepPoint first (assets/data_files.h does for its
// operations), so that a test can end the process at any one of them or make it fail. The hook returns
// 0 to let the operation run, or an errno: StepPoint then throws std::runtime_error "<what>: <the
// errno's text>" as the failed operation would. No hook (the shipped client): nothing happens.
using StepHook = int (*)(std::string_view what);
void SetStepHook(StepHook hook);
void StepPoint(std::string_view what);

}  // namespace AssetBundles
