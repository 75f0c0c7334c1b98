#pragma once
// Internal to host/: the blocking fetch behind NativeAppUtils' "://" locations. It runs the whole
// transfer on the calling thread and needs no frame loop.
#include <cstdint>
#include <string>
#include <vector>

struct HostWebResult {
  bool ok = false;            // transfer completed with a success status
  std::string error;          // why not, when !ok
  std::vector<uint8_t> body;  // the body, when no body file was given
};

// A fetch into memory ends with an error after this many seconds, and a fetch into a file when it
// cannot connect or no body byte arrives for that long: a server that accepts and never answers must
// not block the caller for good. The same limit as the server-configuration download.
inline constexpr int kHostWebTimeLimitSeconds = 15;
// A fetch into a file may take long, but from its first body byte on, each span of the time limit must
// bring at least this many bytes a second, or it ends with an error ("slower than ..."): a server that
// trickles a byte now and then would otherwise hold the caller for ever, since it is never silent.
inline constexpr int kHostWebCopyMinBytesPerSecond = 1024;
// Tests shorten it (seconds, at least 1); thread-safe.
void SetHostWebTimeLimit(int seconds);
int HostWebTimeLimit();

// GET `url`. With a non-empty `body_file` the body is written to that file (created or truncated)
// instead of memory; on failure the file may hold a partial body and the caller removes it.
HostWebResult HostWebFetch(const std::string& url, const std::string& body_file);
