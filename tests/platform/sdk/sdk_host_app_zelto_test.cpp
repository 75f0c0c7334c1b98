#include "platform/sdk/sdk_host_app_zelto.h"

#include <gtest/gtest.h>

#include "apps/registration/registration.h"
#include "engine/sdks/host_mini_game.h"
#include "tests/platform/sdk_test_support.h"

namespace {

using Json = nlohmann::ordered_json;
using engine::HostMiniGame;

class HostAppTest : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    registration::RegisterAllTypes();
    ZEKSDK::SDKHostAppZelto::RegisterAdapter();  // over any stand-in class another test put there
    HostMiniGame::Reset();
    MakeBridge();
    InitAdapters(Json::parse(R"({"HostAppZelto": {"appid": "x"}})"));
    loop_->Step(0.02f);  // the SDK's initialisation completes
    TakeSdkEvents();
  }
  void TearDown() override {
    HostMiniGame::Reset();
    SdkFixture::TearDown();
  }
  std::string Call(const std::string& op, const std::string& param = "{}", int32_t guid = 0) {
    return SDK::CallZeltoSDK("HostAppZelto", op, param, nullptr, guid);
  }
  // The SDKLuaMessages of the next frame's answers.
  std::vector<Json> Answers() {
    loop_->Step(0.02f);
    std::vector<Json> out;
    for (auto& [kind, text] : TakeSdkEvents()) {
      EXPECT_EQ(kind, "CallLua");
      Json m = Json::parse(text);
      EXPECT_EQ(m["sdk_name"], "HostAppZelto");
      out.push_back(m);
    }
    return out;
  }
};

}  // namespace

TEST_F(HostAppTest, InitialisationKeepsTheScreenOnAndForwardsMemoryWarnings) {
  EXPECT_TRUE(HostMiniGame::keepScreenOn());
  EXPECT_TRUE(AnyLineContains("SDKHostAppZelto InitSDK complete: 0"));
  HostMiniGame::RaiseMemoryWarning(2);
  auto a = Answers();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["func_name"], "_OnMemoryWarning");
  EXPECT_EQ(a[0]["param"], Json::parse(R"({"result": 2})"));
}

TEST_F(HostAppTest, SystemInformationListsItsKeysInOrder) {
  Json info = Json::parse(Call("GetSystemInfoSync"));
  std::vector<std::string> keys;
  for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {
      "SDKVersion", "albumAuthorized", "benchmarkLevel", "bluetoothEnabled", "brand", "cameraAuthorized",
      "deviceOrientation", "enableDebug", "fontSizeSetting", "appId", "language", "locationAuthorized",
      "locationEnabled", "locationReducedAccuracy", "microphoneAuthorized", "model", "notificationAlertAuthorized",
      "notificationAuthorized", "notificationBadgeAuthorized", "notificationSoundAuthorized", "phoneCalendarAuthorized",
      "pixelRatio", "platform", "safeArea", "screenHeight", "screenWidth", "statusBarHeight", "system", "version",
      "wifiEnabled", "windowHeight", "windowWidth", "theme"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(keys.size(), 33u);
  EXPECT_EQ(info["safeArea"].dump(), R"({"bottom":780,"height":736,"left":0,"right":390,"top":44,"width":390})");
  EXPECT_TRUE(info["albumAuthorized"].is_boolean());
  EXPECT_TRUE(info["pixelRatio"].is_number());
}

TEST_F(HostAppTest, LaunchOptionsKeepTheirShape) {
  HostMiniGame::launch_options.query = {{"b", "2"}, {"a", "1"}};
  HostMiniGame::launch_options.referrerAppId = "ref";
  EXPECT_EQ(Call("GetLaunchOptionsSync"),
            R"({"query":{"b":"2","a":"1"},"referrerInfo":{"appId":"ref","extraData":{},"gameLiveInfo":)"
            R"({"streamerOpenId":"","feedId":""}},"scene":1001,"chatType":0,"shareTicket":""})");
}

TEST_F(HostAppTest, GameClubButtonsNumberOnAndAnswerTapsWithTheCallersGuid) {
  EXPECT_EQ(Call("CreateGameClubButton", R"({"left": 1.9, "top": -2.7, "width": 30, "height": 40})", 8), R"({"guid":1})");
  EXPECT_EQ(Call("CreateGameClubButton", R"({"left": 0, "top": 0, "width": 30, "height": 40})", 9), R"({"guid":2})");
  const auto& style = HostMiniGame::gameClubButtonRequests()[0];
  EXPECT_EQ(style.left, 1);
  EXPECT_EQ(style.top, -2);  // toward zero
  EXPECT_EQ(style.text, " ");
  EXPECT_EQ(style.fontSize, 16);
  auto* host = static_cast<ZEKSDK::SDKHostAppZelto*>(SDK::sdk_mgr->Find("HostAppZelto"));
  for (int tap = 0; tap < 2; ++tap) {
    HostMiniGame::TapGameClubButton(host->game_club_btn_dict.at(2));
    auto a = Answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]["func_name"], "SDKResponse");
    EXPECT_EQ(a[0]["param"], Json::parse(R"({"guid": 9, "response": {"guid": 2}})"));
  }
  EXPECT_EQ(Call("ClearGameClubButton"), "{}");
  EXPECT_TRUE(HostMiniGame::buttons().empty());
  EXPECT_EQ(Call("CreateGameClubButton", R"({"left": 0, "top": 0, "width": 30, "height": 40})", 9), R"({"guid":3})");
  // A missing or wrong parameter fails the call, the number counted all the same; nothing reaches the host.
  EXPECT_EQ(Call("CreateGameClubButton", R"({"left": 0, "top": 0, "width": 30})", 9), "{}");
  EXPECT_EQ(Call("CreateGameClubButton", R"({"left": "0", "top": 0, "width": 30, "height": 1})", 9), "{}");
  EXPECT_EQ(HostMiniGame::gameClubButtonRequests().size(), 3u);
  EXPECT_EQ(Call("CreateGameClubButton", R"({"left": 0, "top": 0, "width": 30, "height": 40})", 9), R"({"guid":6})");
  EXPECT_EQ(Call("DestroyGameClubButton", R"({"guid": 6})"), "{}");
  EXPECT_EQ(Call("DestroyGameClubButton", R"({"guid": 77})"), "{}");
  EXPECT_TRUE(HostMiniGame::buttons().size() == 1u);
}

TEST_F(HostAppTest, GameClubDataReadsItsTypeListAndAnswersBothWays) {
  Call("GetGameClubData", R"({"dataTypeList": [{"type": 1, "subKey": "s", "value": 2.5}]})", 4);
  ASSERT_EQ(HostMiniGame::gameClubDataRequests().size(), 1u);
  EXPECT_EQ(HostMiniGame::gameClubDataRequests()[0].size(), 1u);
  EXPECT_EQ(HostMiniGame::gameClubDataRequests()[0][0].value, 2.5);
  auto a = Answers();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["param"]["guid"], 4);
  EXPECT_EQ(a[0]["param"]["response"]["state"], "success");
  Call("GetGameClubData", "{}", 5);  // no list: an empty one
  EXPECT_TRUE(HostMiniGame::gameClubDataRequests()[1].empty());
  Answers();
  EXPECT_EQ(Call("GetGameClubData", R"({"dataTypeList": [{"type": 1, "value": 2}]})", 6), "{}");
  EXPECT_EQ(HostMiniGame::gameClubDataRequests().size(), 2u);
  HostMiniGame::Fail("GetGameClubData", "getGameClubData:fail");
  Call("GetGameClubData", "{}", 7);
  a = Answers();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["param"]["response"], Json::parse(R"({"state": "fail", "errMsg": "getGameClubData:fail"})"));
}

TEST_F(HostAppTest, AsynchronousAnswersAndFailures) {
  HostMiniGame::clipboard = "copied";
  HostMiniGame::brightness = 0.25;
  struct Case {
    const char* op;
    const char* param;
    const char* answer_name;
    const char* answer;
  } cases[] = {
      {"GetClipboardData", "{}", "_GetClipboardDataResult", R"({"data":"copied"})"},
      {"SetClipboardData", R"({"str": "new"})", "_SetClipboardDataResult", R"({"errMsg":"setClipboardData:ok"})"},
      {"GetScreenBrightness", "{}", "_GetScreenBrightnessResult", R"({"value":0.25})"},
      {"SetScreenBrightness", R"({"value": 1})", "_SetScreenBrightnessResult", R"({"errMsg":"setScreenBrightness:ok"})"},
      {"GetSetting", "{}", "_GetSettingResult",
       R"({"authSetting":{},"subscriptionsSetting":{"mainSwitch":false,"itemSettings":{}},"miniprogramAuthSetting":{}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(c.op, c.param), "{}") << c.op;
    auto a = Answers();
    ASSERT_EQ(a.size(), 1u) << c.op;
    EXPECT_EQ(a[0]["func_name"], c.answer_name);
    EXPECT_EQ(a[0]["param"].dump(), c.answer) << c.op;
  }
  EXPECT_EQ(HostMiniGame::clipboard, "new");
  HostMiniGame::Fail("GetSetting", "getSetting:fail");
  Call("GetSetting");
  auto a = Answers();
  EXPECT_EQ(a[0]["param"].dump(), R"({"errMsg":"getSetting:fail"})");
}

TEST_F(HostAppTest, UserInformationReachesTheScriptsWholeAndTheLogMasked) {
  HostMiniGame::user_info.rawData = "{\"nickName\":\"Secret Name\"}";
  HostMiniGame::user_info.userInfo.nickName = "Secret Name";
  HostMiniGame::user_info.signature = "sig-123";
  Call("GetUserInfo");
  Call("GetUserInfo", R"({"lang": "en"})");
  EXPECT_EQ(HostMiniGame::userInfoLangs(), (std::vector<std::optional<std::string>>{std::nullopt, "en"}));
  auto a = Answers();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0]["func_name"], "_GetUserInfoResult");
  EXPECT_EQ(a[0]["param"]["userInfo"]["nickName"], "Secret Name");
  EXPECT_EQ(a[0]["param"]["rawData"], HostMiniGame::user_info.rawData);
  EXPECT_FALSE(AnyLineContains("Secret Name"));
  EXPECT_FALSE(AnyLineContains("sig-123"));

  // The user-information button answers its first tap only, in the tap shape.
  HostMiniGame::user_info_tap.userInfoRaw = "{\"nickName\":\"Tap Name\"}";
  HostMiniGame::user_info_tap.userInfo.gender = 1;
  Call("CreateUserInfoButton", R"({"x": 1, "y": 2, "width": 3, "height": 4, "lang": "en", "withCredentials": true})");
  ASSERT_EQ(HostMiniGame::buttons().size(), 1u);
  const int handle = HostMiniGame::buttons()[0];
  EXPECT_TRUE(HostMiniGame::userInfoButtonRequests()[0].withCredentials);
  HostMiniGame::TapUserInfoButton(handle);
  a = Answers();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["param"]["userInfoRaw"], HostMiniGame::user_info_tap.userInfoRaw);
  EXPECT_TRUE(a[0]["param"]["userInfo"]["gender"].is_number_integer());
  EXPECT_TRUE(HostMiniGame::buttons().empty());
  HostMiniGame::TapUserInfoButton(handle);
  EXPECT_TRUE(Answers().empty());
  EXPECT_FALSE(AnyLineContains("Tap Name"));
}

TEST_F(HostAppTest, StorageAnswersTheDefaultForAnUnknownKey) {
  EXPECT_EQ(Call("StorageGetStringSync", R"({"key": "k", "default": "d"})"), R"({"value":"d"})");
  Call("StorageSetStringSync", R"({"key": "k", "value": "v"})");
  EXPECT_EQ(Call("StorageGetStringSync", R"({"key": "k", "default": "d"})"), R"({"value":"v"})");
}
