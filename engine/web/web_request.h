// The engine's HTTP client: requests polled from the main thread, on libcurl. GET by default; PUT with a
// raw body, POST with a multipart form (fields and files), or any other verb without a body.
//
// Usage (asynchronous):
//   auto req = engine::WebRequest::Get("http://127.0.0.1:8080/data/3F/3F...9A.abd");
//   req->SetRequestHeader("Range", "bytes=1024-");
//   req->SetDownloadHandler(std::make_unique<engine::DownloadHandlerFile>(path + ".dld", true));
//   req->SendWebRequest();
//   ... every frame: engine::WebClient::Poll(); then look at req->isDone() ...
//   if (req->result() == engine::WebResult::Success) ...
//
// Other verbs:
//   auto put = engine::WebRequest::Put(url, bytes);         // raw body, "Content-Type: application/octet-stream"
//   engine::WebForm form; form.AddField("a", "1"); form.AddBinaryData("file", bytes);
//   auto post = engine::WebRequest::Post(url, form);        // multipart/form-data
//   auto del = engine::WebRequest::Custom(url, "DELETE");   // any verb, no body
// A body is sent at once: no request ever carries "Expect: 100-continue". The client sets
// Content-Length (and the content type above, unless a header of the caller's names one).
//
// Usage (blocking, for the few callers that must wait in place):
//   std::string bytes, error;
//   if (engine::WebRequest::ReadAll("jar:file:///game!/assets/Android/_AssetBundleSet.txt", &bytes, &error)) ...
//
// Threads: none of ours. All requests in flight share one curl multi handle that WebClient::Poll()
// drives without blocking; the engine's frame loop calls it once per frame, and a test or tool that
// has no frame loop calls it itself. Handlers and progress change only inside Poll() (or
// SendBlocking()), so everything is read and written on the main thread.
//
// Schemes: http and https go through libcurl (redirects followed, up to 32, to http/https only; from
// https only to https).
// "file://path" and "jar:file://package!/entry" are read from disk by the client itself: the installed
// package is a folder on this platform, so "jar:file://P!/E" is the file P/E. A missing file fails
// with a connection error. Any other scheme fails at once.
//
// TLS: the peer's certificate chain and host name are always checked against the system's trust
// store (or `caInfo` when set). A CertificateHandler, when set, is asked in addition for every
// certificate of the chain after the standard check; it can only reject, never accept a chain the
// standard check refused.
//
// Results: result() is InProgress until isDone(). Success needs a transfer without error and an
// answer below 400. An answer of 400 or more is a ProtocolError (error() "HTTP <code>", the body was
// still received by a buffer handler); a failed transfer (refused connection, cut connection, timeout,
// TLS failure) is a ConnectionError; a handler that refused data is a DataProcessingError.
//
// Ownership: the caller owns the request. Destroying an unfinished request aborts it. A request is
// sent once; Abort() ends it at once with result ConnectionError and error() "Request aborted", and
// tells the download handler (OnAbort).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/web/certificate_handler.h"
#include "engine/web/download_handler.h"

namespace engine {

enum class WebResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

// The parts of a multipart POST, in order.
class WebForm {
 public:
  struct Part {
    std::string name, value;
    bool is_file = false;
    std::string file_name, mime_type;
  };
  void AddField(std::string name, std::string value) { parts_.push_back({std::move(name), std::move(value), false, {}, {}}); }
  void AddBinaryData(std::string name, std::string bytes, std::string file_name = "file.dat",
                     std::string mime_type = "application/octet-stream") {
    parts_.push_back({std::move(name), std::move(bytes), true, std::move(file_name), std::move(mime_type)});
  }
  const std::vector<Part>& parts() const { return parts_; }

 private:
  std::vector<Part> parts_;
};

class WebRequest {
 public:
  static std::unique_ptr<WebRequest> Get(std::string url);
  static std::unique_ptr<WebRequest> Put(std::string url, std::string body);
  static std::unique_ptr<WebRequest> Post(std::string url, WebForm form);
  // Any verb (upper case as given), no body.
  static std::unique_ptr<WebRequest> Custom(std::string url, std::string method);
  const std::string& method() const { return method_; }
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // --- before sending ---
  // Replaces a header of the same name (case-insensitive). Empty value: the header is sent empty.
  void SetRequestHeader(const std::string& name, const std::string& value);
  std::string GetRequestHeader(const std::string& name) const;
  void SetDownloadHandler(std::unique_ptr<DownloadHandler> handler);
  void SetCertificateHandler(std::shared_ptr<CertificateHandler> handler);
  // Whole-request limit in seconds (0 = none, the default).
  int timeout = 0;
  // Fails the request when no body byte arrives for this many seconds (0 = never, the default).
  int stallTimeout = 0;
  // Seconds to wait for the connection (0 = libcurl's default).
  int connectTimeout = 0;
  // Asked while the transfer runs (with each piece of data, and about once a second while none comes);
  // true ends it at once with result ConnectionError and error() "Request cancelled". For a caller
  // that waits in place and must give up on its own account (the scripts' break). Empty: never.
  std::function<bool()> cancelWhen;
  // PEM file of trusted roots to use instead of the system's (tests with their own TLS server).
  std::string caInfo;

  // Starts the request; it advances inside WebClient::Poll(). False when already sent.
  bool SendWebRequest();
  // Runs the request to its end in place, on this thread. False when already sent; otherwise
  // returns whether the result is Success.
  bool SendBlocking();
  // Ends an unfinished request at once (see above). No effect on a finished one.
  void Abort();

  // --- while running and after ---
  const std::string& url() const { return url_; }
  bool isDone() const { return result_ != WebResult::InProgress && sent_; }
  WebResult result() const { return result_; }
  bool isNetworkError() const { return result_ == WebResult::ConnectionError; }
  bool isHttpError() const { return result_ == WebResult::ProtocolError; }
  // 0 until the status line of the (final) answer arrived.
  long responseCode() const { return response_code_; }
  const std::string& error() const { return error_; }
  // The request ended because a time limit (timeout, connectTimeout, stallTimeout) ran out; error()
  // then names the host and the limit ("no answer from h:8080 within 30 s").
  bool timedOut() const { return timed_out_; }
  // The request failed in a way a try again cannot mend: a redirect loop (more than 32), a redirect to
  // a scheme other than http/https (file:// among them), a URL that does not parse.
  bool failedForGood() const { return failed_for_good_; }
  // "host[:port]" of a URL (without any user part), for messages.
  static std::string HostOf(const std::string& url);
  // Body bytes received by this request (the current answer's).
  std::uint64_t downloadedBytes() const { return received_; }
  // Content length announced by the answer; -1 while unknown.
  std::int64_t expectedContentLength() const { return expected_; }
  // received / expected in [0, 1]; 0 while the length is unknown; 1 once done.
  float downloadProgress() const;
  // Headers of the final answer, names as sent by the server; lookup is case-insensitive.
  std::string GetResponseHeader(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& GetResponseHeaders() const { return response_headers_; }

  DownloadHandler* downloadHandler() const { return handler_.get(); }
  template <class T>
  T* downloadHandlerAs() const { return dynamic_cast<T*>(handler_.get()); }

  // Reads a URL or path into `out`, blocking. A text without "://" is a plain file path.
  // On failure returns false and puts the reason in `error` (when given).
  static bool ReadAll(const std::string& url_or_path, std::string* out, std::string* error = nullptr,
                      std::shared_ptr<CertificateHandler> handler = nullptr);
  // The file a "file://" or "jar:file://package!/entry" URL names, for loaders that open files
  // themselves; a plain path (no "://") is returned as it is; none for any other URL.
  static std::optional<std::string> LocalPath(const std::string& url);

 private:
  friend class WebClient;
  explicit WebRequest(std::string url);
  bool Prepare();
  void Finish(int curl_code);
  void FinishLocalFile();
  void Fail(WebResult result, std::string error);
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
  static int OnProgress(void* self, long long, long long, long long, long long);

  std::string url_;
  std::string method_ = "GET";
  std::string body_;               // PUT
  WebForm form_;                   // POST
  void* mime_ = nullptr;           // curl_mime*
  std::vector<std::pair<std::string, std::string>> request_headers_;
  std::unique_ptr<DownloadHandler> handler_;
  std::shared_ptr<CertificateHandler> cert_handler_;
  void* easy_ = nullptr;           // CURL*
  void* header_list_ = nullptr;    // curl_slist*
  bool sent_ = false;
  bool in_multi_ = false;
  bool local_file_ = false;
  bool handler_refused_ = false;
  bool answer_started_ = false;    // OnResponse called for the current answer
  bool stalled_ = false;
  bool cancelled_ = false;
  bool timed_out_ = false;
  bool failed_for_good_ = false;
  std::int64_t last_data_ms_ = 0;  // steady clock, last byte of an answer
  WebResult result_ = WebResult::InProgress;
  long response_code_ = 0;
  std::string error_;
  std::uint64_t received_ = 0;
  std::int64_t expected_ = -1;
  std::vector<std::pair<std::string, std::string>> response_headers_;
};

// The pump of every request in flight.
class WebClient {
 public:
  // Advances all running requests without blocking and completes finished ones. Cheap when idle.
  static void Poll();
  // Waits up to `max_ms` until a running request has something to do, then polls. For tools, tests
  // and benchmarks that have no frame loop; the frame loop itself only calls Poll().
  static void Wait(int max_ms);
  // Requests sent and not finished yet.
  static int ActiveCount();
};

}  // namespace engine
