// Internal to assets/: the one place the asset pipeline writes to the engine's log.
#pragma once

#include <string_view>

namespace AssetBundles {

void LogInfo(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

}  // namespace AssetBundles
