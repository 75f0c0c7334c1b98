/*
 * Passes log lines to the engine's log and keeps one process-wide hook that StepPoint asks before
 * a file operation.
 */
#include "assets/asset_log.h"

#include <cstring>
#include <stdexcept>
#include <string>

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
  if (!g_step_hook) return;
  // Zero passes; with "fsync" and ENOSPC the text is "fsync: No space left on device".
  if (const int error = g_step_hook(what))
    throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
}

}  // namespace AssetBundles
