#pragma once
// Internal to host/: the blocking fetch behind NativeAppUtils' "://" locations. It runs the whole
// transfer on the calling thread and needs no frame loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HostWebResult {
  bool ok = false;            // transfer completed with a success status
  std::string error;          // why not, when !ok
  std::vector<uint8_t> body;  // the body, when no body file was given
  // Why not, when the caller must raise rather than report a failed request: the script call it runs
  // in was asked to break (error holds the break's message), or a read into memory passed its bound.
  bool broken = false;
  bool too_large = false;
};

// A fetch into memory holds at most this many body bytes (the scripts then get a copy of them): a longer
// body is refused as it passes the bound, not held whole. Tests shorten it (bytes, at least 1);
// thread-safe.
inline constexpr std::size_t kHostWebMaxBodyBytes = std::size_t(256) << 20;
void SetHostWebMaxBody(std::size_t bytes);
std::size_t HostWebMaxBody();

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
// instead of memory; on failure the file may hold a partial body and the caller removes it. The fetch
// runs inside a script call: when a break is asked for it, the transfer is cancelled within a second.
// `max_body` (not 0) bounds a fetch into memory below HostWebMaxBody.
HostWebResult HostWebFetch(const std::string& url, const std::string& body_file, std::size_t max_body = 0);
