#pragma once
// Internal to host/: the one place where host code writes to the engine's log, so that every line
// passes through the engine's log notification (and so reaches GameLog and "OnLogError").
#include <string>

void HostLogInfo(const std::string& text);
void HostLogWarning(const std::string& text);
void HostLogError(const std::string& text);
