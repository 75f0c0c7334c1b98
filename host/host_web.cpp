#include "host/host_web.h"

#include "engine/web/download_handler.h"
#include "engine/web/web_request.h"

HostWebResult HostWebFetch(const std::string& url, const std::string& body_file) {
  HostWebResult r;
  auto req = engine::WebRequest::Get(url);
  engine::DownloadHandlerBuffer* buffer = nullptr;
  if (!body_file.empty()) {
    req->SetDownloadHandler(std::make_unique<engine::DownloadHandlerFile>(body_file, false));
  } else {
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
