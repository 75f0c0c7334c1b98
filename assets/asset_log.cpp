#include "assets/asset_log.h"

#include "engine/core/debug.h"

namespace AssetBundles {

void LogInfo(std::string_view text) { engine::Debug::Log(text); }
void LogWarning(std::string_view text) { engine::Debug::LogWarning(text); }
void LogError(std::string_view text) { engine::Debug::LogError(text); }

}  // namespace AssetBundles
