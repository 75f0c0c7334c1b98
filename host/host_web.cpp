#include "host/host_web.h"

#include "engine/web/download_handler.h"
#include "engine/web/web_request.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> g_time_limit{kHostWebTimeLimitSeconds};
}  // namespace

void SetHostWebTimeLimit(int seconds) { g_time_limit.store(std::max(1, seconds)); }
int HostWebTimeLimit() { return g_time_limit.load(); }

HostWebResult HostWebFetch(const std::string& url, const std::string& body_file) {
  HostWebResult r;
  auto req = engine::WebRequest::Get(url);
  engine::DownloadHandlerBuffer* buffer = nullptr;
  const int limit = HostWebTimeLimit();
  req->connectTimeout = limit;
  if (!body_file.empty()) {
    // A copy may be large: it may take long, but never stand still for long.
    req->stallTimeout = limit;
    req->SetDownloadHandler(std::make_unique<engine::DownloadHandlerFile>(body_file, false));
  } else {
    req->timeout = limit;
    auto handler = std::make_unique<engine::DownloadHandlerBuffer>();
    buffer = handler.get();
    req->SetDownloadHandler(std::move(handler));
  }
  // Runs the transfer in place: no frame loop (and no WebClient::Poll) is needed.
  r.ok = req->SendBlocking();
  if (!r.ok) {
    r.error = req->error();
    if (auto* h = req->downloadHandler(); h && !h->error().empty()) r.error += " (" + h->error() + ")";
    return r;
  }
  if (buffer) {
    const std::string& data = buffer->data();
    r.body.assign(data.begin(), data.end());
  }
  return r;
}
