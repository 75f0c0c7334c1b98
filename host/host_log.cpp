/*
 * Forwards each message unchanged to the engine's debug log at the matching severity.
 */
#include "host/host_log.h"

#include "engine/core/debug.h"

void HostLogInfo(const std::string& text) { engine::Debug::Log(text); }
void HostLogWarning(const std::string& text) { engine::Debug::LogWarning(text); }
void HostLogError(const std::string& text) { engine::Debug::LogError(text); }
