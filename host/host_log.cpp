#include "host/host_log.h"

#include <cstdio>

void HostLogInfo(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
void HostLogWarning(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
void HostLogError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
