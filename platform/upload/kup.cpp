/*
 * Sends a file in two chained HTTP requests, the first fetching temporary credentials and the
 * second uploading the bytes signed with them. The steps pass values through the static fields of
 * KUPSetting, so uploadFile admits one chain at a time and queues the rest. Each request is a
 * component whose coroutine waits for the reply and then runs a callback, which either starts the
 * next step or builds the KUPResult. An expired token leads from the second step back to the
 * first. The callback made by Finisher ends the chain and starts the next upload.
 */
#include "platform/upload/kup.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <map>
#include <stdexcept>

#include "engine/core/component.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "platform/sdk/sdk_log_redactor.h"

namespace MIROKUP {

namespace {

// Writes two digits per byte, high half first, so 0x4F becomes "4f". The case of the digits
// matters because GetCanonicalHeaders lower-cases header names but leaves values such as
// Content-MD5 as they are.
std::string Hex(const unsigned char* data, unsigned int length) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

// The casts keep bytes above 0x7F from reaching isspace as negative values, which is undefined.
// For an all-blank text a stops at b, and the result is empty.
std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EqualsNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

void RemoveHeaders(StringMap& headers, std::initializer_list<const char*> names) {
  // Removes every occurrence of a listed name, whatever its case, and keeps the order of the
  // remaining headers.
  headers.erase(std::remove_if(headers.begin(), headers.end(),
                               [&](const auto& h) {
                                 for (const char* n : names)
                                   if (EqualsNoCase(h.first, n)) return true;
                                 return false;
                               }),
                headers.end());
}

// The queue that keeps uploads from mixing their shared settings.
struct Pending {
  // A waiting upload carries its own copies, because the KUPSetting fields still belong to the
  // running one.
  std::string fileData, bucket, key, fileName;
  KUPDelegate callback;
};
struct Uploads {
  // Set from Start until the Finisher callback runs. Every path through a chain has to end in that
  // callback exactly once, or the waiting uploads would stand still or overlap.
  bool busy = false;
  std::deque<Pending> waiting;
};
Uploads& TheUploads() {
  static Uploads uploads;
  return uploads;
}

// Declared ahead because the calls form a ring: Start installs a Finisher, the Finisher calls
// StartNext, and StartNext calls Start.
void StartNext();

// The running chain ends here: the caller's callback, then the next upload in line.
KUPDelegate Finisher(KUPDelegate callback) {
  return [callback](const KUPResult& result) {
    // Cleared before the caller's callback, so an upload started from inside it begins at once.
    // StartNext then finds busy set again and leaves the queue for the end of that upload.
    TheUploads().busy = false;
    if (result.FileURL.empty())
      engine::Debug::LogWarning("KUP upload failed: " +
                                SDKLogRedactor::RedactFreeText(result.Error.value_or("no reason")));
    if (callback) callback(result);
    StartNext();
  };
}

void Start(Pending p) {
  TheUploads().busy = true;
  // These fields are read later, when the requests are built: bucket and key by RequestAkSk,
  // file_name by UploadFile. Changing them while a chain runs would send its bytes under another
  // upload's name.
  KUPSetting::bucket = p.bucket;
  KUPSetting::key = p.key;
  KUPSetting::file_name = p.fileName;
  KUPRequest::RequestAkSk(std::move(p.fileData), Finisher(std::move(p.callback)));
}

void StartNext() {
  Uploads& u = TheUploads();
  if (u.busy || u.waiting.empty()) return;
  Pending next = std::move(u.waiting.front());
  u.waiting.pop_front();
  Start(std::move(next));
}

std::map<std::string, std::optional<std::string>>& Resources() {
  static std::map<std::string, std::optional<std::string>> texts;
  return texts;
}

std::optional<std::string> BodyText(const WebRequest& request) {
  auto* req = request.request();
  if (!req) return std::nullopt;
  auto* buffer = req->downloadHandlerAs<engine::DownloadHandlerBuffer>();
  if (!buffer) return std::nullopt;
  return buffer->text();
}

// Steps 1 to 4 of reading a reply; false when it ends there.
template <class R>
bool ReadReply(const WebRequest& request, R& r) {
  // Filled before any parsing, so the status, headers and raw text are there even when the reply
  // turns out to be unusable.
  r.FillFrom(request);
  if (!r.RawResult || r.RawResult->empty()) return false;
  // The last argument turns exceptions off: malformed text yields a discarded value, which is not
  // an object and ends the reading on the next line.
  Json body = Json::parse(*r.RawResult, nullptr, false);
  if (!body.is_object() || body.empty()) return false;
  if (body.contains("retCode")) {
    const Json& c = body["retCode"];
    // The range is tested in 64 bits before narrowing. Otherwise 4294967296 would wrap to 0 and
    // pass for success. A reply without "retCode" keeps the initial -1 and is refused too.
    if (c.is_number_integer() && c.get<int64_t>() >= INT32_MIN && c.get<int64_t>() <= INT32_MAX) {
      r.code = static_cast<int32_t>(c.get<int64_t>());
    } else {
      r.code = R::DefaultErrorCode;  // not a number: a refusing reply
    }
  }
  if (body.contains("retMsg") && body["retMsg"].is_string()) r.message = body["retMsg"].template get<std::string>();
  if (body.contains("data")) r.data = body["data"];
  if (r.code != 0) {
    // An error already reported by the HTTP client takes precedence over the server's message.
    if (!r.Error) r.Error = r.message;
    return false;
  }
  // Code 0 is not enough: the From methods look up members in data, so it has to be an object.
  return r.data.is_object();
}

// What a reply says about a failure: its "retCode" and "retMsg", or what kind of text it is; `lacking`
// when it reports no failure (no code, or code 0) yet lacks what the step needs.
std::string ReplyDetail(const std::optional<std::string>& body, const std::string& lacking) {
  if (!body || body->empty()) return "the reply is empty";
  Json parsed = Json::parse(*body, nullptr, false);
  if (!parsed.is_object()) return "the reply is not JSON (" + std::to_string(body->size()) + " bytes)";
  const auto code = parsed.find("retCode");
  if (code == parsed.end() || *code == 0) return lacking;
  // The code may be any JSON value here, hence dump. The replace handler substitutes invalid
  // UTF-8, where the default one would throw.
  std::string out = "retCode " + code->dump(-1, ' ', false, Json::error_handler_t::replace);
  const auto msg = parsed.find("retMsg");
  if (msg != parsed.end() && msg->is_string()) {
    constexpr std::size_t kLongest = 200;
    const std::string& m = msg->get_ref<const std::string&>();
    out += ": " + (m.size() > kLongest ? m.substr(0, kLongest) + "..." : m);
  }
  return out;
}

// The error of a failed exchange: the transfer's failure, or the status and what the reply says.
std::string FailureText(const WebRequest& req, const std::string& lacking) {
  std::string text = req.failure();
  if (text.empty()) {
    // An empty failure() means that a reply arrived, so the status and body have to explain the
    // error. A 200 gets no "HTTP" prefix, since the fault then lies in the content.
    const long status = req.request() ? req.request()->responseCode() : 0;
    text = (status == 200 ? "" : "HTTP " + std::to_string(status) + ": ") + ReplyDetail(BodyText(req), lacking);
  }
  return SDKLogRedactor::RedactFreeText(text);
}

bool StringMember(const Json& o, const char* name, std::string& out) {
  // The contains test must come first, because operator[] on a const Json with a missing key is
  // undefined. On false, out keeps its old value.
  if (!o.contains(name) || !o[name].is_string()) return false;
  out = o[name].get<std::string>();
  return true;
}

}  // namespace

void MIROLog::Log(const std::string& text) {
  if (LoggingEnabled) engine::Debug::Log("KXLog " + SDKLogRedactor::Cut(text));
}

void Response::FillFrom(const WebRequest& request) {
  auto* req = request.request();
  if (!req) return;
  if (!req->error().empty()) Error = req->error();
  RawResult = BodyText(request);
  // Appends to the list, so a second call on the same object would repeat the headers. Each caller
  // here fills a fresh object once.
  for (const auto& h : req->GetResponseHeaders()) ResponseHeaders.push_back(h);
  ResponseCode = req->responseCode();
}

AuthResponse AuthResponse::From(const WebRequest& request) {
  AuthResponse r;
  if (!ReadReply(request, r)) return r;
  std::string ak, sk;
  // Read into locals first, so a reply with "ak" but no "sk" leaves both credential members empty
  // instead of half filled.
  if (StringMember(r.data, "ak", ak) && StringMember(r.data, "sk", sk)) {
    r.success = true;
    r.AccessKeyId = ak;
    r.SecretAccessKey = sk;
  }
  return r;
}

UploadResponse UploadResponse::From(const WebRequest& request) {
  UploadResponse r;
  if (!ReadReply(request, r)) return r;
  // A reply whose address fields are incomplete or not texts counts as refusing.
  if (r.data.contains("Location") && StringMember(r.data, "ETag", r.ETag) && StringMember(r.data, "RequestId", r.RequestId) &&
      StringMember(r.data, "Key", r.Key) && StringMember(r.data, "Bucket", r.Bucket) &&
      StringMember(r.data, "Location", r.Location)) {
    // The members above are filled one after another until one is missing, so a refused reply may
    // hold some of them. Only success tells that all are present.
    r.success = true;
  }
  return r;
}

// ---- KUPUtil ----

std::string KUPUtil::MD5Hash(const std::string& input) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(input.data(), input.size(), md, &n, EVP_md5(), nullptr);
  return Hex(md, n);
}

std::string KUPUtil::FormatUtcNowISO8601() {
  // A fixed clock makes the signed date, and with it the signature, repeatable: a clock returning
  // 0 gives "1970-01-01T00:00:00Z".
  const std::time_t now = clock ? clock() : std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string KUPUtil::URLEscapeDataEncode(const std::string& value) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  // Taking each byte as unsigned keeps both kHex indexes within 0 to 15, also for UTF-8 bytes
  // above 0x7F. "voice/1.spx" becomes "voice%2F1.spx", and a space becomes "%20", not "+".
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string KUPUtil::GetCanonicalQueryString(const StringMap& parameters) {
  std::vector<std::string> entries;
  for (const auto& [k, v] : parameters) entries.push_back(URLEscapeDataEncode(k) + "=" + URLEscapeDataEncode(v));
  // Sorting the escaped entries makes the signed text independent of the caller's order. The
  // address built in Run keeps the order given.
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const auto& e : entries) out += (out.empty() ? "" : "&") + e;
  return out;
}

std::string KUPUtil::GetCanonicalHeaders(const StringMap& headers) {
  std::vector<std::string> lines;
  // The name is trimmed and lower-cased before escaping, so "X-Kav-Date" with
  // "1970-01-01T00:00:00Z" becomes "x-kav-date:1970-01-01T00%3A00%3A00Z". The colon between name
  // and value stays unescaped.
  for (const auto& [n, v] : headers) lines.push_back(URLEscapeDataEncode(Lower(Trim(n))) + ":" + URLEscapeDataEncode(Trim(v)));
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

std::string KUPUtil::Sha256Hex(const std::string& signingKey, const std::string& stringToSign) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // This is a keyed HMAC, not a plain hash. The key's characters go in as they are, without any
  // decoding, and the 32-byte result becomes 64 digits.
  HMAC(EVP_sha256(), signingKey.data(), static_cast<int>(signingKey.size()),
       reinterpret_cast<const unsigned char*>(stringToSign.data()), stringToSign.size(), md, &n);
  return Hex(md, n);
}

// ---- resources ----

void BuiltinResources::SetText(const std::string& name, std::optional<std::string> text) {
  // Passing none removes the entry, so Text then answers as for a name that was never set.
  if (text) Resources()[name] = std::move(text);
  else Resources().erase(name);
}

std::optional<std::string> BuiltinResources::Text(const std::string& name) {
  auto it = Resources().find(name);
  if (it == Resources().end()) return std::nullopt;
  return it->second;
}

// ---- WebRequest component ----

engine::Ref<engine::GameObject>& RequestFactory::HostRef() {
  static engine::Ref<engine::GameObject> host;
  return host;
}

engine::GameObject* RequestFactory::Host() {
  engine::Ref<engine::GameObject>& host = HostRef();
  if (!host) {
    engine::GameObject* go = engine::GameObject::Create(kHostName);
    host = go;
  }
  return host.Get();
}

WebRequest* RequestFactory::AddComponent() {
  if (WebRequest* r = Host()->AddComponent<WebRequest>()) return r;
  // The host is being destroyed (its scene went): a new one takes the request.
  engine::GameObject* fresh = engine::GameObject::Create(kHostName);
  // Remembering the new host sends later requests to it as well, instead of to the one being
  // destroyed.
  HostRef() = fresh;
  return fresh->AddComponent<WebRequest>();
}

WebRequest* WebRequest::HTTPRequest(const std::string& url, const std::string& httpMethod, std::optional<std::string> fileData,
                                    std::optional<StringMap> formData, std::optional<StringMap> headers,
                                    WebRequestDelegate callback) {
  // This only fills in the component. Nothing is sent until SendRequest, so a caller can still set
  // fields such as query on the returned pointer.
  WebRequest* r = RequestFactory::AddComponent();
  r->url = url;
  r->httpMethod = httpMethod;
  r->fileData = std::move(fileData);
  r->formData = std::move(formData);
  r->headers = std::move(headers);
  r->callback = std::move(callback);
  return r;
}

WebRequest* WebRequest::Get(const std::string& url, std::optional<StringMap> formData, std::optional<StringMap> headers,
                            WebRequestDelegate callback) {
  return HTTPRequest(url, "GET", std::nullopt, std::move(formData), std::move(headers), std::move(callback));
}

WebRequest* WebRequest::Put(const std::string& url, std::optional<std::string> fileData, std::optional<StringMap> formData,
                            std::optional<StringMap> headers, WebRequestDelegate callback) {
  return HTTPRequest(url, "PUT", std::move(fileData), std::move(formData), std::move(headers), std::move(callback));
}

WebRequest* WebRequest::Post(const std::string& url, std::optional<std::string> fileData, std::optional<StringMap> formData,
                             std::optional<StringMap> headers, WebRequestDelegate callback) {
  return HTTPRequest(url, "POST", std::move(fileData), std::move(formData), std::move(headers), std::move(callback));
}

void WebRequest::SendRequest() { StartCoroutine(Run(this)); }

void WebRequest::RegisterType() { engine::ComponentRegistry::Register<WebRequest>("MIROKUP.WebRequest"); }

engine::Routine WebRequest::Run(WebRequest* self) {
  std::string address = self->url;
  const std::string separator = address.find('?') != std::string::npos ? "&" : "?";
  // Escapes the pairs with the same function as the signature, so both agree on every value. The
  // pairs bucket=chat and inseconds=3600 on a plain address append "?bucket=chat&inseconds=3600";
  // an address that already has a "?" is continued with "&".
  auto with_form = [&] {
    if (self->formData) {
      std::string q;
      for (const auto& [k, v] : *self->formData) q += KUPUtil::URLEscapeDataEncode(k) + "=" + KUPUtil::URLEscapeDataEncode(v) + "&";
      if (!q.empty()) q.pop_back();
      return address + separator + q;
    }
    return address + separator;
  };
  if (self->httpMethod == "GET") {
    self->address_ = with_form();
    self->request_ = engine::WebRequest::Get(self->address_);
  } else if (self->httpMethod == "PUT") {
    self->address_ = with_form();
    self->request_ = engine::WebRequest::Put(self->address_, self->fileData.value_or(""));
    // UploadFile lists Content-Length because it is part of the signed text, but it is not set by
    // hand on the request. The signed length is the size of the same fileData that forms the body.
    if (self->headers) RemoveHeaders(*self->headers, {"Content-Type", "Content-Length", "Host"});
  } else if (self->httpMethod == "POST") {
    // Starts from the caller's prepared form, if there is one, and adds to it. The formData pairs
    // end up both in this body and in the address.
    engine::WebForm form = self->query.value_or(engine::WebForm{});
    if (self->formData) {
      for (const auto& [k, v] : *self->formData) {
        MIROLog::Log(k + "::" + SDKLogRedactor::RedactFreeText(v));
        form.AddField(k, v);
      }
    }
    if (self->fileData) form.AddBinaryData("file", *self->fileData);
    self->address_ = with_form();
    self->request_ = engine::WebRequest::Post(self->address_, std::move(form));
    if (self->headers) RemoveHeaders(*self->headers, {"Content-Length"});
  } else {
    // Any other verb, including a lower-case "get", uses the address unchanged, and formData and
    // fileData play no part.
    self->address_ = address;
    self->request_ = engine::WebRequest::Custom(address, self->httpMethod);
  }
  if (self->headers) {
    for (const auto& [n, v] : *self->headers) self->request_->SetRequestHeader(n, v);
  }
  // A setting of zero or less becomes one second.
  self->request_->timeout = std::max<int32_t>(1, KUPSetting::request_timeout_seconds);
  // BodyText asks for this handler type and reports no body when it does not find it, so the two
  // have to change together.
  self->request_->SetDownloadHandler(std::make_unique<engine::DownloadHandlerBuffer>(KUPSetting::max_reply_bytes));
  self->request_->SendWebRequest();
  while (!self->request_->isDone()) co_yield nullptr;
  // Finish runs while the component is still whole. Destroying it leads to OnDestroy and a second
  // Finish, which returns at once.
  self->Finish();
  engine::Object::Destroy(self);
}

std::string WebRequest::failure() const {
  // A protocol error counts as an answer, because FailureText describes it by status and reply.
  // The result is also empty while the request is still running.
  if (!request_ || !request_->isDone() || request_->result() == engine::WebResult::Success ||
      request_->result() == engine::WebResult::ProtocolError) {
    return {};
  }
  if (request_->timedOut()) return request_->error();  // names the host and the limit
  return request_->error() + " (" + engine::WebRequest::HostOf(address_.empty() ? url : address_) + ")";
}

void WebRequest::Finish() {
  if (finished_ || !request_) return;
  // Set before the callback runs, so that if the callback destroys this component, the nested
  // Finish cannot call it again.
  finished_ = true;
  // The upload's own warning follows with its callback; this line tells which request failed.
  const std::string why = failure();
  if (!why.empty()) {
    engine::Debug::Log(why);
  } else if (request_->isHttpError()) {
    engine::Debug::Log(request_->error());
  }
  if (callback) callback(*this);
  // Released only after the callback, which reads the status and body through request().
  request_.reset();
}

void WebRequest::OnDestroy() {
  // Destroyed with its host before the answer came: the caller still hears of it, as an aborted request.
  if (request_ && !request_->isDone()) request_->Abort();
  Finish();
}

// ---- KUPRequest ----

void KUPRequest::Init(const std::string& uploadUrl) {
  std::string base = uploadUrl;
  if (base.empty()) {
    // From here on, each early return, whether for a missing resource, bad JSON or an empty
    // miro_url, leaves all three addresses as they were.
    std::optional<std::string> text = BuiltinResources::Text("mirokup");
    if (!text || text->empty()) return;
    Json config = Json::parse(*text, nullptr, false);
    KUPConfig cfg;
    if (config.is_object() && config.contains("miro_url") && config["miro_url"].is_string())
      cfg.miro_url = config["miro_url"].get<std::string>();
    if (cfg.miro_url.empty()) return;  // nothing to go by: keep the addresses
    base = cfg.miro_url;
  }
  miroURL = base;
  // The base is joined as it stands, so it should not end in a slash: one would give "//api/sts".
  miroAuthFileURL = base + "/api/sts";
  miroKupFileURL = base + "/api/upload";
}

void KUPRequest::uploadFile(const std::optional<std::string>& fileData, const std::string& bucket, const std::string& key,
                            const std::string& fileName, KUPDelegate callback) {
  if (!fileData) throw std::invalid_argument("fileData cannot be null or empty!");
  if (bucket.empty()) throw std::invalid_argument("bucket cannot be null or empty!");
  if (key.empty()) throw std::invalid_argument("key cannot be null or empty!");
  if (fileName.empty()) throw std::invalid_argument("fileName cannot be null or empty!");
  // All argument checks come before this point, so a call that throws has changed neither the
  // queue nor the settings.
  Pending p{*fileData, bucket, key, fileName, std::move(callback)};
  if (TheUploads().busy) {
    TheUploads().waiting.push_back(std::move(p));
    return;
  }
  Start(std::move(p));
}

void KUPRequest::RequestAkSk(std::string fileData, KUPDelegate callback) {
  StringMap query = {{"bucket", KUPSetting::bucket}, {"inseconds", std::to_string(KUPSetting::inseconds)}};
  StringMap headers = {{"X-Kav-Date", KUPUtil::FormatUtcNowISO8601()}};
  // For bucket "chat" and 3600 seconds this is "GET", then "bucket=chat&inseconds=3600", then the
  // x-kav-date line, separated by newlines. The query and date header sent must be the ones signed
  // here, so change them only above this line.
  const std::string to_sign =
      "GET\n" + KUPUtil::GetCanonicalQueryString(query) + "\n" + KUPUtil::GetCanonicalHeaders(headers);
  // Added after signing, since the signature cannot cover itself.
  headers.emplace_back("Authorization", KUPUtil::Sha256Hex(KUPSetting::key, to_sign));
  // The callback holds its own copy of the bytes, because the upload starts only after this
  // function has returned.
  WebRequest* r = WebRequest::Get(miroAuthFileURL, query, headers, [fileData, callback](WebRequest& req) {
    MIROLog::Log("miroAuthFileURL=" + miroAuthFileURL);
    MIROLog::Log("KUP -> RequestAkSk: code = " + std::to_string(req.request()->responseCode()));
    std::optional<std::string> text = BodyText(req);
    // The reply carries the secret key: the log shows it masked.
    if (text) MIROLog::Log("KUP -> RequestAkSk: text = " + SDKLogRedactor::RedactText(*text));
    if (req.request()->responseCode() == 200 && text) {
      AuthResponse auth = AuthResponse::From(req);
      if (auth.success) {
        KUPSetting::access_key = auth.AccessKeyId;
        KUPSetting::secret_key = auth.SecretAccessKey;
        UploadFile(fileData, callback);
        // The chain goes on in UploadFile, which now owes the callback. Falling through would
        // report a failure for an upload still under way.
        return;
      }
    }
    KUPResult result;
    result.FillFrom(req);
    result.FileURL = "";
    // Replaces the client's error text copied by FillFrom, which would be none for a 200 reply
    // without credentials.
    result.Error = FailureText(req, "the reply has no credentials");
    if (callback) callback(result);
  });
  r->SendRequest();
}

void KUPRequest::UploadFile(std::string fileData, KUPDelegate callback) {
  // The "key" parameter is the file's name in the store, not KUPSetting::key, which only signs the
  // credentials request.
  StringMap query = {{"ak", KUPSetting::access_key}, {"key", KUPSetting::file_name}};
  // Length and MD5 are among the signed headers, which ties the signature to exactly these bytes.
  StringMap headers = {{"Content-Length", std::to_string(fileData.size())},
                       {"Content-MD5", KUPUtil::MD5Hash(fileData)},
                       {"X-Kav-Date", KUPUtil::FormatUtcNowISO8601()}};
  const std::string to_sign =
      "PUT\n" + KUPUtil::GetCanonicalQueryString(query) + "\n" + KUPUtil::GetCanonicalHeaders(headers);
  // Signed with the temporary secret key that RequestAkSk has just stored, so this step must not
  // run before that one.
  headers.emplace_back("Authorization", KUPUtil::Sha256Hex(KUPSetting::secret_key, to_sign));
  headers.emplace_back("Content-Type", KUPSetting::content_type);
  WebRequest* r = WebRequest::Put(miroKupFileURL, fileData, query, headers, [fileData, callback](WebRequest& req) {
    MIROLog::Log("miroKupFileURL=" + miroKupFileURL);
    MIROLog::Log("KUP -> uploadFile: code = " + std::to_string(req.request()->responseCode()));
    std::optional<std::string> text = BodyText(req);
    if (text) MIROLog::Log("KUP -> uploadFile: text = " + SDKLogRedactor::RedactText(*text));
    KUPResult result;
    result.FileURL = "";
    std::string renewals;
    if (req.request()->responseCode() == 200 && text) {
      UploadResponse up = UploadResponse::From(req);
      if (up.success) {
        // Only a successful upload resets the count. After a failure, the next upload goes on with
        // the renewals already used.
        aksk_request_times = 0;
        result.FileURL = up.Location;
      } else if (up.code == kTokenExpired) {
        MIROLog::Log("token过期，重新请求aksk");
        // With a maximum of 3, expired replies at counts 0, 1 and 2 each fetch new credentials;
        // one at count 3 falls through and is reported as a failure.
        if (aksk_request_times < KUPSetting::aksk_request_max_times) {
          RequestAkSk(fileData, callback);
          aksk_request_times += 1;
          // The renewed chain carries the same callback, so this reply must not report a result of
          // its own.
          return;
        }
        MIROLog::Log("token过期，重新请求aksk的次数已经超过最大请求次数，不允许再请求");
        renewals = "; the credentials were renewed " + std::to_string(aksk_request_times) + " times";
      }
    }
    result.FillFrom(req);
    // The empty FileURL decides, not the status: a refusal can arrive with HTTP 200, and a
    // successful reply with an empty Location counts as failed too.
    if (result.FileURL.empty()) result.Error = FailureText(req, "the reply has no file address") + renewals;
    if (callback) callback(result);
  });
  r->SendRequest();
}

void KUPRequest::ResetForTests() {
  // Waiting uploads are dropped without their callbacks being run. A request already sent is not
  // aborted here, so its callback can still arrive later.
  TheUploads().busy = false;
  TheUploads().waiting.clear();
  aksk_request_times = 0;
}

}  // namespace MIROKUP
