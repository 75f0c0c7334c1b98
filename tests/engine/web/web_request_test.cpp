/*
 * Exercises web requests from start to finish: over HTTP against a test server, over HTTPS against
 * nginx, and on local files. A typical test publishes a body, may script a fault for its path,
 * builds a request, gives it headers and a download handler, sends it, and then pumps WebClient
 * until the request is done. Result, error and body are read after that, except in the tests that
 * look at a transfer in flight. A request is declared after the server and directory it uses, so
 * it is destroyed before them.
 */
#include "engine/web/web_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/engine/web/nginx_server.h"
#include "tests/engine/web/test_http_server.h"

namespace fs = std::filesystem;
using engine::DownloadHandlerBuffer;
using engine::DownloadHandlerFile;
using engine::WebClient;
using engine::WebRequest;
using engine::WebResult;
using test_http::Fault;
using test_http::TestHttpServer;

namespace {

// Gives repeatable bytes, so a shorter pattern is a prefix of a longer one. The i / 7 term keeps
// the bytes from repeating with period 256: byte 0 is 0, but byte 256 is (33536 + 36) & 0xff = 36.
// Data that lands at a wrong offset therefore shows up in a comparison.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return s;
}

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string, so a
// missing file and an empty one look alike here.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Pumps the client in short waits until the request finishes or the deadline passes. The steady
// clock keeps the limit independent of changes to the system time. A false return means the
// request was still unfinished at the end, which callers turn into a fatal assertion before they
// read any result.
bool RunUntilDone(WebRequest& req, int seconds = 15) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!req.isDone() && std::chrono::steady_clock::now() < end) WebClient::Wait(20);
  return req.isDone();
}

// Owns a fresh directory under /tmp for one scope and deletes it with its contents at the end, so
// tests and loop rounds cannot see each other's files.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the unique suffix into this array in place, so it has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/fw_web_XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

TEST(WebRequest, GetsBodyStatusAndHeaders) {
  TestHttpServer server;
  std::string body = Pattern(100000);
  server.SetFile("/a.bin", body);
  auto req = WebRequest::Get(server.Url("/a.bin"));
  // Building a request does not start it; it stays unfinished until it has been sent and pumped.
  EXPECT_FALSE(req->isDone());
  ASSERT_TRUE(req->SendWebRequest());
  EXPECT_FALSE(req->SendWebRequest());  // sent once
  ASSERT_TRUE(RunUntilDone(*req));
  EXPECT_EQ(req->result(), WebResult::Success);
  EXPECT_EQ(req->responseCode(), 200);
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->downloadHandlerAs<DownloadHandlerBuffer>()->data(), body);
  EXPECT_EQ(req->downloadedBytes(), body.size());
  EXPECT_EQ(req->expectedContentLength(), static_cast<std::int64_t>(body.size()));
  // The lookup is by a lower-case name, and the value comes back as text, here "100000".
  EXPECT_EQ(req->GetResponseHeader("content-length"), std::to_string(body.size()));
  EXPECT_FLOAT_EQ(req->downloadProgress(), 1.0f);
  // A finished request no longer counts as active, although the object is still alive at this
  // point.
  EXPECT_EQ(WebClient::ActiveCount(), 0);
}

TEST(WebRequest, SendsCustomHeaders) {
  TestHttpServer server;
  server.SetFile("/a.bin", Pattern(10));
  auto req = WebRequest::Get(server.Url("/a.bin"));
  req->SetRequestHeader("Cache-Control", "max-age=0, no-cache, no-store");
  req->SetRequestHeader("Pragma", "no-cache");
  req->SetRequestHeader("Range", "bytes=0-");
  // Header names are matched without regard to case, so this leaves one Range header, not two. The
  // server then answers 206 with bytes 4 to 9, which are the last six of the ten.
  req->SetRequestHeader("range", "bytes=4-");  // same header, replaced
  req->SendWebRequest();
  ASSERT_TRUE(RunUntilDone(*req));
  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers["cache-control"], "max-age=0, no-cache, no-store");
  EXPECT_EQ(seen[0].headers["pragma"], "no-cache");
  EXPECT_EQ(seen[0].headers["range"], "bytes=4-");
  EXPECT_EQ(req->responseCode(), 206);
  EXPECT_EQ(req->downloadHandlerAs<DownloadHandlerBuffer>()->data(), Pattern(10).substr(4));
}

TEST(WebRequest, RangeRequestAppendsToPartialFile) {
  TestHttpServer server;
  TempDir dir;
  std::string body = Pattern(50000);
  server.SetFile("/f.abd", body);
  // The first 12345 bytes are already on disk, as after an interrupted download. The range asks
  // for the other 37655, and the handler has to put them after the existing ones for the file to
  // equal the 50000-byte body.
  WriteFile(dir / "f.dld", body.substr(0, 12345));
  auto req = WebRequest::Get(server.Url("/f.abd"));
  req->SetRequestHeader("Range", "bytes=12345-");
  req->SetDownloadHandler(std::make_unique<DownloadHandlerFile>((dir / "f.dld").string(), true));
  req->SendWebRequest();
  ASSERT_TRUE(RunUntilDone(*req));
  EXPECT_EQ(req->result(), WebResult::Success);
  EXPECT_EQ(req->responseCode(), 206);
  EXPECT_EQ(ReadFile(dir / "f.dld"), body);
}

TEST(WebRequest, FullAnswerToRangedRequestStartsTheFileAgain) {
  TestHttpServer server;
  TempDir dir;
  std::string body = Pattern(3000);
  server.SetFile("/f.abd", body);
  // The server answers 200 with the whole body although a range was asked for. Appending would
  // give 1000 + 3000 = 4000 bytes with the start doubled, so the handler must go by the status and
  // begin the file again.
  server.Script("/f.abd", {Fault::IgnoreRange()});
  WriteFile(dir / "f.dld", body.substr(0, 1000));
  auto req = WebRequest::Get(server.Url("/f.abd"));
  req->SetRequestHeader("Range", "bytes=1000-");
  req->SetDownloadHandler(std::make_unique<DownloadHandlerFile>((dir / "f.dld").string(), true));
  req->SendWebRequest();
  ASSERT_TRUE(RunUntilDone(*req));
  EXPECT_EQ(req->responseCode(), 200);
  EXPECT_EQ(ReadFile(dir / "f.dld"), body);
}

TEST(WebRequest, ErrorAnswerIsProtocolErrorAndNeverWrittenToFile) {
  // Each code gets its own server and directory, so neither the scripted fault nor the file
  // carries over to the next round.
  for (long code : {404L, 416L, 500L, 503L}) {
    SCOPED_TRACE(code);
    TestHttpServer server;
    TempDir dir;
    server.SetFile("/f.abd", Pattern(100));
    server.Script("/f.abd", {Fault::Status(code)});
    // Stands for an earlier partial download. It must survive an error answer unchanged, or the
    // error page would become part of the file and spoil a later resume.
    WriteFile(dir / "f.dld", "partial");
    auto req = WebRequest::Get(server.Url("/f.abd"));
    req->SetDownloadHandler(std::make_unique<DownloadHandlerFile>((dir / "f.dld").string(), true));
    req->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(*req));
    EXPECT_EQ(req->result(), WebResult::ProtocolError);
    // An answer with an error status counts as an HTTP error and not as a network error: the
    // server was reached and did reply.
    EXPECT_TRUE(req->isHttpError());
    EXPECT_FALSE(req->isNetworkError());
    EXPECT_EQ(req->responseCode(), code);
    EXPECT_EQ(req->error(), "HTTP " + std::to_string(code));
    EXPECT_EQ(ReadFile(dir / "f.dld"), "partial");
  }
}

TEST(WebRequest, ErrorAnswerBodyReachesABufferHandler) {
  TestHttpServer server;
  // No handler is set, so the request uses the buffer handler that Get supplies. Unlike the file
  // handler above, it keeps the body of an error answer, so a caller can show or parse it.
  auto req = WebRequest::Get(server.Url("/missing"));
  req->SendWebRequest();
  ASSERT_TRUE(RunUntilDone(*req));
  EXPECT_EQ(req->responseCode(), 404);
  EXPECT_EQ(req->downloadHandlerAs<DownloadHandlerBuffer>()->text(), "<html>error 404</html>");
}

TEST(WebRequest, CutConnectionIsANetworkErrorAndKeepsWhatArrived) {
  TestHttpServer server;
  TempDir dir;
  std::string body = Pattern(40000);
  server.SetFile("/f.abd", body);
  // The connection closes after 7000 of the 40000 bytes. The file must hold exactly that prefix,
  // because a resume would take its length as the next range start.
  server.Script("/f.abd", {Fault::DropAfter(7000)});
  auto req = WebRequest::Get(server.Url("/f.abd"));
  req->SetDownloadHandler(std::make_unique<DownloadHandlerFile>((dir / "f.dld").string(), true));
  req->SendWebRequest();
  ASSERT_TRUE(RunUntilDone(*req));
  EXPECT_EQ(req->result(), WebResult::ConnectionError);
  EXPECT_TRUE(req->isNetworkError());
  EXPECT_FALSE(req->error().empty());
  EXPECT_EQ(ReadFile(dir / "f.dld"), body.substr(0, 7000));
}

TEST(WebRequest, StallTimeoutEndsAStalledTransferAndProgressShowsThePart) {
  TestHttpServer server;
  std::string body = Pattern(10000);
  server.SetFile("/s", body);
  server.Script("/s", {Fault::Stall(2500)});
  auto req = WebRequest::Get(server.Url("/s"));
  // Limits the time without new data, not the whole transfer. It is in seconds, as the error text
  // below shows.
  req->stallTimeout = 1;
  req->SendWebRequest();
  // RunUntilDone would run past the moment of interest, so this loop stops as soon as the 2500
  // bytes sent before the stall have arrived. The checks after it must run before the one-second
  // stall limit ends the request.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (req->downloadedBytes() < 2500 && std::chrono::steady_clock::now() < end) WebClient::Wait(20);
  EXPECT_FALSE(req->isDone());
  EXPECT_EQ(req->downloadedBytes(), 2500u);
  // Progress is received over expected length: 2500 / 10000 = 0.25.
  EXPECT_FLOAT_EQ(req->downloadProgress(), 0.25f);
  ASSERT_TRUE(RunUntilDone(*req));
  EXPECT_EQ(req->result(), WebResult::ConnectionError);
  EXPECT_EQ(req->error(), "Request timeout: no data for 1 s");
  EXPECT_TRUE(req->timedOut());
}

TEST(WebRequest, WholeRequestTimeoutNamesTheHostAndTheLimit) {
  TestHttpServer server;
  server.SetFile("/s", Pattern(10000));
  server.Script("/s", {Fault::Stall(2500)});
  auto req = WebRequest::Get(server.Url("/s"));
  // Unlike stallTimeout, this limit covers the request as a whole, and its error text names the
  // host instead of the lack of data.
  req->timeout = 1;
  req->SendWebRequest();
  ASSERT_TRUE(RunUntilDone(*req));
  EXPECT_EQ(req->result(), WebResult::ConnectionError);
  EXPECT_TRUE(req->timedOut());
  EXPECT_EQ(req->error(), "no answer from " + WebRequest::HostOf(server.Url("/s")) + " within 1 s");
  // HostOf drops the scheme, the user and password, the path and the query, but keeps the port.
  // Leaving out the credentials matters because the host goes into error texts.
  EXPECT_EQ(WebRequest::HostOf("https://user:pw@h.test:8443/p?q=1"), "h.test:8443");
  // With no slash after the host, the question mark has to end it.
  EXPECT_EQ(WebRequest::HostOf("http://h.test?x"), "h.test");
}

TEST(WebRequest, BufferHandlerRefusesABodyPastItsLimit) {
  TestHttpServer server;
  server.SetFile("/big", Pattern(100000));
  server.SetFile("/small", Pattern(1000));
  for (const char* path : {"/big", "/small"}) {
    auto req = WebRequest::Get(server.Url(path));
    // The limit is inclusive: 1000 bytes pass and 100000 are refused. A refusal is a data
    // processing error and leaves the buffer empty, so a caller cannot mistake a cut-off body for
    // a whole one.
    req->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>(1000));
    req->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(*req));
    if (std::string(path) == "/big") {
      EXPECT_EQ(req->result(), WebResult::DataProcessingError);
      EXPECT_EQ(req->error(), "the reply is larger than 1000 bytes");
      EXPECT_TRUE(req->downloadHandlerAs<DownloadHandlerBuffer>()->data().empty());
    } else {
      EXPECT_EQ(req->result(), WebResult::Success);
      EXPECT_EQ(req->downloadHandlerAs<DownloadHandlerBuffer>()->data(), Pattern(1000));  // exactly the limit
    }
    EXPECT_FALSE(req->timedOut());
  }
}

TEST(WebRequest, AbortEndsTheRequestAndDeletesTheFileWhenAsked) {
  for (bool remove : {true, false}) {
    SCOPED_TRACE(remove);
    TestHttpServer server;
    TempDir dir;
    server.SetFile("/s", Pattern(10000));
    // The server sends 2000 bytes and then holds the rest back, which leaves the request in flight
    // when Abort is called.
    server.Script("/s", {Fault::Stall(2000, 3000)});
    auto req = WebRequest::Get(server.Url("/s"));
    auto handler = std::make_unique<DownloadHandlerFile>((dir / "s.dld").string(), true);
    // The flag belongs to the file handler and is set before the handler is moved into the
    // request, since the local pointer is null after the move.
    handler->removeFileOnAbort = remove;
    req->SetDownloadHandler(std::move(handler));
    req->SendWebRequest();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (req->downloadedBytes() < 2000 && std::chrono::steady_clock::now() < end) WebClient::Wait(20);
    EXPECT_EQ(req->responseCode(), 200);  // known while in flight
    req->Abort();
    // Abort finishes the request within the call; no further poll is needed before it reads as
    // done and drops out of the active count.
    EXPECT_TRUE(req->isDone());
    EXPECT_EQ(req->error(), "Request aborted");
    EXPECT_EQ(WebClient::ActiveCount(), 0);
    EXPECT_EQ(fs::exists(dir / "s.dld"), !remove);
  }
}

TEST(WebRequest, DestroyingAnUnfinishedRequestAbortsIt) {
  TestHttpServer server;
  server.SetFile("/s", Pattern(100));
  server.Script("/s", {Fault::Delay(2000)});
  {
    auto req = WebRequest::Get(server.Url("/s"));
    req->SendWebRequest();
    // One poll with the answer still delayed, so the request is certainly unfinished when its
    // scope closes.
    WebClient::Poll();
    EXPECT_EQ(WebClient::ActiveCount(), 1);
  }
  EXPECT_EQ(WebClient::ActiveCount(), 0);
  // Polling after the destruction checks that the client kept no reference to the request that is
  // gone.
  WebClient::Poll();
}

TEST(WebRequest, RefusedConnectionAndUnknownSchemeAreNetworkErrors) {
  int port;
  {
    // Taking the port from a server that did run, then closing it, gives a number that is very
    // likely free, without fixing one in the test.
    TestHttpServer closed;  // a port that nobody listens on once this is gone
    port = closed.port();
  }
  for (std::string url : {"http://127.0.0.1:" + std::to_string(port) + "/x", std::string("ftp://127.0.0.1/x"),
                          std::string("gopher://127.0.0.1/x")}) {
    SCOPED_TRACE(url);
    auto req = WebRequest::Get(url);
    req->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(*req));
    // An unsupported scheme is reported the same way as a refused connection, through the result
    // and the error text, so callers need one path for both.
    EXPECT_EQ(req->result(), WebResult::ConnectionError);
    EXPECT_FALSE(req->error().empty());
  }
}

TEST(WebRequest, ReadsFilesAndPackageEntriesBlocking) {
  TempDir dir;
  fs::create_directories(dir / "pkg/assets/Android");
  WriteFile(dir / "pkg/assets/Android/_set.txt", "set bytes");
  WriteFile(dir / "plain.txt", "plain");
  // The three forms are an entry in a package, a file URL and a bare path. The package here is a
  // plain directory, and the part after "!/" is looked up inside it. A missing file must give
  // false, no bytes and a non-empty error.
  struct Case {
    std::string url;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"jar:file://" + (dir / "pkg").string() + "!/assets/Android/_set.txt", true, "set bytes"},
      {"file://" + (dir / "plain.txt").string(), true, "plain"},
      {(dir / "plain.txt").string(), true, "plain"},
      {"file://" + (dir / "none.txt").string(), false, ""},
      {(dir / "none.txt").string(), false, ""},
      {"jar:file://" + (dir / "pkg").string() + "!/assets/Android/none", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string out, error;
    EXPECT_EQ(WebRequest::ReadAll(c.url, &out, &error), c.ok);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(error.empty(), c.ok);
  }
}

TEST(WebRequest, FileRequestCompletesAtTheNextPoll) {
  TempDir dir;
  WriteFile(dir / "a.txt", "abc");
  auto req = WebRequest::Get("file://" + (dir / "a.txt").string());
  req->SendWebRequest();
  // Sending a file request does not complete it on the spot. Callers see the same order as with a
  // network request: send, poll, done.
  EXPECT_FALSE(req->isDone());
  WebClient::Poll();
  ASSERT_TRUE(req->isDone());
  EXPECT_EQ(req->result(), WebResult::Success);
  EXPECT_EQ(req->downloadHandlerAs<DownloadHandlerBuffer>()->text(), "abc");
}

TEST(WebRequest, BlockingHttpRequest) {
  TestHttpServer server;
  server.SetFile("/v.txt", "123\n");
  std::string out, error;
  EXPECT_TRUE(WebRequest::ReadAll(server.Url("/v.txt"), &out, &error));
  EXPECT_EQ(out, "123\n");
  // For an HTTP error ReadAll returns false and passes on the request's error text. What out holds
  // after that is not checked.
  EXPECT_FALSE(WebRequest::ReadAll(server.Url("/none"), &out, &error));
  EXPECT_EQ(error, "HTTP 404");
}

namespace {

struct Certificate {
  std::string cert, key;
};

// A self-signed certificate for the given names, made by the openssl tool into `dir`.
bool MakeCertificate(const fs::path& dir, const std::string& name, const std::string& alt, Certificate* out) {
  // Both paths are filled in before the tool runs, so they are set even when it fails. The return
  // value tells whether the files can be used.
  out->cert = (dir / (name + ".crt")).string();
  out->key = (dir / (name + ".key")).string();
  // -nodes leaves the key without a passphrase, so nginx can load it unattended. The names a
  // client checks are in subjectAltName, which is why `alt` is passed separately from the common
  // name.
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -addext subjectAltName=" +
                    alt + " -keyout " + out->key + " -out " + out->cert + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Gives a fixed verdict and records each certificate it is asked about, before answering, so a
// rejection leaves a record too.
class RecordingHandler : public engine::CertificateHandler {
 public:
  explicit RecordingHandler(bool accept) : accept_(accept) {}
  bool ValidateCertificate(const std::string& der, int depth) override {
    calls.push_back({der.size(), depth});
    return accept_;
  }
  // Size of the DER bytes and depth in the chain, in the order of the calls. Depth 0 is the
  // server's own certificate.
  std::vector<std::pair<std::size_t, int>> calls;

 private:
  bool accept_;
};

}  // namespace

TEST(WebRequest, ChecksCertificateChainAndHostName) {
  TempDir dir;
  fs::create_directories(dir / "www");
  WriteFile(dir / "www/index.txt", "secure");
  Certificate good, other;
  // The certificate carries both the DNS name and the IP address, so the same server can be
  // reached either way without a name mismatch.
  ASSERT_TRUE(MakeCertificate(dir.path(), "localhost", "DNS:localhost,IP:127.0.0.1", &good));
  ASSERT_TRUE(MakeCertificate(dir.path(), "elsewhere", "DNS:elsewhere.invalid", &other));
  test_http::NginxServer nginx((dir / "www").string(), good.cert, good.key);
  ASSERT_TRUE(nginx.ok()) << nginx.failure();
  // This server's certificate will be trusted through its own file, so in the mismatch case the
  // host name is the one thing left to fail.
  test_http::NginxServer wrong((dir / "www").string(), other.cert, other.key);
  ASSERT_TRUE(wrong.ok()) << wrong.failure();

  struct Case {
    // A self-signed certificate is its own root, so passing its file as `ca` makes it trusted. An
    // empty `ca` leaves it unknown.
    std::string what, url, ca;
    int handler;  // 0 none, 1 accepting, 2 rejecting
    bool ok;
  } cases[] = {
      {"untrusted self-signed", nginx.Url("/index.txt"), "", 0, false},
      {"trusted root", nginx.Url("/index.txt"), good.cert, 0, true},
      {"trusted root, by name", nginx.Url("/index.txt", "localhost"), good.cert, 0, true},
      {"host name mismatch", wrong.Url("/index.txt"), other.cert, 0, false},
      {"handler accepts", nginx.Url("/index.txt"), good.cert, 1, true},
      {"handler rejects", nginx.Url("/index.txt"), good.cert, 2, false},
      {"handler cannot overrule", nginx.Url("/index.txt"), "", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Shared with the request, so the recorded calls can still be read afterwards. It is built in
    // each round but attached just for the cases that ask for one.
    auto handler = std::make_shared<RecordingHandler>(c.handler == 1);
    auto req = WebRequest::Get(c.url);
    req->caInfo = c.ca;
    if (c.handler) req->SetCertificateHandler(handler);
    req->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(*req));
    EXPECT_EQ(req->result() == WebResult::Success, c.ok) << req->error();
    if (c.ok) EXPECT_EQ(req->downloadHandlerAs<DownloadHandlerBuffer>()->text(), "secure");
    // The calls are checked where the chain has a trusted root. With an untrusted one the test
    // demands failure but not that the handler was asked.
    if (c.handler && c.ca.size()) {
      ASSERT_FALSE(handler->calls.empty());
      EXPECT_EQ(handler->calls.back().second, 0);  // the peer's own certificate is asked last
      EXPECT_GT(handler->calls.back().first, 100u);
    }
  }
}

// A redirect may go up from http to https, or stay on https, but never down from https to http.
TEST(WebRequest, RedirectsNeverLowerTheScheme) {
  TempDir dir;
  fs::create_directories(dir / "www");
  WriteFile(dir / "www/index.txt", "body");
  Certificate cert;
  ASSERT_TRUE(MakeCertificate(dir.path(), "localhost", "DNS:localhost,IP:127.0.0.1", &cert));
  // The servers are started in this order because each later configuration contains the address of
  // an earlier one: `secure` redirects down to `plain`, and `up` redirects to `secure`.
  test_http::NginxServer plain((dir / "www").string());
  ASSERT_TRUE(plain.ok()) << plain.failure();
  test_http::NginxServer secure((dir / "www").string(), cert.cert, cert.key,
                                "    location /down { return 302 " + plain.Url("/index.txt") + "; }\n"
                                "    location /same { return 302 /index.txt; }\n");
  ASSERT_TRUE(secure.ok()) << secure.failure();
  test_http::NginxServer up((dir / "www").string(), {}, {},
                            "    location /up { return 302 " + secure.Url("/index.txt") + "; }\n");
  ASSERT_TRUE(up.ok()) << up.failure();
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {{secure.Url("/down"), false}, {secure.Url("/same"), true}, {up.Url("/up"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto req = WebRequest::Get(c.url);
    // The certificate is trusted in each case, so a failure of /down comes from the change to http
    // and not from the TLS check.
    req->caInfo = cert.cert;
    req->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(*req));
    EXPECT_EQ(req->result() == WebResult::Success, c.ok) << req->error();
    if (c.ok) EXPECT_EQ(req->downloadHandlerAs<DownloadHandlerBuffer>()->text(), "body");
  }
}
