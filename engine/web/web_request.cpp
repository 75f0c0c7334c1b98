/*
 * Runs HTTP and local-file requests on libcurl and reports each outcome through a result, an error
 * text and a download handler. The factories build a request, then one of two senders calls
 * Prepare, which sets up a curl transfer or marks the URL as a disk file. Asynchronous requests
 * sit in a process-wide Client until WebClient::Poll completes them, while blocking ones run in
 * place and never enter it. During a transfer curl calls back into OnHeader, OnBody and
 * OnProgress, whose flags Finish later turns into a result. Disk files skip curl and imitate a 200
 * answer. The Client holds raw pointers, so a request must leave it before it is destroyed.
 */
#include "engine/web/web_request.h"

#include <strings.h>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace engine {
namespace {

// The size test comes first because std::equal reads as many characters from b as a has. The casts
// matter since tolower is undefined for negative char values.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A steady clock keeps the stall check right when the system time is changed.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string Trim(std::string s) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

// "file://P" and "jar:file://P!/E" name files on disk; empty when the URL is not a local one.
bool LocalFile(const std::string& url, std::string* path) {
  if (StartsWith(url, "jar:file://")) {
    std::string rest = url.substr(std::strlen("jar:file://"));
    std::size_t bang = rest.find("!/");
    *path = bang == std::string::npos ? rest : rest.substr(0, bang) + "/" + rest.substr(bang + 2);
    return true;
  }
  if (StartsWith(url, "file://")) {
    *path = url.substr(std::strlen("file://"));
    if (StartsWith(*path, "localhost/")) *path = path->substr(std::strlen("localhost"));
    return true;
  }
  return false;
}

// OpenSSL hands out a new slot number at each registration, so the number is kept in a static:
// OnSslContext and VerifyWithHandler must use the same slot.
int CertIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// OpenSSL calls this for the certificates of the chain as it verifies them; returning 0 fails the
// handshake. It has no user argument, so the handler is reached from the store through the SSL
// object to its context, where OnSslContext put it.
int VerifyWithHandler(int preverify_ok, X509_STORE_CTX* store) {
  if (!preverify_ok) return 0;  // the standard check already refused: the handler cannot overrule it
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (!ssl) return 0;
  auto* handler = static_cast<CertificateHandler*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CertIndex()));
  if (!handler) return 1;
  X509* cert = X509_STORE_CTX_get_current_cert(store);
  unsigned char* der = nullptr;
  // With der null, i2d_X509 allocates the DER buffer itself, so it must be released with
  // OPENSSL_free once copied. A missing certificate takes the same refusing path as a failed
  // encoding.
  int length = cert ? i2d_X509(cert, &der) : -1;
  if (length < 0) return 0;
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  // Depth 0 is the server's own certificate; higher numbers are its issuers.
  return handler->ValidateCertificate(bytes, X509_STORE_CTX_get_error_depth(store)) ? 1 : 0;
}

// curl runs this after its own TLS setup and before the handshake. The context stores a bare
// pointer; the request's shared_ptr keeps the handler alive.
CURLcode OnSslContext(CURL*, void* ssl_ctx, void* handler) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  SSL_CTX_set_ex_data(ctx, CertIndex(), handler);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyWithHandler);
  return CURLE_OK;
}

struct Client {
  Client() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
  }
  ~Client() {
    // Requests still alive at exit are the owners' leaks; only the shared handle is ours.
    curl_multi_cleanup(multi);
  }
  CURLM* multi = nullptr;
  // Entries are not owned. Abort erases a request from here, so destroying a queued one leaves no
  // dangling pointer.
  std::vector<WebRequest*> local;  // file requests waiting for the next Poll
  // Counts the transfers in the multi handle plus the queued files. Whoever ends such a request
  // must lower it exactly once, since Poll does nothing at zero.
  int active = 0;
};

Client& TheClient() {
  static Client client;
  return client;
}

}  // namespace

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::unique_ptr<WebRequest>(new WebRequest(std::move(url)));
}

std::unique_ptr<WebRequest> WebRequest::Put(std::string url, std::string body) {
  auto req = Get(std::move(url));
  req->method_ = "PUT";
  req->body_ = std::move(body);
  return req;
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, WebForm form) {
  auto req = Get(std::move(url));
  req->method_ = "POST";
  req->form_ = std::move(form);
  return req;
}

std::unique_ptr<WebRequest> WebRequest::Custom(std::string url, std::string method) {
  auto req = Get(std::move(url));
  // An empty verb falls back to GET.
  req->method_ = method.empty() ? "GET" : std::move(method);
  return req;
}

WebRequest::WebRequest(std::string url) : url_(std::move(url)), handler_(std::make_unique<DownloadHandlerBuffer>()) {
  // Creates the shared client now, so curl_global_init has run before Prepare makes an easy
  // handle. SendBlocking does not touch the client otherwise.
  TheClient();
}

// The order matters: Abort takes the easy handle out of the multi handle, then the easy handle
// goes, and only then the form and header list it still pointed to.
WebRequest::~WebRequest() {
  Abort();
  if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
  if (mime_) curl_mime_free(static_cast<curl_mime*>(mime_));
  if (header_list_) curl_slist_free_all(static_cast<curl_slist*>(header_list_));
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  for (auto& [n, v] : request_headers_) {
    if (EqualsNoCase(n, name)) {
      // Only the value changes; the name keeps the spelling and place of its first use.
      v = value;
      return;
    }
  }
  request_headers_.emplace_back(name, value);
}

std::string WebRequest::GetRequestHeader(const std::string& name) const {
  for (const auto& [n, v] : request_headers_)
    if (EqualsNoCase(n, name)) return v;
  // A header that was never set and one set to an empty value both read as empty, so the Range and
  // Content-Type tests below treat them alike.
  return {};
}

void WebRequest::SetDownloadHandler(std::unique_ptr<DownloadHandler> handler) {
  if (sent_) return;  // the running transfer keeps the handler it started with
  // Null restores the default buffer, so handler_ is never null and the callbacks can use it
  // unchecked.
  handler_ = handler ? std::move(handler) : std::make_unique<DownloadHandlerBuffer>();
}

void WebRequest::SetCertificateHandler(std::shared_ptr<CertificateHandler> handler) {
  if (!sent_) cert_handler_ = std::move(handler);
}

float WebRequest::downloadProgress() const {
  if (isDone()) return 1.0f;
  // Covers both the unknown length (-1) and an announced length of 0, which would divide by zero.
  if (expected_ <= 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(received_) / static_cast<double>(expected_)));
}

// Returns the first match; repeated headers such as Set-Cookie are all kept in
// GetResponseHeaders().
std::string WebRequest::GetResponseHeader(const std::string& name) const {
  for (const auto& [n, v] : response_headers_)
    if (EqualsNoCase(n, name)) return v;
  return {};
}

// Both senders call this once. On false the request has already ended through Fail; on true either
// local_file_ is set or easy_ is ready to run.
bool WebRequest::Prepare() {
  std::string path;
  if (LocalFile(url_, &path)) {
    local_file_ = true;
    return true;
  }
  CURL* easy = curl_easy_init();
  if (!easy) {
    Fail(WebResult::ConnectionError, "WebRequest: cannot create a transfer");
    return false;
  }
  easy_ = easy;
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  // Lets Poll find the request again from a finished easy handle.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never lowers the scheme: what was asked over TLS is never fetched in the clear.
  const bool secure = url_.size() >= 6 && strncasecmp(url_.c_str(), "https:", 6) == 0;
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
  // Keeps curl from using signals for its timeouts, which would affect the whole process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caInfo.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caInfo.c_str());
  if (cert_handler_ && cert_handler_->AddsChecks()) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, cert_handler_.get());
    // A connection checked by another handler (or none) must not be reused for this one.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  }
  if (timeout > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(timeout));
  if (connectTimeout > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout));
  if (stallTimeout > 0 || cancelWhen) {
    // curl's own low-speed check averages over several seconds; this one counts from the last byte.
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebRequest::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // curl leaves the progress callback off by default, so without this neither the stall limit
    // nor cancelWhen would be looked at.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }
  if (dynamic_cast<const DownloadHandlerFile*>(handler_.get())) {
    // A file is a large body: fewer, larger reads take a fast link with a fraction of the system calls and
    // polls of curl's default 16 KiB (8 files in flight hold 1 MiB of buffers).
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024);
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebRequest::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebRequest::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  bool has_content_type = !GetRequestHeader("Content-Type").empty();
  if (method_ == "PUT") {
    // POSTFIELDS below makes curl prepare a POST; this replaces the verb on the request line.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
    // The explicit size lets a body with zero bytes in it go out whole, and an empty one as length
    // 0.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    // curl keeps this pointer and does not copy, so body_ must stay unchanged until the transfer
    // ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_.data());
  } else if (method_ == "POST") {
    curl_mime* mime = curl_mime_init(easy);
    mime_ = mime;
    for (const auto& part : form_.parts()) {
      curl_mimepart* p = curl_mime_addpart(mime);
      curl_mime_name(p, part.name.c_str());
      curl_mime_data(p, part.value.data(), part.value.size());
      // A file name in the part is what makes a server treat it as an upload and not as a plain
      // field.
      if (part.is_file) {
        curl_mime_filename(p, part.file_name.c_str());
        curl_mime_type(p, part.mime_type.c_str());
      }
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    has_content_type = true;  // curl writes the multipart type with its boundary
  } else if (method_ != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_.c_str());
    // Without NOBODY curl would wait for the body that a HEAD answer announces but never sends.
    if (method_ == "HEAD") curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  }
  curl_slist* list = nullptr;
  // Without this line curl would label the body as a URL-encoded form.
  if (method_ == "PUT" && !has_content_type) list = curl_slist_append(list, "Content-Type: application/octet-stream");
  // Bodies go at once; a server that never answers 100 would otherwise cost a second's wait.
  if (method_ == "PUT" || method_ == "POST") list = curl_slist_append(list, "Expect:");
  for (const auto& [n, v] : request_headers_) {
    // "Name;" is curl's way of sending a header with an empty value.
    std::string line = v.empty() ? n + ";" : n + ": " + v;
    // curl_slist_append copies the text, so the temporary line may go.
    list = curl_slist_append(list, line.c_str());
  }
  // curl only refers to the list, so it is kept until the destructor.
  header_list_ = list;
  if (list) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  return true;
}

// True means the request was taken, not that it works: if Prepare or the multi handle refuses, it
// is already done with an error on return.
bool WebRequest::SendWebRequest() {
  if (sent_) return false;
  // Set before Prepare because isDone() also needs sent_; a failure in there must read as
  // finished.
  sent_ = true;
  if (!Prepare()) return true;
  // The stall clock starts here, so time spent connecting and waiting for the first byte counts
  // too.
  last_data_ms_ = NowMs();
  Client& client = TheClient();
  ++client.active;
  if (local_file_) {
    client.local.push_back(this);
    return true;
  }
  if (curl_multi_add_handle(client.multi, static_cast<CURL*>(easy_)) != CURLM_OK) {
    --client.active;
    Fail(WebResult::ConnectionError, "WebRequest: cannot start the transfer");
    return true;
  }
  in_multi_ = true;
  return true;
}

// Stays out of the shared client: ActiveCount does not include this request and Poll never sees
// it.
bool WebRequest::SendBlocking() {
  if (sent_) return false;
  sent_ = true;
  if (!Prepare()) return false;
  last_data_ms_ = NowMs();
  if (local_file_) {
    FinishLocalFile();
  } else {
    Finish(curl_easy_perform(static_cast<CURL*>(easy_)));
  }
  return result_ == WebResult::Success;
}

void WebRequest::Abort() {
  // Makes a second call, or the destructor of a finished request, harmless to the active count.
  if (!sent_ || result_ != WebResult::InProgress) return;
  Client& client = TheClient();
  if (in_multi_) {
    curl_multi_remove_handle(client.multi, static_cast<CURL*>(easy_));
    in_multi_ = false;
  }
  auto it = std::find(client.local.begin(), client.local.end(), this);
  if (it != client.local.end()) client.local.erase(it);
  --client.active;
  result_ = WebResult::ConnectionError;
  error_ = "Request aborted";
  // The handler gets OnAbort in place of Complete.
  if (handler_) handler_->OnAbort();
}

// Ends a request without going through Finish. It leaves the active count alone, so a caller that
// raised the count must lower it first.
void WebRequest::Fail(WebResult result, std::string error) {
  result_ = result;
  error_ = std::move(error);
  if (handler_) handler_->Complete(false);
}

std::size_t WebRequest::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* req = static_cast<WebRequest*>(self);
  std::size_t length = size * count;
  req->last_data_ms_ = NowMs();
  std::string line(data, length);
  if (StartsWith(line, "HTTP/")) {
    // Each status line starts a new answer (a redirect, or the final one).
    long code = 0;
    std::size_t space = line.find(' ');
    // In "HTTP/1.1 206 Partial Content" the space is at 8, and strtol reads 206 and stops at the
    // next one.
    if (space != std::string::npos) code = std::strtol(line.c_str() + space + 1, nullptr, 10);
    // Interim 1xx answers reset nothing. Any other status line drops what the previous answer
    // left, so headers and byte counts describe the latest one.
    if (code >= 200) {
      req->response_code_ = code;
      req->response_headers_.clear();
      req->expected_ = -1;
      req->received_ = 0;
      req->answer_started_ = false;
    }
    // Returning any other number than the length makes curl fail the transfer.
    return length;
  }
  std::size_t colon = line.find(':');
  // The blank line that closes the headers has no colon and is skipped.
  if (colon != std::string::npos) {
    std::string name = Trim(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    if (EqualsNoCase(name, "Content-Length")) req->expected_ = std::strtoll(value.c_str(), nullptr, 10);
    req->response_headers_.emplace_back(std::move(name), std::move(value));
  }
  return length;
}

std::size_t WebRequest::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto* req = static_cast<WebRequest*>(self);
  std::size_t length = size * count;
  // The handler hears the status before the first bytes, and whether a Range was asked for, so it
  // can tell a partial answer from a whole one.
  if (!req->answer_started_) {
    req->answer_started_ = true;
    req->handler_->OnResponse(req->response_code_, !req->GetRequestHeader("Range").empty());
  }
  if (!req->handler_->ReceiveData(data, length)) {
    // curl reports only a write error; this flag lets Finish name the handler as the cause.
    req->handler_refused_ = true;
    return 0;  // makes curl end the transfer with a write error
  }
  req->received_ += length;
  req->last_data_ms_ = NowMs();
  return length;
}

// The byte counters curl passes are ignored. Both ways of stopping give the same curl code, so
// each sets its own flag for Finish.
int WebRequest::OnProgress(void* self, long long, long long, long long, long long) {
  auto* req = static_cast<WebRequest*>(self);
  if (req->cancelWhen && req->cancelWhen()) {
    req->cancelled_ = true;
    return 1;  // ends the transfer
  }
  // With stallTimeout 30 the transfer ends once 30000 ms have passed since the last header or body
  // data.
  if (req->stallTimeout <= 0 ||
      NowMs() - req->last_data_ms_ < static_cast<std::int64_t>(req->stallTimeout) * 1000) {
    return 0;
  }
  req->stalled_ = true;
  return 1;
}

std::string WebRequest::HostOf(const std::string& url) {
  std::size_t begin = url.find("://");
  begin = begin == std::string::npos ? 0 : begin + 3;
  const std::size_t end = url.find_first_of("/?#", begin);
  std::string host = url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  const std::size_t at = host.rfind('@');  // never show credentials of the address
  return at == std::string::npos ? host : host.substr(at + 1);
}

// The flags are tested before the curl code, because cancelling, refusing and stalling reach curl
// as general errors whose text would hide the real reason.
void WebRequest::Finish(int curl_code) {
  auto* easy = static_cast<CURL*>(easy_);
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  if (code != 0) response_code_ = code;
  // An answer without a body never reaches OnBody, so the handler is told of the status here,
  // before Complete.
  if (!answer_started_ && response_code_ != 0) {
    answer_started_ = true;
    handler_->OnResponse(response_code_, !GetRequestHeader("Range").empty());
  }
  timed_out_ = stalled_ || curl_code == CURLE_OPERATION_TIMEDOUT;
  if (cancelled_) {
    result_ = WebResult::ConnectionError;
    error_ = "Request cancelled";
  } else if (handler_refused_) {
    std::string why = handler_->error();
    result_ = WebResult::DataProcessingError;
    error_ = why.empty() ? "Download handler refused data" : why;
  } else if (stalled_) {
    result_ = WebResult::ConnectionError;
    error_ = "Request timeout: no data for " + std::to_string(stallTimeout) + " s";
  } else if (curl_code == CURLE_OPERATION_TIMEDOUT) {
    result_ = WebResult::ConnectionError;
    const int limit = timeout > 0 ? timeout : connectTimeout;
    // With no limit set, as when libcurl's own connection limit ran out, the seconds are left out.
    error_ = "no answer from " + HostOf(url_) + (limit > 0 ? " within " + std::to_string(limit) + " s" : "");
  } else if (curl_code != CURLE_OK) {
    result_ = WebResult::ConnectionError;
    error_ = curl_easy_strerror(static_cast<CURLcode>(curl_code));
    failed_for_good_ = curl_code == CURLE_TOO_MANY_REDIRECTS || curl_code == CURLE_UNSUPPORTED_PROTOCOL ||
                       curl_code == CURLE_URL_MALFORMAT;
  } else if (response_code_ >= 400) {
    result_ = WebResult::ProtocolError;
    error_ = "HTTP " + std::to_string(response_code_);
  } else {
    result_ = WebResult::Success;
  }
  handler_->Complete(result_ == WebResult::Success);
}

// Reads the whole file within one call, so a large file holds up the Poll that runs it. A Range
// header has no effect here: the handler is told of a full 200 answer.
void WebRequest::FinishLocalFile() {
  std::string path;
  LocalFile(url_, &path);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    Fail(WebResult::ConnectionError, "Cannot open file: " + path);
    return;
  }
  // Measures the file first so that expected_ is set before the handler sees any data.
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  expected_ = size;
  response_code_ = 200;
  handler_->OnResponse(200, false);
  char buffer[64 * 1024];
  std::size_t got;
  // A file of 150000 bytes arrives as 65536, 65536 and 18928; cancelWhen is asked before each
  // piece is handed on.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (cancelWhen && cancelWhen()) {
      std::fclose(file);
      Fail(WebResult::ConnectionError, "Request cancelled");
      return;
    }
    if (!handler_->ReceiveData(buffer, got)) {
      std::fclose(file);
      std::string why = handler_->error();
      Fail(WebResult::DataProcessingError, why.empty() ? "Download handler refused data" : why);
      return;
    }
    received_ += got;
  }
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    Fail(WebResult::ConnectionError, "Cannot read file: " + path);
    return;
  }
  result_ = WebResult::Success;
  handler_->Complete(true);
}

bool WebRequest::ReadAll(const std::string& url_or_path, std::string* out, std::string* error,
                         std::shared_ptr<CertificateHandler> handler) {
  if (url_or_path.find("://") == std::string::npos) {
    std::ifstream in(url_or_path, std::ios::binary);
    if (!in) {
      if (error) *error = "file not exist";
      return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      if (error) *error = "cannot read file";
      return false;
    }
    return true;
  }
  // The request keeps its default buffer handler, which the cast below relies on.
  auto request = Get(url_or_path);
  request->SetCertificateHandler(std::move(handler));
  if (!request->SendBlocking()) {
    if (error) *error = request->error();
    return false;
  }
  *out = static_cast<DownloadHandlerBuffer*>(request->downloadHandler())->TakeData();
  return true;
}

// Only rewrites the text; whether the file exists is not checked.
std::optional<std::string> WebRequest::LocalPath(const std::string& url) {
  if (url.find("://") == std::string::npos) return url;
  std::string path;
  if (LocalFile(url, &path)) return path;
  return std::nullopt;
}

void WebClient::Poll() {
  Client& client = TheClient();
  if (client.active == 0) return;
  // File reads complete one Poll after they were sent, like any other request.
  std::vector<WebRequest*> local;
  // A file request sent by code that runs during this loop lands in the emptied list and waits for
  // the next Poll.
  local.swap(client.local);
  for (WebRequest* req : local) {
    // Lowered before the handler runs, so ActiveCount no longer includes a request that is
    // completing.
    --client.active;
    req->FinishLocalFile();
  }
  int running = 0;
  curl_multi_perform(client.multi, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(client.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    WebRequest* req = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &req);
    // Copied now because removing the handle invalidates msg.
    CURLcode code = msg->data.result;
    curl_multi_remove_handle(client.multi, msg->easy_handle);
    if (!req) continue;
    // Tells a later Abort that the handle has already left the multi handle.
    req->in_multi_ = false;
    --client.active;
    req->Finish(code);
  }
}

void WebClient::Wait(int max_ms) {
  Client& client = TheClient();
  // A queued file is ready at once, so there is no waiting then, nor when nothing is active. One
  // call may return with requests still running.
  if (client.local.empty() && client.active > 0) curl_multi_poll(client.multi, nullptr, 0, max_ms, nullptr);
  Poll();
}

int WebClient::ActiveCount() { return TheClient().active; }

}  // namespace engine
