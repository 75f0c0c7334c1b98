// Internal to assets/: the one place the asset pipeline writes to the engine's log.
#pragma once

#include <string_view>

namespace AssetBundles {

void LogInfo(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

// Each write, rename and delete of the patch switch and of the sweep calls StepPoint first, so a test
// can end the process at any one of them. No hook (the shipped client): nothing happens.
using StepHook = void (*)(std::string_view what);
void SetStepHook(StepHook hook);
void StepPoint(std::string_view what);

}  // namespace AssetBundles
