/*
 * Drives the upload client from its public calls down to the HTTP requests a local server
 * receives, and back up to the result callback. An upload first asks /api/sts for a temporary key
 * pair, signing with the caller's key, then puts the file to /api/upload, signing with the secret
 * from that reply. Answers reach the callbacks while engine frames are stepped, so a typical test
 * starts an upload, steps until its callback has run, and then looks at the result, the server's
 * record and the log. Settings, clock and addresses are static and shared between tests.
 */
#include "platform/upload/kup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/platform/config_server.h"
#include "tests/platform/sdk_test_support.h"
#include "tests/platform/upload/kup_test_server.h"

using namespace MIROKUP;

namespace {

constexpr std::time_t kExampleTime = 1767323045;  // 2026-01-02T03:04:05Z

// Gives each test its own KupServer and puts the client's static state into a known form: a fixed
// clock, a lifetime of 10 and logging on. TearDown sets the limits again, so a value changed
// inside a test does not reach the next one.
class KupTest : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    KUPRequest::ResetForTests();
    // A fixed time makes the x-kav-date header, and with it the signature, the same on every run,
    // so both can be compared as exact text.
    KUPUtil::clock = [] { return kExampleTime; };
    KUP::Init(server_.Base());
    KUP::SetInseconds(10);
    KUP::SetLoggingEnabled(true);
  }
  void TearDown() override {
    KUPUtil::clock = nullptr;
    KUP::SetLoggingEnabled(false);
    KUPSetting::inseconds = 3600;
    KUPSetting::request_timeout_seconds = 30;
    KUPSetting::max_reply_bytes = 1 << 20;
    KUPRequest::ResetForTests();
    BuiltinResources::SetText("mirokup", std::nullopt);
    SdkFixture::TearDown();
  }
  // Frames until `done` (bounded).
  template <class F>
  bool Frames(F done, int max = 200) {
    // Tests the condition before each step, so a result that is already there costs no frame, and
    // once more after the last step.
    for (int i = 0; i < max; ++i) {
      if (done()) return true;
      StepSettled(0.02f);
    }
    return done();
  }

  kup_test::KupServer server_;
};

}  // namespace

TEST(KUPUtil, CanonicalFormsAndEscapes) {
  KUPUtil::clock = [] { return kExampleTime; };
  EXPECT_EQ(KUPUtil::FormatUtcNowISO8601(), "2026-01-02T03:04:05Z");
  KUPUtil::clock = nullptr;
  EXPECT_EQ(KUPUtil::GetCanonicalQueryString({{"inseconds", "10"}, {"bucket", "chat"}}), "bucket=chat&inseconds=10");
  // The name is lowercased and the value escaped: the colons of the time turn into %3A, while the
  // one that parts name and value stays.
  EXPECT_EQ(KUPUtil::GetCanonicalHeaders({{"X-Kav-Date", "2026-01-02T03:04:05Z"}}), "x-kav-date:2026-01-02T03%3A04%3A05Z");
  // Spaces around names and values are trimmed, and the lines are sorted by lowercased name, with
  // no newline after the last.
  EXPECT_EQ(KUPUtil::GetCanonicalHeaders({{" X-Kav-Date ", " a "}, {"Content-MD5", "m"}, {"Content-Length", "0"}}),
            "content-length:0\ncontent-md5:m\nx-kav-date:a");
  EXPECT_EQ(KUPUtil::GetCanonicalQueryString({}), "");
  // An empty value keeps its '=' sign, and a non-ASCII character is escaped as its UTF-8 bytes: 语
  // is E8 AF AD.
  EXPECT_EQ(KUPUtil::GetCanonicalQueryString({{"key", "voice clips/语 (1).spx"}, {"ak", ""}}),
            "ak=&key=voice%20clips%2F%E8%AF%AD%20%281%29.spx");
  EXPECT_EQ(KUPUtil::URLEscapeDataEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(KUPUtil::MD5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
  // RFC 4231 test case 2.
  EXPECT_EQ(KUPUtil::Sha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST_F(KupTest, UploadsThroughSignedCredentialAndUploadRequests) {
  std::optional<KUPResult> got;
  KUP::UploadFile(std::string("voice bytes"), "chat", kup_test::KupServer::kKey, "a.spx",
                  [&](const KUPResult& r) { got = r; });
  ASSERT_TRUE(Frames([&] { return got.has_value(); }));
  // Zero rejections mean that the server rebuilt both signatures from what arrived and found them
  // equal.
  EXPECT_EQ(server_.Rejected(), 0);
  EXPECT_EQ(got->FileURL, "https://files.test/a.spx");
  EXPECT_FALSE(got->Error.has_value());
  EXPECT_EQ(got->ResponseCode, 200);
  auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 2u);
  // The canonical example: bucket chat, lifetime 10, at 2026-01-02T03:04:05Z.
  EXPECT_EQ(seen[0].raw_query, "bucket=chat&inseconds=10");
  EXPECT_EQ(seen[0].headers["x-kav-date"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(seen[0].headers["authorization"],
            kup_test::Hmac(kup_test::KupServer::kKey, "GET\nbucket=chat&inseconds=10\nx-kav-date:2026-01-02T03%3A04%3A05Z"));
  EXPECT_EQ(seen[1].raw_query, "ak=AK1&key=a.spx");
  EXPECT_EQ(seen[1].body, "voice bytes");
  EXPECT_EQ(seen[1].headers["content-type"], "application/octet-stream");
  // With an Expect: 100-continue header a client may hold back the body until the server answers,
  // so the upload has to go out without one.
  EXPECT_EQ(seen[1].headers.count("expect"), 0u);
  // The credential reply is logged with its secret masked.
  ASSERT_FALSE(LinesWith("KXLog KUP -> RequestAkSk: text = ").empty());
  EXPECT_FALSE(AnyLineContains("SK-secret-1"));
  EXPECT_TRUE(AnyLineContains("KXLog KUP -> uploadFile: code = 200"));
}

// The slash is escaped too, because the name travels as a query value and not as a path. It
// arrives as %2F, and decoding it on the server gives back the exact bytes of the name.
TEST_F(KupTest, NamesWithSpacesAndNonAsciiAreSignedFromTheirBytes) {
  std::optional<KUPResult> got;
  const std::string name = "voice clips/语音 1.spx";
  KUP::UploadFile(std::string(), "chat", kup_test::KupServer::kKey, name, [&](const KUPResult& r) { got = r; });
  ASSERT_TRUE(Frames([&] { return got.has_value(); }));
  EXPECT_EQ(server_.Rejected(), 0);
  auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].raw_query, "ak=AK1&key=voice%20clips%2F%E8%AF%AD%E9%9F%B3%201.spx");
  EXPECT_EQ(seen[1].query["key"], name);
  EXPECT_EQ(seen[1].headers["content-length"], "0");  // an empty file uploads too
  EXPECT_EQ(got->FileURL, "https://files.test/voice%20clips%2F%E8%AF%AD%E9%9F%B3%201.spx");
}

TEST_F(KupTest, ExpiredTokenRenewsThreeTimesThenFailsOnce) {
  server_.SetMode(kup_test::KupServer::Mode::kAlwaysExpired);
  int calls = 0;
  KUPResult last;
  KUP::UploadFile(std::string("x"), "chat", kup_test::KupServer::kKey, "a.spx", [&](const KUPResult& r) {
    ++calls;
    last = r;
  });
  ASSERT_TRUE(Frames([&] { return calls > 0; }));
  // Ten more frames give a second callback or a fifth attempt the chance to show up before the
  // counts are compared.
  for (int i = 0; i < 10; ++i) StepSettled(0.02f);
  EXPECT_EQ(calls, 1);
  // Each attempt is one credential request and one upload; the first attempt plus three renewals
  // make four of each.
  EXPECT_EQ(server_.Count("/api/sts"), 4);
  EXPECT_EQ(server_.Count("/api/upload"), 4);
  EXPECT_EQ(last.FileURL, "");
  EXPECT_EQ(last.Error, "retCode 99003: token expired; the credentials were renewed 3 times");
  EXPECT_NE(last.RawResult->find("99003"), std::string::npos);
  EXPECT_EQ(LinesWith("token过期，重新请求aksk的次数已经超过最大请求次数，不允许再请求").size(), 1u);
  // The count resets only on success: the next 99003 fails at once.
  calls = 0;
  KUP::UploadFile(std::string("x"), "chat", kup_test::KupServer::kKey, "a.spx", [&](const KUPResult&) { ++calls; });
  ASSERT_TRUE(Frames([&] { return calls > 0; }));
  // Four uploads from before plus one: with the renewals used up, the new call sends a single
  // upload and does not try again.
  EXPECT_EQ(server_.Count("/api/upload"), 5);
}

TEST_F(KupTest, StatusOtherThan200FailsEvenWithASuccessBody) {
  // In this mode the server sends its usual success body, with retCode 0 and a Location, under
  // status 201. The failed result still keeps that body in RawResult.
  server_.SetMode(kup_test::KupServer::Mode::kStatus201);
  std::optional<KUPResult> got;
  KUP::UploadFile(std::string("x"), "chat", kup_test::KupServer::kKey, "a.spx", [&](const KUPResult& r) { got = r; });
  ASSERT_TRUE(Frames([&] { return got.has_value(); }));
  EXPECT_EQ(got->FileURL, "");
  EXPECT_EQ(got->ResponseCode, 201);
  EXPECT_NE(got->RawResult->find("Location"), std::string::npos);
}

TEST_F(KupTest, RefusedCredentialsAndUnreachableServiceEndInOneCallback) {
  std::optional<KUPResult> got;
  // The server checks signatures with kKey, so a request signed with another key gets 403 and no
  // credentials, and the upload request is not sent.
  KUP::UploadFile(std::string("x"), "chat", "wrong-key", "a.spx", [&](const KUPResult& r) { got = r; });
  ASSERT_TRUE(Frames([&] { return got.has_value(); }));
  EXPECT_EQ(got->FileURL, "");
  EXPECT_EQ(got->ResponseCode, 403);
  EXPECT_EQ(got->Error, "HTTP 403: retCode 1: bad signature");
  EXPECT_EQ(server_.Count("/api/upload"), 0);

  got.reset();
  KUP::Init("http://127.0.0.1:1");
  KUP::UploadFile(std::string("x"), "chat", "k", "a.spx", [&](const KUPResult& r) { got = r; });
  ASSERT_TRUE(Frames([&] { return got.has_value(); }));
  EXPECT_EQ(got->FileURL, "");
  ASSERT_TRUE(got->Error.has_value());
}

TEST_F(KupTest, BadArgumentsThrowBeforeAnythingIsSent) {
  // Each row leaves out one argument and keeps the other three valid, so the message tells which
  // check failed. Missing data is nullopt here; an empty string is a valid empty file, which
  // another test uploads.
  struct Case {
    std::optional<std::string> data;
    std::string bucket, key, name, message;
  } cases[] = {
      {std::nullopt, "b", "k", "n", "fileData cannot be null or empty!"},
      {"x", "", "k", "n", "bucket cannot be null or empty!"},
      {"x", "b", "", "n", "key cannot be null or empty!"},
      {"x", "b", "k", "", "fileName cannot be null or empty!"},
  };
  for (const auto& c : cases) {
    try {
      KUP::UploadFile(c.data, c.bucket, c.key, c.name, [](const KUPResult&) { ADD_FAILURE(); });
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  for (int i = 0; i < 3; ++i) StepSettled(0.02f);
  EXPECT_TRUE(server_.Requests().empty());
}

// Both calls are made before a frame runs. The order of requests matters because the server keeps
// only its newest key pair: after two credential requests in a row, the first file would arrive
// with AK1 while the server expected AK2, and get 403.
TEST_F(KupTest, UploadsStartedTogetherRunOneAfterTheOther) {
  std::vector<KUPResult> got;
  KUP::UploadFile(std::string("one"), "chat", kup_test::KupServer::kKey, "first.spx", [&](const KUPResult& r) { got.push_back(r); });
  KUP::UploadFile(std::string("two"), "chat", kup_test::KupServer::kKey, "second.spx", [&](const KUPResult& r) { got.push_back(r); });
  ASSERT_TRUE(Frames([&] { return got.size() == 2; }));
  EXPECT_EQ(got[0].FileURL, "https://files.test/first.spx");
  EXPECT_EQ(got[1].FileURL, "https://files.test/second.spx");
  auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].path, "/api/sts");
  EXPECT_EQ(seen[1].body, "one");
  EXPECT_EQ(seen[2].path, "/api/sts");
  EXPECT_EQ(seen[3].body, "two");
}

TEST_F(KupTest, RequestsDestroyedWithTheirHostStillCallBackAndLaterUploadsRun) {
  std::optional<KUPResult> got;
  KUP::UploadFile(std::string("x"), "chat", kup_test::KupServer::kKey, "a.spx", [&](const KUPResult& r) { got = r; });
  engine::Object::DestroyImmediate(engine::GameObject::Find(RequestFactory::kHostName));  // before any answer
  // No frame is stepped in between, so the callback must have run inside DestroyImmediate.
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->FileURL, "");
  EXPECT_EQ(got->Error, "Request aborted (" + server_.Base().substr(7) + ")");
  std::optional<KUPResult> next;
  KUP::UploadFile(std::string("y"), "chat", kup_test::KupServer::kKey, "b.spx", [&](const KUPResult& r) { next = r; });
  ASSERT_TRUE(Frames([&] { return next.has_value(); }));
  EXPECT_EQ(next->FileURL, "https://files.test/b.spx");
}

TEST_F(KupTest, InitReadsTheResourceOrKeepsTheAddresses) {
  KUP::Init("");
  EXPECT_EQ(KUPRequest::miroURL, server_.Base());  // no "mirokup" resource: unchanged
  BuiltinResources::SetText("mirokup", "{\"miro_url\":\"https://store.test?x=1\"}");
  KUP::Init("");
  EXPECT_EQ(KUPRequest::miroAuthFileURL, "https://store.test?x=1/api/sts");
  // An empty resource text has the same effect as a missing one: the address from the previous
  // Init stays.
  BuiltinResources::SetText("mirokup", "");
  KUP::Init("");
  EXPECT_EQ(KUPRequest::miroURL, "https://store.test?x=1");
}

TEST_F(KupTest, AddressWithAQueryGetsItsParametersAfterAnAmpersand) {
  std::optional<std::string> address;
  // The request is a component of the host object and is gone after its callback, so r must not be
  // used once the frames have run. The callback therefore copies the address out.
  WebRequest* r = WebRequest::Get(server_.Base() + "/api/sts?v=2", StringMap{{"a b", "c"}}, std::nullopt,
                                  [&](WebRequest& req) { address = req.address(); });
  r->SendRequest();
  ASSERT_TRUE(Frames([&] { return address.has_value(); }));
  EXPECT_EQ(*address, server_.Base() + "/api/sts?v=2&a%20b=c");
  EXPECT_EQ(engine::GameObject::Find(RequestFactory::kHostName)->GetComponent<WebRequest>(), nullptr);  // gone after its callback
}

// The bridge's upload glue: results as event 750 "UploadResult".
TEST_F(KupTest, SdkUploadFileReportsItsResultToTheScripts) {
  SDK* sdk = MakeBridge();
  sdk->InitKUP(server_.Base());
  EXPECT_EQ(KUPSetting::inseconds, 10);
  EXPECT_TRUE(MIROLog::LoggingEnabled);
  const std::string missing = "/no/such/dir/clip.spx";
  sdk->UploadFile(missing, "chat", kup_test::KupServer::kKey, "");
  // No frame is stepped before this: a missing file is reported during the call itself, by an
  // event that has an error and no file_url.
  auto events = TakeSdkEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "CallLua");
  EXPECT_EQ(events[0].second, "{\"sdk_name\":\"NativeInterface\",\"func_name\":\"UploadResult\",\"param\":{\"error\":"
                              "\"UploadFile: not found file " + missing + "\"}}");

  const auto path = std::filesystem::temp_directory_path() / "kup_test_clip.spx";
  // The stream is a temporary, so the file is closed and its bytes are written out by the end of
  // this statement, before the upload reads it.
  std::ofstream(path, std::ios::binary) << "clip";
  sdk->UploadFile(path.string(), "chat", kup_test::KupServer::kKey, "c.spx");
  ASSERT_TRUE(Frames([&] {
    events = TakeSdkEvents();
    return !events.empty();
  }));
  EXPECT_EQ(events[0].second, "{\"sdk_name\":\"NativeInterface\",\"func_name\":\"UploadResult\",\"param\":{\"file_url\":"
                              "\"https://files.test/c.spx\",\"file_name\":\"c.spx\"}}");
  EXPECT_EQ(server_.Requests().back().body, "clip");
  std::filesystem::remove(path);
}

// A server that accepts and never answers: each upload ends after the time limit with an error naming
// the host and the limit, a warning is logged, and the upload waiting behind it goes on.
TEST_F(KupTest, ASilentServerEndsEachUploadAtTheTimeLimitAndTheQueueGoesOn) {
  ConfigServer silent(/*up=*/false);
  silent.ListenSilently();
  KUP::Init(silent.Url(""));
  KUPSetting::request_timeout_seconds = 1;
  std::vector<KUPResult> got;
  KUP::UploadFile(std::string("one"), "chat", "k", "a.spx", [&](const KUPResult& r) { got.push_back(r); });
  KUP::UploadFile(std::string("two"), "chat", "k", "b.spx", [&](const KUPResult& r) { got.push_back(r); });
  ASSERT_TRUE(Frames([&] { return got.size() == 2; }, 40));
  const std::string expected = "no answer from 127.0.0.1:" + std::to_string(silent.port()) + " within 1 s";
  for (const auto& r : got) {
    EXPECT_EQ(r.FileURL, "");
    EXPECT_EQ(r.Error, expected);
  }
  EXPECT_EQ(LinesWith("KUP upload failed: " + expected, static_cast<int>(engine::LogType::Warning)).size(), 2u);
}

// A failed upload's error carries what the reply said (its status, code and message, or what kind of
// text it was), never a secret; a reply past the size limit is refused.
TEST_F(KupTest, FailedUploadsSayWhatTheReplySaid) {
  // credentials is the answer to /api/sts, and each row's upload ends there. The last row's error
  // contains the server's port, which is known only once the server runs, so it is left empty here
  // and built in the loop.
  struct Case {
    ConfigServer::Answer credentials;
    std::size_t max_reply_bytes;
    std::string error;
  };
  // The byte counts are those of the reply texts, 37 and 24. The row with an ak but no sk has
  // retCode 0 and still counts as having no credentials. The last body has 5002 bytes against a
  // limit of 1000.
  const Case cases[] = {
      {{403, R"({"retCode":10001,"retMsg":"signature does not match"})"}, 1 << 20,
       "HTTP 403: retCode 10001: signature does not match"},
      {{502, "<html><body>Bad gateway</body></html>"}, 1 << 20, "HTTP 502: the reply is not JSON (37 bytes)"},
      {{200, "<html>maintenance</html>"}, 1 << 20, "the reply is not JSON (24 bytes)"},
      {{200, ""}, 1 << 20, "the reply is empty"},
      {{200, R"({"retCode":0,"retMsg":"ok","data":{"ak":"a"}})"}, 1 << 20, "the reply has no credentials"},
      {{200, R"({"retCode":7,"retMsg":"refused for sk=S3CR3T"})"}, 1 << 20, "retCode 7: refused for sk=<redacted>"},
      {{200, std::string(5000, ' ') + "{}"}, 1000, ""},  // error checked below
  };
  for (const auto& c : cases) {
    ConfigServer server;
    server.Set("/api/sts", c.credentials);
    KUP::Init(server.Url(""));
    KUPSetting::max_reply_bytes = c.max_reply_bytes;
    std::optional<KUPResult> got;
    KUP::UploadFile(std::string("x"), "chat", "k", "a.spx", [&](const KUPResult& r) { got = r; });
    ASSERT_TRUE(Frames([&] { return got.has_value(); })) << c.credentials.body;
    EXPECT_EQ(got->FileURL, "");
    if (c.error.empty()) {
      EXPECT_EQ(got->Error, "the reply is larger than 1000 bytes (127.0.0.1:" + std::to_string(server.port()) + ")");
    } else {
      EXPECT_EQ(got->Error, c.error) << c.credentials.body;
    }
  }
  EXPECT_FALSE(AnyLineContains("S3CR3T"));
}
