/*
 * Performs a blocking GET whose body goes either to memory or straight into a file. The two
 * atomics hold process-wide limits; a fetch reads the time limit once, before the transfer, so a
 * later change does not affect it. A memory fetch is bounded by total time and size, a file fetch
 * by silence and by the pace PacedFileHandler measures as data arrives.
 */
#include "host/host_web.h"

#include "engine/lua/lua_runtime.h"
#include "engine/web/download_handler.h"
#include "engine/web/web_request.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace {
std::atomic<int> g_time_limit{kHostWebTimeLimitSeconds};
std::atomic<std::size_t> g_max_body{kHostWebMaxBodyBytes};

// The body file, refusing data when a span of `window` seconds brought too little of it.
class PacedFileHandler : public engine::DownloadHandlerFile {
 public:
  PacedFileHandler(std::string path, int window) : DownloadHandlerFile(std::move(path), false), window_(window) {}
  bool ReceiveData(const char* bytes, std::size_t length) override {
    const Clock::time_point now = Clock::now();
    // The first span starts with the first body data, not at construction, so time spent
    // connecting does not count as slowness.
    if (!started_) {
      started_ = true;
      span_start_ = now;
    }
    bytes_ += length;
    if (now - span_start_ >= std::chrono::seconds(window_)) {
      // With a 15 s window a span needs 15 * 1024 = 15360 bytes. This is checked only when data
      // arrives, so complete silence is left to stallTimeout.
      if (bytes_ < static_cast<std::uint64_t>(kHostWebCopyMinBytesPerSecond) * static_cast<std::uint64_t>(window_)) {
        too_slow_ = true;
        return false;
      }
      span_start_ = now;
      bytes_ = 0;
    }
    return DownloadHandlerFile::ReceiveData(bytes, length);
  }
  std::string error() const override {
    if (!too_slow_) return DownloadHandlerFile::error();
    return "slower than " + std::to_string(kHostWebCopyMinBytesPerSecond) + " bytes/s for " + std::to_string(window_) +
           " s";
  }

 private:
  using Clock = std::chrono::steady_clock;
  const int window_;
  bool started_ = false;
  bool too_slow_ = false;
  Clock::time_point span_start_{};
  std::uint64_t bytes_ = 0;
};
}  // namespace

void SetHostWebTimeLimit(int seconds) { g_time_limit.store(std::max(1, seconds)); }
int HostWebTimeLimit() { return g_time_limit.load(); }
void SetHostWebMaxBody(std::size_t bytes) {
  g_max_body.store(std::max<std::size_t>(1, bytes));
}
std::size_t HostWebMaxBody() {
  return g_max_body.load();
}

HostWebResult HostWebFetch(const std::string& url, const std::string& body_file, std::size_t max_body) {
  HostWebResult r;
  auto req = engine::WebRequest::Get(url);
  engine::DownloadHandlerBuffer* buffer = nullptr;
  const int limit = HostWebTimeLimit();
  req->connectTimeout = limit;
  // The scripts' break must end the call even while the server keeps sending.
  req->cancelWhen = [] { return engine::lua::IsBreakPendingOnThisThread(); };
  if (!body_file.empty()) {
    // A copy may be large: it may take long, but never stand still nor crawl for long.
    req->stallTimeout = limit;
    req->SetDownloadHandler(std::make_unique<PacedFileHandler>(body_file, limit));
  } else {
    req->timeout = limit;
    auto handler = std::make_unique<engine::DownloadHandlerBuffer>(
        max_body != 0 ? std::min(max_body, HostWebMaxBody()) : HostWebMaxBody());
    // The request owns the handler after the move; this pointer stays null for a file fetch, which
    // later tells the two kinds apart.
    buffer = handler.get();
    req->SetDownloadHandler(std::move(handler));
  }
  // Runs the transfer in place: no frame loop (and no WebClient::Poll) is needed.
  r.ok = req->SendBlocking();
  if (!r.ok) {
    r.error = req->error();
    // Tested first because a break also ends the transfer as a failure, and its message must
    // replace the request's own error.
    if (engine::lua::IsBreakPendingOnThisThread()) {
      r.broken = true;
      r.error = engine::lua::kBreakMessage;
      return r;
    }
    r.too_large = buffer != nullptr && !buffer->error().empty();
    // The handler's reason is appended only when it differs, so the same text does not appear
    // twice.
    if (auto* h = req->downloadHandler(); h && !h->error().empty() && h->error() != r.error) {
      r.error += " (" + h->error() + ")";
    }
    return r;
  }
  if (buffer) {
    std::string data = buffer->TakeData();
    r.body.assign(data.begin(), data.end());
  }
  return r;
}
