// HostMiniGame: a stand-in for the host messaging app's mini-game SDK (what a game running inside the
// host app can ask of it). Nothing leaves the process: answers come from values tests set, and every
// request is recorded.
//
//   HostMiniGame::Init([](int code) { ... });
//   HostMiniGame::GetSetting([](const HostSettings& s) { ... }, [](const std::string& err) { ... });
//   int button = HostMiniGame::CreateGameClubButton(style, [] { ... tapped ... });
//
// Callbacks are never called inside the request: they are queued and delivered on the main thread, in
// order, at the start of the next frame of the running FrameLoop (or by DeliverPending, for code without
// a loop). A request whose operation a test made fail (Fail("GetSetting", "getSetting:fail no auth"))
// calls its failure callback with that text; operations with only a completion callback get it as the
// completion's message. Button taps (TapGameClubButton, TapUserInfoButton) and memory warnings are
// raised by tests. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

using HostTextMap = std::vector<std::pair<std::string, std::string>>;
using HostFlagMap = std::vector<std::pair<std::string, bool>>;

struct HostSafeArea {
  double bottom = 780, height = 736, left = 0, right = 390, top = 44, width = 390;
};

struct HostSystemInfo {
  std::string SDKVersion = "3.2.0";
  bool albumAuthorized = true;
  double benchmarkLevel = 20;
  bool bluetoothEnabled = false;
  std::string brand = "devices";
  bool cameraAuthorized = true;
  std::string deviceOrientation = "portrait";
  bool enableDebug = false;
  double fontSizeSetting = 16;
  std::string appId = "host-app-test";
  std::string language = "zh_CN";
  bool locationAuthorized = false, locationEnabled = true, locationReducedAccuracy = false;
  bool microphoneAuthorized = true;
  std::string model = "test phone";
  bool notificationAlertAuthorized = true, notificationAuthorized = true, notificationBadgeAuthorized = true,
       notificationSoundAuthorized = true, phoneCalendarAuthorized = false;
  double pixelRatio = 3;
  std::string platform = "android";
  HostSafeArea safeArea;
  double screenHeight = 844, screenWidth = 390, statusBarHeight = 44;
  std::string system = "Android 14";
  std::string version = "8.0.50";
  bool wifiEnabled = true;
  double windowHeight = 780, windowWidth = 390;
  std::string theme = "light";
};

struct HostLaunchOptions {
  HostTextMap query;
  std::string referrerAppId;
  HostTextMap referrerExtraData;
  std::string streamerOpenId, feedId;
  double scene = 1001;
  double chatType = 0;
  std::string shareTicket;
};

struct HostSettings {
  HostFlagMap authSetting;
  bool mainSwitch = false;
  HostTextMap itemSettings;
  HostFlagMap miniprogramAuthSetting;
};

struct HostUserInfo {
  std::string avatarUrl, city, country;
  double gender = 0;
  std::string language, nickName, province;
};

struct HostUserInfoResult {
  std::string cloudID, encryptedData, iv, rawData, signature;
  HostUserInfo userInfo;
  std::string errMsg = "getUserInfo:ok";
};

struct HostUserInfoTap {
  double errCode = 0;
  std::string signature, encryptedData, iv, cloudID;
  HostUserInfo userInfo;
  std::string userInfoRaw;
};

struct HostGameClubData {
  std::string signature, encryptedData, iv, cloudID;
  std::string errMsg = "getGameClubData:ok";
};

struct HostGameClubDataType {
  double type = 0;
  std::string subKey;
  double value = 0;
};

struct HostGameClubButtonStyle {
  std::string type = "text", text;
  int left = 0, top = 0, width = 0, height = 0;
  std::string backgroundColor, borderColor, textColor;
  int borderWidth = 0, borderRadius = 0;
  std::string textAlign = "center";
  int fontSize = 16, lineHeight = 16;
  std::string icon = "green";  // the SDK's default icon
};

struct HostUserInfoButtonRequest {
  int x = 0, y = 0, width = 0, height = 0;
  std::string lang;
  bool withCredentials = false;
};

class HostMiniGame {
 public:
  using OnFail = std::function<void(const std::string& errMsg)>;

  static void Init(std::function<void(int code)> done);
  static void OnMemoryWarning(std::function<void(int level)> handler);
  static void SetKeepScreenOn(bool on, std::function<void(const std::string& errMsg)> complete);
  static HostSystemInfo GetSystemInfoSync();
  static HostLaunchOptions GetLaunchOptionsSync();
  static void GetSetting(std::function<void(const HostSettings&)> success, OnFail fail);
  // lang: none leaves the SDK's own default.
  static void GetUserInfo(std::optional<std::string> lang, std::function<void(const HostUserInfoResult&)> success, OnFail fail);
  // Returns the button's handle; its tap handler runs on every tap until the button is destroyed.
  static int CreateUserInfoButton(const HostUserInfoButtonRequest& request, std::function<void(const HostUserInfoTap&)> on_tap);
  static void GetGameClubData(const std::vector<HostGameClubDataType>& types,
                              std::function<void(const HostGameClubData&)> success, OnFail fail);
  static int CreateGameClubButton(const HostGameClubButtonStyle& style, std::function<void()> on_tap);
  // Destroys a button of either kind; an unknown handle does nothing.
  static void DestroyButton(int handle);
  static void StorageSetStringSync(const std::string& key, const std::string& value);
  static std::optional<std::string> StorageGetStringSync(const std::string& key);
  static void GetClipboardData(std::function<void(const std::string& data)> success, OnFail fail);
  static void SetClipboardData(const std::string& data, std::function<void(const std::string& errMsg)> complete);
  static void GetScreenBrightness(std::function<void(double value)> success, OnFail fail);
  static void SetScreenBrightness(double value, std::function<void(const std::string& errMsg)> complete);

  // Delivers the queued callbacks now.
  static void DeliverPending();

  // --- tests ---
  static HostSystemInfo system_info;
  static HostLaunchOptions launch_options;
  static HostSettings settings;
  static HostUserInfoResult user_info;
  static HostUserInfoTap user_info_tap;
  static HostGameClubData game_club_data;
  static std::string clipboard;
  static double brightness;
  static int init_code;
  static void Fail(const std::string& op, const std::string& errMsg);
  static void TapGameClubButton(int handle);
  static void TapUserInfoButton(int handle);
  static void RaiseMemoryWarning(int level);
  static bool keepScreenOn();
  static std::vector<int> buttons();  // live handles, ascending
  static const std::vector<HostGameClubButtonStyle>& gameClubButtonRequests();
  static const std::vector<HostUserInfoButtonRequest>& userInfoButtonRequests();
  static const std::vector<std::optional<std::string>>& userInfoLangs();
  static const std::vector<std::vector<HostGameClubDataType>>& gameClubDataRequests();
  static std::size_t pending();
  static void Reset();
};

}  // namespace engine
