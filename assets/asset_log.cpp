#include "assets/asset_log.h"

#include "engine/core/debug.h"

namespace AssetBundles {
namespace {
StepHook g_step_hook = nullptr;
}  // namespace

void LogInfo(std::string_view text) { engine::Debug::Log(text); }
void LogWarning(std::string_view text) { engine::Debug::LogWarning(text); }
void LogError(std::string_view text) { engine::Debug::LogError(text); }

void SetStepHook(StepHook hook) {
  g_step_hook = hook;
}
void StepPoint(std::string_view what) {
  if (g_step_hook) g_step_hook(what);
}

}  // namespace AssetBundles
