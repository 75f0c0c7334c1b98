#pragma once
// MIROKUP: the cloud-upload client. One file (bytes) into a bucket of the game's object store, in two
// signed HTTP requests: temporary credentials ("/api/sts", signed with the caller's key), then the
// upload ("/api/upload", a PUT signed with the temporary secret key). A reply with code 99003 (token
// expired) fetches new credentials and uploads again, at most aksk_request_max_times times until an
// upload succeeds.
//
//   MIROKUP::KUP::Init("https://store.example");          // "" reads the "mirokup" resource's miro_url
//   MIROKUP::KUP::SetInseconds(10);
//   MIROKUP::KUP::UploadFile(bytes, "chat", signing_key, "voice/1.spx", [](const MIROKUP::KUPResult& r) {
//     ... r.FileURL ("" on failure), r.Error, r.RawResult, r.ResponseCode ...
//   });
//
// Signing: the canonical query (escaped key=value pairs, sorted, joined by "&") and canonical headers
// (escaped, trimmed, lower-cased name ":" escaped, trimmed value, sorted, joined by "\n") make the
// string "<VERB>\n<query>\n<headers>"; its HMAC-SHA256 in lower-case hex is the "Authorization" header.
// The escape keeps ASCII letters, digits and "-._~" and writes every other UTF-8 byte as %XX.
//
// Callbacks run once per upload, on the main thread, from inside the frame loop (the requests are
// components on a shared host object "MIROKUPRequestHost", polled by their routines). Bad arguments
// throw std::invalid_argument before anything is sent, and no callback runs then. Settings and
// credentials are shared, so uploads never mix: one started while another runs waits (in order) until
// the running one has called back. Logging ("KXLog ...") is off until SetLoggingEnabled(true); secret
// values in logged replies are masked. Main thread only.
//
// Limits: each request ends after KUPSetting::request_timeout_seconds, and a reply longer than
// KUPSetting::max_reply_bytes is refused. A failed upload's KUPResult::Error says why: the transfer's
// failure naming the host and the limit ("no answer from h:443 within 30 s"), or the reply's status,
// "retCode" and "retMsg" ("HTTP 403: retCode 10001: signature does not match"), or what a reply lacked;
// secrets in it are masked. Every failed upload logs the warning "KUP upload failed: <error>".
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/routine.h"
#include "engine/web/web_request.h"

namespace MIROKUP {

using Json = nlohmann::ordered_json;
// Insertion-ordered string maps (query parameters, form fields, headers).
using StringMap = std::vector<std::pair<std::string, std::string>>;

struct KUPSetting {
  static inline std::string bucket;
  static inline std::string key;
  static inline std::string file_name;
  static inline std::string access_key;
  static inline std::string secret_key;
  static inline std::string content_type = "application/octet-stream";
  static inline int32_t inseconds = 3600;
  static inline int32_t aksk_request_max_times = 3;
  // Each request's time limit in seconds, from connecting to the reply's last byte: an upload of a
  // voice clip over a mobile network is done well within it, and a server that accepted the request
  // and never answers ends the upload (and lets the next in line go) instead of holding it for ever.
  static inline int32_t request_timeout_seconds = 30;
  // Replies are short JSON texts: one longer than this is refused, never held whole in memory.
  static inline std::size_t max_reply_bytes = 1 << 20;
  // The built-in base address of the upload service: a setting of the deployment.
  static inline std::string default_miro_url = "https://kup.upload.invalid";
};

struct MIROLog {
  static inline bool LoggingEnabled = false;
  // "KXLog " + text, as an information line, when LoggingEnabled.
  static void Log(const std::string& text);
};

struct KUPConfig {
  std::string miro_url;
};

class WebRequest;

class Response {
 public:
  virtual ~Response() = default;
  virtual const std::optional<std::string>& GetError() const { return Error; }
  virtual void SetError(std::optional<std::string> error) { Error = std::move(error); }
  virtual const std::optional<std::string>& GetRawResult() const { return RawResult; }

  std::optional<std::string> Error;      // the HTTP client's error text; none when the exchange worked
  std::optional<std::string> RawResult;  // the reply body as text
  StringMap ResponseHeaders;
  int64_t ResponseCode = 0;

  void FillFrom(const WebRequest& request);
};

class KUPResult : public Response {
 public:
  std::string FileURL;
};

class AuthResponse : public Response {
 public:
  static constexpr int32_t DefaultErrorCode = -1;
  int32_t code = DefaultErrorCode;
  std::string message;
  Json data;
  bool success = false;
  std::string AccessKeyId, SecretAccessKey;
  static AuthResponse From(const WebRequest& request);
};

class UploadResponse : public Response {
 public:
  static constexpr int32_t DefaultErrorCode = -1;
  int32_t code = DefaultErrorCode;
  std::string message;
  Json data;
  bool success = false;
  std::string ETag, RequestId, Key, Bucket, Location;
  static UploadResponse From(const WebRequest& request);
};

using KUPDelegate = std::function<void(const KUPResult&)>;
using WebRequestDelegate = std::function<void(WebRequest&)>;

// One HTTP request as a component on the shared host object; it destroys itself after its callback.
class WebRequest : public engine::Behaviour {
 public:
  WebRequest() = default;
  // A copy (Instantiate) takes the settings, never a request in flight.
  WebRequest(const WebRequest& o)
      : engine::Behaviour(o), url(o.url), httpMethod(o.httpMethod), formData(o.formData), query(o.query),
        headers(o.headers), callback(o.callback), fileData(o.fileData) {}
  WebRequest& operator=(const WebRequest&) = delete;

  std::string url;
  std::string httpMethod = "GET";
  std::optional<StringMap> formData;
  std::optional<engine::WebForm> query;
  std::optional<StringMap> headers;
  WebRequestDelegate callback;
  std::optional<std::string> fileData;

  static WebRequest* Get(const std::string& url, std::optional<StringMap> formData, std::optional<StringMap> headers,
                         WebRequestDelegate callback);
  static WebRequest* Put(const std::string& url, std::optional<std::string> fileData, std::optional<StringMap> formData,
                         std::optional<StringMap> headers, WebRequestDelegate callback);
  static WebRequest* Post(const std::string& url, std::optional<std::string> fileData, std::optional<StringMap> formData,
                          std::optional<StringMap> headers, WebRequestDelegate callback);
  static WebRequest* HTTPRequest(const std::string& url, const std::string& httpMethod, std::optional<std::string> fileData,
                                 std::optional<StringMap> formData, std::optional<StringMap> headers,
                                 WebRequestDelegate callback);
  void SendRequest();

  // The HTTP request, while and after it runs (null before SendRequest).
  engine::WebRequest* request() const { return request_.get(); }
  // The address the routine requested.
  const std::string& address() const { return address_; }
  // Why the exchange failed when no usable reply came (time limit, size limit, network), naming the
  // host; "" when a reply arrived (whatever its status).
  std::string failure() const;

  // A request destroyed before its answer (its host went with a scene) is aborted and still calls back.
  void OnDestroy() override;

  static void RegisterType();

 private:
  static engine::Routine Run(WebRequest* self);
  void Finish();
  bool finished_ = false;
  std::unique_ptr<engine::WebRequest> request_;
  std::string address_;
};

class RequestFactory {
 public:
  static constexpr const char* kHostName = "MIROKUPRequestHost";
  // The shared host object, made again when the engine destroyed it.
  static engine::GameObject* Host();
  static WebRequest* AddComponent();

 private:
  static engine::Ref<engine::GameObject>& HostRef();
};

class KUPUtil {
 public:
  static std::string MD5Hash(const std::string& input);
  static std::string FormatUtcNowISO8601();
  static std::string URLEscapeDataEncode(const std::string& value);
  static std::string GetCanonicalQueryString(const StringMap& parameters);
  static std::string GetCanonicalHeaders(const StringMap& headers);
  static std::string Sha256Hex(const std::string& signingKey, const std::string& stringToSign);
  // The clock of FormatUtcNowISO8601 (tests fix it); unset: the system clock.
  static inline std::function<std::time_t()> clock;
};

class KUPRequest {
 public:
  static constexpr int32_t kTokenExpired = 99003;
  static inline std::string miroURL = KUPSetting::default_miro_url;
  static inline std::string miroAuthFileURL = KUPSetting::default_miro_url + "/api/sts";
  static inline std::string miroKupFileURL = KUPSetting::default_miro_url + "/api/upload";
  static inline int32_t aksk_request_times = 0;

  static void Init(const std::string& uploadUrl);
  static void uploadFile(const std::optional<std::string>& fileData, const std::string& bucket, const std::string& key,
                         const std::string& fileName, KUPDelegate callback);
  static void RequestAkSk(std::string fileData, KUPDelegate callback);
  static void UploadFile(std::string fileData, KUPDelegate callback);
  // Forgets the queue of waiting uploads and the running one (tests).
  static void ResetForTests();
};

class KUP {
 public:
  static void Init(const std::string& uploadUrl) { KUPRequest::Init(uploadUrl); }
  static void SetLoggingEnabled(bool on) { MIROLog::LoggingEnabled = on; }
  static void SetInseconds(int32_t seconds) { KUPSetting::inseconds = seconds; }
  // None stands for a null array.
  static void UploadFile(const std::optional<std::string>& fileData, const std::string& bucket, const std::string& key,
                         const std::string& fileName, KUPDelegate callback) {
    KUPRequest::uploadFile(fileData, bucket, key, fileName, std::move(callback));
  }
};

// The built-in resources the client reads its configuration from ("mirokup"): text assets by name.
class BuiltinResources {
 public:
  static void SetText(const std::string& name, std::optional<std::string> text);
  static std::optional<std::string> Text(const std::string& name);
};

}  // namespace MIROKUP
