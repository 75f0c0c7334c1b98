// The upload service for tests, on the test HTTP server (127.0.0.1): "/api/sts" hands out credentials
// and "/api/upload" stores files. Each request's signature is recomputed from what arrived (its query
// and headers, with an escape and HMAC of the test's own), and the upload's Content-MD5 and length are
// checked against the body; a request that fails a check gets 403. Modes make the service answer
// every upload with code 99003 or with status 201.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/web/test_http_server.h"

namespace kup_test {

inline std::string Hex(const unsigned char* d, unsigned n) {
  std::string s;
  char b[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    s += b;
  }
  return s;
}
// Gives the HMAC-SHA256 as 64 lowercase hex digits: the digest is 32 bytes, n receives that
// length, and md has room to spare.
inline std::string Hmac(const std::string& key, const std::string& text) {
  unsigned char md[64];
  unsigned n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), md, &n);
  return Hex(md, n);
}
inline std::string Md5(const std::string& body) {
  unsigned char md[16];
  unsigned n = 0;
  EVP_Digest(body.data(), body.size(), md, &n, EVP_md5(), nullptr);
  return Hex(md, n);
}
// Works on bytes, so a UTF-8 character turns into one escape per byte. c is unsigned because a
// negative char would print as more than two hex digits and be cut off by the 4-byte buffer.
inline std::string Escape(const std::string& v) {
  std::string o;
  char b[4];
  for (unsigned char c : v) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      o += static_cast<char>(c);
    } else {
      std::snprintf(b, sizeof b, "%%%02X", c);
      o += b;
    }
  }
  return o;
}
// An escape is decoded only if two characters follow the '%': "%2F" gives "/", while "%2" at the
// end stays as it is. A '+' is not turned into a space.
inline std::string Unescape(const std::string& v) {
  std::string o;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%' && i + 2 < v.size()) {
      o += static_cast<char>(std::stoi(v.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      o += v[i];
    }
  }
  return o;
}

struct Seen {
  std::string path, method, body;
  std::map<std::string, std::string> query;  // decoded
  std::map<std::string, std::string> headers;
  std::string raw_query;
};

// Answer handles each request: it records it, checks it and, for a credential request, issues the
// next key pair. mutex_ guards seen_, which a test may read while requests still come in; the mode
// and the rejection count are atomic for the same reason. ak_, sk_ and credentials_ are used by
// Answer alone.
class KupServer {
 public:
  static constexpr const char* kKey = "test-signing-key";
  enum class Mode { kNormal, kAlwaysExpired, kStatus201 };

  KupServer() {
    http_.SetHandler([this](const test_http::SeenRequest& r) { return Answer(r); });
  }
  std::string Base() const { return http_.Url(""); }
  void SetMode(Mode m) { mode_ = m; }
  // Returns a copy made under the lock, so a test can index or change it while the server goes on
  // recording.
  std::vector<Seen> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  int Count(const std::string& path) const {
    int n = 0;
    for (const auto& s : Requests()) n += s.path == path;
    return n;
  }
  int Rejected() const { return rejected_; }

 private:
  test_http::HandlerAnswer Answer(const test_http::SeenRequest& r) {
    Seen s;
    s.method = r.method;
    s.body = r.body;
    s.headers = r.headers;
    std::size_t q = r.path.find('?');
    s.path = r.path.substr(0, q);
    std::vector<std::string> pairs;
    if (q != std::string::npos) {
      s.raw_query = r.path.substr(q + 1);
      std::string rest = s.raw_query;
      std::size_t at = 0;
      // at can equal the size after a trailing '&'; the empty pair found there is skipped. A pair
      // without '=' gets an empty value, and of two pairs with the same name the later one stays.
      while (at <= rest.size()) {
        std::size_t amp = rest.find('&', at);
        std::string pair = rest.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        std::size_t eq = pair.find('=');
        if (!pair.empty()) s.query[Unescape(pair.substr(0, eq))] = eq == std::string::npos ? "" : Unescape(pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        at = amp + 1;
      }
    }
    {
      // Recorded before the checks, so rejected requests appear in Requests() and Count() too. The
      // inner block releases the lock before the signature work.
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(s);
    }
    // The canonical forms, rebuilt from what arrived.
    std::vector<std::string> entries;
    for (const auto& [k, v] : s.query) entries.push_back(Escape(k) + "=" + Escape(v));
    // The map is ordered by decoded name, but the signed text by whole escaped entries, which can
    // differ: for the names a and a-, the entry "a-=" sorts before "a=", since '-' comes before
    // '='.
    std::sort(entries.begin(), entries.end());
    std::string canonical_query;
    for (const auto& e : entries) canonical_query += (canonical_query.empty() ? "" : "&") + e;
    auto header = [&](const char* name) { return s.headers.count(name) ? s.headers.at(name) : std::string(); };
    auto reject = [&] {
      ++rejected_;
      return test_http::HandlerAnswer{403, "{\"retCode\":1,\"retMsg\":\"bad signature\"}", {}};
    };
    if (s.path == "/api/sts" && s.method == "GET") {
      const std::string to_sign = "GET\n" + canonical_query + "\nx-kav-date:" + Escape(header("x-kav-date"));
      if (header("authorization") != Hmac(kKey, to_sign)) return reject();
      // A new pair replaces the last one, so an upload made with older credentials is rejected.
      const int n = ++credentials_;
      ak_ = "AK" + std::to_string(n);
      sk_ = "SK-secret-" + std::to_string(n);
      return {200, "{\"retCode\":0,\"retMsg\":\"ok\",\"data\":{\"ak\":\"" + ak_ + "\",\"sk\":\"" + sk_ + "\"}}", {}};
    }
    if (s.path == "/api/upload" && s.method == "PUT") {
      if (s.query["ak"] != ak_) return reject();
      if (header("content-md5") != Md5(s.body) || header("content-length") != std::to_string(s.body.size())) return reject();
      // The header lines stand in the order of their names. The key is the secret handed out last,
      // not kKey, so the upload passes only if the client used the credential reply.
      const std::string to_sign = "PUT\n" + canonical_query + "\ncontent-length:" + Escape(header("content-length")) +
                                  "\ncontent-md5:" + Escape(header("content-md5")) + "\nx-kav-date:" + Escape(header("x-kav-date"));
      if (header("authorization") != Hmac(sk_, to_sign)) return reject();
      // Comes after the checks, so a client that gets 99003 has sent a valid request. The status
      // is 200; only the code in the body tells of the expiry.
      if (mode_ == Mode::kAlwaysExpired) return {200, "{\"retCode\":99003,\"retMsg\":\"token expired\"}", {}};
      const std::string key = s.query["key"];
      const std::string body = "{\"retCode\":0,\"retMsg\":\"ok\",\"data\":{\"ETag\":\"" + Md5(s.body) +
                               "\",\"RequestId\":\"r1\",\"Key\":\"" + key + "\",\"Bucket\":\"b\",\"Location\":\"https://files.test/" +
                               Escape(key) + "\"}}";
      return {mode_ == Mode::kStatus201 ? 201 : 200, body, {}};
    }
    return {404, "", {}};
  }

  test_http::TestHttpServer http_;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
  std::atomic<Mode> mode_{Mode::kNormal};
  std::atomic<int> rejected_{0};
  int credentials_ = 0;
  std::string ak_, sk_;
};

}  // namespace kup_test
