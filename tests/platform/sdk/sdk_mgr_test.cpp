#include "platform/sdk/sdk_mgr.h"

#include <gtest/gtest.h>

#include "platform/sdk/sdk_log_redactor.h"
#include "tests/platform/sdk_test_support.h"

namespace {

using Json = nlohmann::ordered_json;
using ZEKSDK::SDKMgr;

// The host mini-game adapter lives in its own module; where it is not linked in, a plain adapter
// stands in for its class so that the description's names can be tried.
void EnsureHostAppClass() {
  if (!SDKMgr::HasAdapterClass("ZEKSDK.SDKHostAppZelto")) {
    SDKMgr::RegisterAdapterClass("ZEKSDK.SDKHostAppZelto", [] { return std::make_shared<ZEKSDK::SDKBase>(); });
  }
}

std::vector<std::string> Names(const SDKMgr& mgr) {
  std::vector<std::string> names;
  for (const auto& [name, adapter] : mgr.sdk_map) names.push_back(name);
  return names;
}

using SDKMgrTest = SdkFixture;

TEST_F(SDKMgrTest, CreatesAnAdapterForEachInProcessName) {
  EnsureHostAppClass();
  struct Case {
    const char* sdk;
    std::vector<std::string> adapters;  // sorted
    std::vector<std::string> errors;    // names with an "SDKMgr InitSDK Error" line
  };
  const Case cases[] = {
      {R"({"HostAppZelto":{},"NativeInterface":{},"PayChannel":{"id":1}})", {"HostAppZelto", "NativeInterface"}, {}},
      {R"({"TestZelto":{},"CrashReportZelto":{},"CommonZelto":{},"nativeinterface":{}})",
       {"CommonZelto", "CrashReportZelto", "TestZelto"}, {}},
      {R"({"MissingZelto":{},"TestZelto":{}})", {"TestZelto"}, {"MissingZelto"}},
      {R"({})", {}, {}},
  };
  for (const auto& c : cases) {
    lines_.clear();
    SDKMgr mgr;
    Json info = Json::object();
    info["sdk"] = Json::parse(c.sdk);
    mgr.InitSDKBySDKInfo(info);
    EXPECT_EQ(Names(mgr), c.adapters) << c.sdk;
    EXPECT_EQ(mgr.sdk_config, info["sdk"]);
    auto errors = LinesWith("SDKMgr InitSDK Error: ", static_cast<int>(engine::LogType::Error));
    ASSERT_EQ(errors.size(), c.errors.size()) << c.sdk;
    for (size_t i = 0; i < errors.size(); ++i) {
      EXPECT_EQ(errors[i].rfind("SDKMgr InitSDK Error: " + c.errors[i] + " ", 0), 0u) << errors[i];
    }
    for (const auto& name : c.adapters) {
      EXPECT_EQ(mgr.Find(name)->sdk_name, name);
      EXPECT_EQ(mgr.Find(name)->sdk_info, info["sdk"][name]);
    }
  }
}

TEST_F(SDKMgrTest, ADescriptionWithoutAnSdkObjectIsAnError) {
  for (const char* text : {R"({"language":"en"})", R"({"sdk":[1]})", R"([1,2])", "null"}) {
    SDKMgr mgr;
    EXPECT_THROW(mgr.InitSDKBySDKInfo(Json::parse(text)), std::runtime_error) << text;
    EXPECT_TRUE(mgr.sdk_map.empty());
  }
}

TEST_F(SDKMgrTest, ASecondAdapterOfTheSameNameIsRefused) {
  SDKMgr mgr;
  mgr.InitSDK("TestZelto", Json{{"n", 1}});
  mgr.InitSDK("TestZelto", Json{{"n", 2}});
  ASSERT_EQ(mgr.sdk_map.size(), 1u);
  EXPECT_EQ(mgr.Find("TestZelto")->sdk_info, (Json{{"n", 1}}));
  EXPECT_EQ(LinesWith("SDKMgr InitSDK Error: TestZelto ").size(), 1u);
}

TEST_F(SDKMgrTest, LogsConfigurationsWithSensitiveValuesMasked) {
  SDKMgr mgr;
  const Json config = Json::parse(R"({"AppKey":"k-123","AppSecret":"s-456","Region":"cn"})");
  mgr.InitSDK("CrashReportZelto", config);
  const std::string masked = R"({"AppKey":"<redacted>","AppSecret":"<redacted>","Region":"cn"})";
  EXPECT_EQ(LinesWith("SDKMgr InitSDK: "), std::vector<std::string>{"SDKMgr InitSDK: CrashReportZelto " + masked});
  EXPECT_EQ(LinesWith("InitSDK CrashReportZelto"), std::vector<std::string>{"InitSDK CrashReportZelto " + masked});
  for (const auto& l : lines_) {
    EXPECT_EQ(l.text.find("k-123"), std::string::npos) << l.text;
    EXPECT_EQ(l.text.find("s-456"), std::string::npos) << l.text;
  }
  // The adapter itself keeps the whole configuration.
  EXPECT_EQ(mgr.Find("CrashReportZelto")->sdk_info, config);
}

// A token inside a percent-encoded URL stays out of every line the call logs.
TEST_F(SDKMgrTest, CallLinesMaskATokenInsideAPercentEncodedUrl) {
  SDKMgr mgr;
  mgr.InitSDK("TestZelto", Json::object());
  lines_.clear();
  mgr.CallSDK("TestZelto", "Test1", R"({"redirect":"https%3A%2F%2Fh%2Fcb%3Ftoken%3DLEAK%26a%3D1"})", 3);
  const std::string masked = R"({"redirect":"<redacted>"})";  // no plain word: masked whole
  int with_mark = 0;
  for (const auto& l : lines_) {
    EXPECT_EQ(l.text.find("LEAK"), std::string::npos) << l.text;
    with_mark += l.text.find(masked) != std::string::npos;
  }
  EXPECT_EQ(with_mark, 3);  // SDKMgr CallSDK, SDKBase CallSDK, the operation's own line
}

// Outside values of any length give log lines of a bounded length that say how long the value was.
TEST_F(SDKMgrTest, CallLinesShowLongValuesCutWithTheirLength) {
  SDKMgr mgr;
  mgr.InitSDK("TestZelto", Json::object());
  lines_.clear();
  const std::string long_name(1 << 16, 'f');
  std::string zeros = "0";
  for (int i = 1; i < (1 << 15); ++i) zeros += ",0";
  const std::string param = R"({"p":[)" + zeros + "]}";  // 6 + 65,535 + 2 characters; numbers stay
  mgr.CallSDK("TestZelto", long_name, param, 3);
  ASSERT_FALSE(lines_.empty());
  for (const auto& l : lines_) EXPECT_LT(l.text.size(), 4u * SDKLogRedactor::kMaxLoggedText) << l.text.substr(0, 80);
  const auto calls = LinesWith("SDKMgr CallSDK: TestZelto ");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("... (65536 characters) "), std::string::npos);
  EXPECT_NE(calls[0].find("... (65543 characters)"), std::string::npos);
}

}  // namespace
