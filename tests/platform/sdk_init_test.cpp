/*
 * Runs SDK::InitSDK as a coroutine on a bridge and checks both of its halves: reading
 * sdk_info.json into sdk_info and sdk_mgr, then downloading the server configuration until an
 * answer is accepted. A local ConfigServer plays the remote side, with fixed or scripted replies,
 * and records the targets it was asked for. Results live in static members of SDK, so a test that
 * starts over within its body calls ResetForTests and makes a new bridge. Time moves only as the
 * tests step frames, and log lines collected by the base fixture show the retries and errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/core/system_info.h"
#include "host/native_app_utils.h"
#include "platform/sdk.h"
#include "platform/sdk/sdk_log_redactor.h"
#include "tests/platform/config_server.h"
#include "tests/platform/sdk_test_support.h"
#include "tests/test_dir.h"

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The fraction .25 is exact in binary, so the address ends in precisely "t=1700000000.25" and can
// be compared as text.
double FixedTimeStamp() { return 1700000000.25; }

// Gives each test its own folder as the streaming assets path, a running server that answers
// /config, and a bridge. Nothing starts until the test writes a description and calls StartInit().
class SDKInitSDKTest : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    dir_ = test_support::FreshTestDir("sdk_init_");
    engine::Application::SetStreamingAssetsPath(dir_.string());
    // Holds characters that a query must escape: the space becomes "+", "/" becomes "%2F" and "+"
    // becomes "%2B", giving "dev+id%2F1%2B2" in the request.
    engine::SystemInfo::SetDeviceUniqueIdentifier("dev id/1+2");
    NativeAppUtils::SetTimeStampSource(&FixedTimeStamp);
    server_.Set("/config", {200, R"({"gate":"10.0.0.1","list":[3,1]})"});
    bridge_ = MakeBridge();
  }
  void TearDown() override {
    NativeAppUtils::SetTimeStampSource(nullptr);
    // These limits are static and some tests lower them, so they are put back here: 15 s and 4 x
    // 2^20 = 4,194,304 bytes. Otherwise they would carry over into the next test.
    SDK::server_config_timeout_seconds = 15;
    SDK::server_config_max_bytes = 4u << 20;
    SdkFixture::TearDown();
    fs::remove_all(dir_);
  }

  void WriteDescription(const std::string& text) { std::ofstream(dir_ / "sdk_info.json") << text; }
  // The address stops right after "device=" because InitSDK appends the escaped device identifier,
  // then config_name and the time stamp. "PayChannel" is listed although no adapter is made for
  // it, so a test can tell listed names from created ones.
  std::string Description(const std::string& url_path = "/config?device=") const {
    return R"({"sdk":{"NativeInterface":{},"TestZelto":{"AppKey":"k"},"PayChannel":{}},"server_config_url":")" +
           server_.Url(url_path) + R"(","config_name":"release","language":"en","extra":[1,2]})";
  }
  // The handle lets a test ask whether InitSDK is still running, which is how waiting and
  // finishing are told apart.
  engine::Coroutine StartInit() { return bridge_->StartCoroutine(bridge_->InitSDK()); }

  fs::path dir_;
  ConfigServer server_;
  SDK* bridge_ = nullptr;
};

TEST_F(SDKInitSDKTest, ReadsTheDescriptionCreatesAdaptersAndDownloadsTheConfiguration) {
  WriteDescription(Description());
  auto routine = StartInit();
  ASSERT_TRUE(RunUntilDone(routine, 0.1f, 50));
  EXPECT_EQ(SDK::sdk_config_string, Description());
  EXPECT_EQ(SDK::sdk_info.dump(), Json::parse(Description()).dump());  // key order kept
  ASSERT_NE(SDK::sdk_mgr, nullptr);
  // Three names are listed but two adapters exist: PayChannel gets none, and that is not logged as
  // an error.
  EXPECT_EQ(SDK::sdk_mgr->sdk_map.size(), 2u);
  EXPECT_NE(SDK::sdk_mgr->Find("NativeInterface"), nullptr);
  EXPECT_NE(SDK::sdk_mgr->Find("TestZelto"), nullptr);
  EXPECT_EQ(server_.Targets(),
            std::vector<std::string>{"/config?device=dev+id%2F1%2B2&config_name=release&t=1700000000.25"});
  EXPECT_EQ(SDK::server_config_string, R"({"gate":"10.0.0.1","list":[3,1]})");
  EXPECT_EQ(SDK::server_config["gate"], "10.0.0.1");
  EXPECT_TRUE(RetryWarnings().empty());
  EXPECT_EQ(ErrorCount(), 0u);
  EXPECT_TRUE(AnyLineContains("SDK InitSDK start"));
}

TEST_F(SDKInitSDKTest, WaitsWhileTheServerIsDownAndEndsOnceItAnswers) {
  ConfigServer down(/*up=*/false);
  down.Set("/config", {200, R"({"up":true})"});
  WriteDescription(R"({"sdk":{},"server_config_url":")" + down.Url("/config?d=") + R"("})");
  auto routine = StartInit();
  // Three seconds of real time with the server down: one try a second, no end.
  while (engine::Time::realtimeSinceStartup() < 3.0f) {
    StepSettled(0.25f);
    EXPECT_TRUE(routine.IsRunning());
  }
  EXPECT_EQ(RetryWarnings().size(), 3u);
  EXPECT_TRUE(SDK::server_config.is_null());
  down.Up();
  ASSERT_TRUE(RunUntilDone(routine, 0.25f, 20));
  EXPECT_EQ(SDK::server_config, Json::parse(R"({"up":true})"));
  // Still three: the try that succeeds adds no warning.
  EXPECT_EQ(RetryWarnings().size(), 3u);
  // The device identifier is asked for, but the warnings show the mark in its place.
  const std::string address = down.Url("/config?d=") + "<redacted>&config_name=&t=1700000000.25";
  for (const auto& w : RetryWarnings()) {
    EXPECT_EQ(w.rfind("get server_config_url error: ", 0), 0u);
    // The 0 is the response code of a try that got no HTTP answer; a try that was answered shows
    // its real code in this place.
    EXPECT_NE(w.find(" 0 " + address), std::string::npos) << w;
    EXPECT_EQ(w.find("dev+id"), std::string::npos) << w;
  }
  // The tries made while the server was down never reached it, so it has recorded just the
  // successful one.
  ASSERT_EQ(down.Targets().size(), 1u);
  EXPECT_NE(down.Targets()[0].find("?d=dev+id%2F1%2B2&config_name=&t=1700000000.25"), std::string::npos);
}

// A huge "config_name" is sent as it is, but each retry warning shows the start of the address and its
// length, not megabytes a second.
TEST_F(SDKInitSDKTest, RetryWarningsShowAHugeAddressCutWithItsLength) {
  ConfigServer down(/*up=*/false);
  // 2^18 = 262,144 characters, far beyond what a log line may show.
  const std::string name(1 << 18, 'c');
  WriteDescription(R"({"sdk":{},"server_config_url":")" + down.Url("/config?d=") + R"(","config_name":")" + name +
                   R"("})");
  auto routine = StartInit();
  while (RetryWarnings().size() < 2 && engine::Time::realtimeSinceStartup() < 10.0f) StepSettled(0.25f);
  const auto warnings = RetryWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  const std::string start = down.Url("/config?d=") + "<redacted>&config_name=ccc";
  // The length reported is that of the address after masking: "<redacted>" is counted, not the
  // escaped identifier that was really sent.
  const std::size_t whole = down.Url("/config?d=").size() + std::string("<redacted>&config_name=").size() + name.size() +
                            std::string("&t=1700000000.25").size();
  for (const auto& w : warnings) {
    EXPECT_LT(w.size(), 2 * SDKLogRedactor::kMaxLoggedText) << w.substr(0, 200);
    EXPECT_NE(w.find(" 0 " + start), std::string::npos) << w.substr(0, 200);
    EXPECT_NE(w.find("... (" + std::to_string(whole) + " characters)"), std::string::npos) << w.substr(w.size() - 100);
  }
}

TEST_F(SDKInitSDKTest, RetriesEveryFailureWithTheAddressOfTheFirstTry) {
  NativeAppUtils::SetTimeStampSource(nullptr);  // the real clock: a rebuilt address would differ
  // Scripted replies are used up in order, then the reply from Set() takes over. Three bad ones
  // and the good one make the four requests expected below.
  server_.Script("/config", {{503, "busy"}, {200, "<html>maintenance</html>"}, {200, ""}});
  WriteDescription(Description());
  auto routine = StartInit();
  ASSERT_TRUE(RunUntilDone(routine, 0.25f, 40));
  auto targets = server_.Targets();
  ASSERT_EQ(targets.size(), 4u);
  for (const auto& t : targets) EXPECT_EQ(t, targets[0]);
  auto warnings = RetryWarnings();
  ASSERT_EQ(warnings.size(), 3u);
  // The first 503 belongs to the error text, the second is the response code. The next two
  // warnings carry 200, since an answer that arrives but does not parse counts as a failure too.
  EXPECT_NE(warnings[0].find("HTTP 503 503 "), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("not JSON (syntax error at byte 1) 200 "), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[2].find("not JSON (the text is empty) 200 "), std::string::npos) << warnings[2];
  // Only the good answer was kept.
  EXPECT_EQ(SDK::server_config_string, R"({"gate":"10.0.0.1","list":[3,1]})");
  EXPECT_EQ(ErrorCount(), 0u);
}

// A configuration server that accepts and never answers: each try ends at the time limit with a warning
// naming the host and the limit (the start-up log is never silent for long), then the next try.
TEST_F(SDKInitSDKTest, ASilentServerFailsEachTryAtTheTimeLimit) {
  ConfigServer silent(/*up=*/false);
  silent.ListenSilently();
  // Lowered from 15 s so that two timed-out tries fit well inside the 20 s bound of the loop
  // below.
  SDK::server_config_timeout_seconds = 1;
  WriteDescription(R"({"sdk":{},"server_config_url":")" + silent.Url("/config?d=") + R"("})");
  auto routine = StartInit();
  while (RetryWarnings().size() < 2 && engine::Time::realtimeSinceStartup() < 20.0f) StepSettled(0.25f);
  EXPECT_TRUE(routine.IsRunning());
  const auto warnings = RetryWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  for (const auto& w : warnings) {
    EXPECT_EQ(w.rfind("get server_config_url error: no answer from 127.0.0.1:" + std::to_string(silent.port()) +
                          " within 1 s 0 ", 0),
              0u)
        << w;
  }
  EXPECT_TRUE(SDK::server_config.is_null());
}

// A reply past the size limit is refused, not held in memory, and tried again like any failure.
TEST_F(SDKInitSDKTest, AReplyPastTheSizeLimitIsRefused) {
  SDK::server_config_max_bytes = 1000;
  // The body is 8 + 5,000 + 2 = 5,010 bytes, over the limit of 1,000, while the normal reply that
  // follows fits under it.
  server_.Script("/config", {{200, "{\"pad\":\"" + std::string(5000, 'x') + "\"}"}});
  WriteDescription(Description());
  auto routine = StartInit();
  ASSERT_TRUE(RunUntilDone(routine, 0.25f, 40));
  const auto warnings = RetryWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("the reply from 127.0.0.1:" + std::to_string(server_.port()) + " is larger than 1000 bytes"),
            std::string::npos)
      << warnings[0];
  EXPECT_EQ(SDK::server_config_string, R"({"gate":"10.0.0.1","list":[3,1]})");
}

TEST_F(SDKInitSDKTest, RetriesAfterOneSecondOfRealTime) {
  server_.Script("/config", {{500, ""}});
  WriteDescription(Description());
  auto routine = StartInit();
  engine::Time::SetTimeScale(0.0f);  // game time stands still; the retry does not wait for it
  StepSettled(0.25f);                // the failed answer is seen: the wait starts
  EXPECT_EQ(server_.Targets().size(), 1u);
  // Three steps add 0.75 s to the wait, so no new request may appear yet; the fourth completes the
  // second and sends it.
  for (int i = 0; i < 3; ++i) StepSettled(0.25f);
  EXPECT_EQ(server_.Targets().size(), 1u);  // 0.75 s after the failure
  StepSettled(0.25f);
  EXPECT_EQ(server_.Targets().size(), 2u);
  ASSERT_TRUE(RunUntilDone(routine, 0.25f, 10));
}

TEST_F(SDKInitSDKTest, ABadDescriptionFailsInitSDK) {
  // mgr_kept tells the two stages of failure apart. Text that cannot be read or parsed fails
  // before sdk_mgr is created, while valid JSON without an "sdk" object fails after, so the
  // manager stays.
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file
    const char* error;
    bool mgr_kept;
  };
  const Case cases[] = {
      {"missing file", std::nullopt, "sdk_info.json is missing (looked for sdk_info.json in the game folder ", false},
      {"empty", "", "sdk_info.json is empty or not JSON (the text is empty)", false},
      {"malformed", "{\"sdk\":", "InitSDK error: the SDK description", false},
      // Deep enough to overflow the C++ stack when walked: refused before anything walks it.
      {"too deep", "{\"sdk\":{},\"x\":" + std::string(40000, '[') + std::string(40000, ']') + "}",
       "is empty or not JSON (nested deeper than 512 levels)", false},
      {"not an object", "[1]", "no \"sdk\" object", true},
      {"no sdk", R"({"language":"en","server_config_url":")" + server_.Url("/config?d=") + "\"}", "no \"sdk\" object", true},
  };
  for (const auto& c : cases) {
    // Without this, a manager kept by the previous case would make InitSDK skip the description
    // altogether.
    SDK::ResetForTests();
    bridge_ = MakeBridge();
    lines_.clear();
    fs::remove(dir_ / "sdk_info.json");
    if (c.text) WriteDescription(*c.text);
    auto routine = StartInit();
    ASSERT_TRUE(RunUntilDone(routine, 0.1f, 20)) << c.name;
    // A failure ends the coroutine and shows up as a single line of type Exception, so finishing
    // alone does not mean success.
    auto errors = LinesWith(c.error, static_cast<int>(engine::LogType::Exception));
    EXPECT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(SDK::sdk_mgr != nullptr, c.mgr_kept) << c.name;
    EXPECT_TRUE(server_.Targets().empty()) << c.name;
  }
  // With sdk_mgr kept, the next InitSDK goes straight to the download.
  auto routine = StartInit();
  ASSERT_TRUE(RunUntilDone(routine, 0.1f, 20));
  // The cases above sent no request, so this one comes from the run after the loop. Its address is
  // from the last case, the one whose description has a server_config_url.
  EXPECT_EQ(server_.Targets().size(), 1u);
}

TEST_F(SDKInitSDKTest, ADescriptionWithoutAServerAddressDownloadsNothing) {
  // A missing key and an empty string are treated alike: one warning, no retries, and InitSDK ends
  // normally.
  for (const char* text : {R"({"sdk":{"TestZelto":{}}})", R"({"sdk":{},"server_config_url":""})"}) {
    SDK::ResetForTests();
    bridge_ = MakeBridge();
    lines_.clear();
    WriteDescription(text);
    auto routine = StartInit();
    ASSERT_TRUE(RunUntilDone(routine, 0.1f, 5)) << text;
    EXPECT_TRUE(SDK::server_config.is_null());
    EXPECT_EQ(LinesWith("has no server_config_url", static_cast<int>(engine::LogType::Warning)).size(), 1u);
    EXPECT_TRUE(RetryWarnings().empty());
    EXPECT_EQ(ErrorCount(), 0u);
  }
  int called = 0;
  bridge_->RefreshServerConfig([&] { ++called; });
  // No frame is stepped in between: with no address to download from, the callback has run by the
  // time RefreshServerConfig returns.
  EXPECT_EQ(called, 1);
}

TEST_F(SDKInitSDKTest, ReadsTheDescriptionOverHttpWhenThePathIsAnAddress) {
  server_.Set("/game/sdk_info.json", {200, Description()});
  engine::Application::SetStreamingAssetsPath(server_.Url("/game"));
  auto routine = StartInit();
  ASSERT_TRUE(RunUntilDone(routine, 0.1f, 50));
  EXPECT_EQ(SDK::sdk_config_string, Description());
  EXPECT_EQ(SDK::sdk_mgr->sdk_map.size(), 2u);

  // Needed for the second half: with sdk_mgr still set, the description would not be requested
  // again and the 404 would never be seen.
  SDK::ResetForTests();
  bridge_ = MakeBridge();
  engine::Application::SetStreamingAssetsPath(server_.Url("/missing"));
  routine = StartInit();
  ASSERT_TRUE(RunUntilDone(routine, 0.1f, 50));
  // Unlike the server configuration, a description that fails to download is not retried: InitSDK
  // logs the error and ends.
  EXPECT_EQ(LinesWith("InitSDK error: HTTP 404 404 " + server_.Url("/missing/sdk_info.json")).size(), 1u);
  EXPECT_EQ(SDK::sdk_mgr, nullptr);
}

TEST_F(SDKInitSDKTest, ASecondRunOnlyDownloadsAgain) {
  WriteDescription(Description());
  auto first = StartInit();
  ASSERT_TRUE(RunUntilDone(first, 0.1f, 50));
  auto* mgr = SDK::sdk_mgr.get();
  // Changed on disk to prove that it is not read again: the checks below still find the first text
  // and the same manager object.
  WriteDescription(R"({"sdk":{}})");
  server_.Set("/config", {200, R"({"v":2})"});
  auto second = StartInit();
  ASSERT_TRUE(RunUntilDone(second, 0.1f, 50));
  EXPECT_EQ(SDK::sdk_mgr.get(), mgr);
  EXPECT_EQ(SDK::sdk_config_string, Description());
  EXPECT_EQ(SDK::server_config, Json::parse(R"({"v":2})"));
  EXPECT_EQ(server_.Targets().size(), 2u);
}

TEST_F(SDKInitSDKTest, RefreshServerConfigReplacesTheConfigurationAndCallsBack) {
  WriteDescription(Description());
  auto init = StartInit();
  ASSERT_TRUE(RunUntilDone(init, 0.1f, 50));
  server_.Set("/config", {200, R"({"v":3})"});
  int called = 0;
  bridge_->RefreshServerConfig([&] {
    ++called;
    // Checked inside the callback, because callers rely on the new configuration being stored
    // before they are called.
    EXPECT_EQ(SDK::server_config, Json::parse(R"({"v":3})"));
  });
  for (int i = 0; i < 10; ++i) StepSettled(0.1f);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(SDK::server_config_string, R"({"v":3})");
}

}  // namespace
