#include "assets/asset_log.h"

#if __has_include("engine/core/debug.h")
#include "engine/core/debug.h"
#define ASSETS_HAVE_ENGINE_LOG 1
#else
#include <cstdio>
#endif

namespace AssetBundles {

#if ASSETS_HAVE_ENGINE_LOG
void LogInfo(std::string_view text) { engine::Debug::Log(text); }
void LogWarning(std::string_view text) { engine::Debug::LogWarning(text); }
void LogError(std::string_view text) { engine::Debug::LogError(text); }
#else
void LogInfo(std::string_view text) { std::fprintf(stderr, "%.*s\n", int(text.size()), text.data()); }
void LogWarning(std::string_view text) { LogInfo(text); }
void LogError(std::string_view text) { LogInfo(text); }
#endif

}  // namespace AssetBundles
