#include "platform/sdk/sdk_host_app_zelto.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/sdks/host_mini_game.h"
#include "platform/sdk/sdk_log_redactor.h"
#include "platform/sdk/sdk_mgr.h"

namespace ZEKSDK {

using engine::HostMiniGame;

namespace {

// A JSON number: integral values as integers.
Json Num(double v) {
  if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9.0e15) return static_cast<int64_t>(v);
  return v;
}

Json Texts(const engine::HostTextMap& m) {
  Json o = Json::object();
  for (const auto& [k, v] : m) o[k] = v;
  return o;
}

Json Flags(const engine::HostFlagMap& m) {
  Json o = Json::object();
  for (const auto& [k, v] : m) o[k] = v;
  return o;
}

Json UserInfo(const engine::HostUserInfo& u, bool integer_gender) {
  Json o = Json::object();
  o["avatarUrl"] = u.avatarUrl;
  o["city"] = u.city;
  o["country"] = u.country;
  o["gender"] = integer_gender ? Json(static_cast<int64_t>(u.gender)) : Num(u.gender);
  o["language"] = u.language;
  o["nickName"] = u.nickName;
  o["province"] = u.province;
  return o;
}

Json ErrMsg(const std::string& msg) {
  Json o = Json::object();
  o["errMsg"] = msg;
  return o;
}

// The four required numbers of a button, truncated toward zero.
int RequiredInt(const Json& param, const char* key) {
  if (!param.is_object() || !param.contains(key)) throw std::runtime_error(std::string("parameter \"") + key + "\" is required");
  const double v = SDKBase::GetNumber(param, key);
  if (!std::isfinite(v) || v <= std::numeric_limits<int>::min() - 1.0 || v >= std::numeric_limits<int>::max() + 1.0) {
    throw std::runtime_error(std::string("parameter \"") + key + "\" is out of range");
  }
  return static_cast<int>(v);
}

}  // namespace

void SDKHostAppZelto::RegisterAdapter() {
  SDKMgr::RegisterAdapterClass("ZEKSDK.SDKHostAppZelto", [] { return std::make_shared<SDKHostAppZelto>(); });
}

SDKHostAppZelto::SDKHostAppZelto() {
  AddOperation("GetSystemInfoSync", [this](const Json& p) { return GetSystemInfoSync(p); });
  AddOperation("GetLaunchOptionsSync", [this](const Json& p) { return GetLaunchOptionsSync(p); });
  AddOperation("GetSetting", [this](const Json& p) { return GetSetting(p); });
  AddOperation("GetUserInfo", [this](const Json& p) { return GetUserInfo(p); });
  AddOperation("CreateUserInfoButton", [this](const Json& p) { return CreateUserInfoButton(p); });
  AddOperation("GetGameClubData", [this](const Json& p, int32_t g) { return GetGameClubData(p, g); });
  AddOperation("CreateGameClubButton", [this](const Json& p, int32_t g) { return CreateGameClubButton(p, g); });
  AddOperation("DestroyGameClubButton", [this](const Json& p) { return DestroyGameClubButton(p); });
  AddOperation("ClearGameClubButton", [this](const Json& p) { return ClearGameClubButton(p); });
  AddOperation("StorageSetStringSync", [this](const Json& p) { return StorageSetStringSync(p); });
  AddOperation("StorageGetStringSync", [this](const Json& p) { return StorageGetStringSync(p); });
  AddOperation("GetClipboardData", [this](const Json& p) { return GetClipboardData(p); });
  AddOperation("SetClipboardData", [this](const Json& p) { return SetClipboardData(p); });
  AddOperation("GetScreenBrightness", [this](const Json& p) { return GetScreenBrightness(p); });
  AddOperation("SetScreenBrightness", [this](const Json& p) { return SetScreenBrightness(p); });
}

void SDKHostAppZelto::InitSDK(const std::string& name, const Json& json_data) {
  SDKBase::InitSDK(name, json_data);
  engine::Debug::Log("SDKHostAppZelto InitSDK start");
  std::weak_ptr<SDKBase> weak = weak_from_this();
  HostMiniGame::Init([weak](int code) {
    engine::Debug::Log("SDKHostAppZelto InitSDK complete: " + std::to_string(code));
    HostMiniGame::OnMemoryWarning([weak](int level) {
      if (auto self = weak.lock()) {
        Json o = Json::object();
        o["result"] = level;
        self->CallLua("_OnMemoryWarning", o);
      }
    });
    HostMiniGame::SetKeepScreenOn(true, [](const std::string& msg) {
      engine::Debug::Log("SDKHostAppZelto SetKeepScreenOn: " + SDKLogRedactor::RedactFreeText(msg));
    });
  });
}

std::optional<Json> SDKHostAppZelto::GetSystemInfoSync(const Json&) {
  const engine::HostSystemInfo s = HostMiniGame::GetSystemInfoSync();
  Json o = Json::object();
  o["SDKVersion"] = s.SDKVersion;
  o["albumAuthorized"] = s.albumAuthorized;
  o["benchmarkLevel"] = Num(s.benchmarkLevel);
  o["bluetoothEnabled"] = s.bluetoothEnabled;
  o["brand"] = s.brand;
  o["cameraAuthorized"] = s.cameraAuthorized;
  o["deviceOrientation"] = s.deviceOrientation;
  o["enableDebug"] = s.enableDebug;
  o["fontSizeSetting"] = Num(s.fontSizeSetting);
  o["appId"] = s.appId;
  o["language"] = s.language;
  o["locationAuthorized"] = s.locationAuthorized;
  o["locationEnabled"] = s.locationEnabled;
  o["locationReducedAccuracy"] = s.locationReducedAccuracy;
  o["microphoneAuthorized"] = s.microphoneAuthorized;
  o["model"] = s.model;
  o["notificationAlertAuthorized"] = s.notificationAlertAuthorized;
  o["notificationAuthorized"] = s.notificationAuthorized;
  o["notificationBadgeAuthorized"] = s.notificationBadgeAuthorized;
  o["notificationSoundAuthorized"] = s.notificationSoundAuthorized;
  o["phoneCalendarAuthorized"] = s.phoneCalendarAuthorized;
  o["pixelRatio"] = Num(s.pixelRatio);
  o["platform"] = s.platform;
  Json area = Json::object();
  area["bottom"] = Num(s.safeArea.bottom);
  area["height"] = Num(s.safeArea.height);
  area["left"] = Num(s.safeArea.left);
  area["right"] = Num(s.safeArea.right);
  area["top"] = Num(s.safeArea.top);
  area["width"] = Num(s.safeArea.width);
  o["safeArea"] = area;
  o["screenHeight"] = Num(s.screenHeight);
  o["screenWidth"] = Num(s.screenWidth);
  o["statusBarHeight"] = Num(s.statusBarHeight);
  o["system"] = s.system;
  o["version"] = s.version;
  o["wifiEnabled"] = s.wifiEnabled;
  o["windowHeight"] = Num(s.windowHeight);
  o["windowWidth"] = Num(s.windowWidth);
  o["theme"] = s.theme;
  return o;
}

std::optional<Json> SDKHostAppZelto::GetLaunchOptionsSync(const Json&) {
  const engine::HostLaunchOptions l = HostMiniGame::GetLaunchOptionsSync();
  Json o = Json::object();
  o["query"] = Texts(l.query);
  Json referrer = Json::object();
  referrer["appId"] = l.referrerAppId;
  referrer["extraData"] = Texts(l.referrerExtraData);
  Json live = Json::object();
  live["streamerOpenId"] = l.streamerOpenId;
  live["feedId"] = l.feedId;
  referrer["gameLiveInfo"] = live;
  o["referrerInfo"] = referrer;
  o["scene"] = Num(l.scene);
  o["chatType"] = Num(l.chatType);
  o["shareTicket"] = l.shareTicket;
  return o;
}

std::optional<Json> SDKHostAppZelto::GetSetting(const Json&) {
  std::weak_ptr<SDKBase> weak = weak_from_this();
  HostMiniGame::GetSetting(
      [weak](const engine::HostSettings& s) {
        auto self = weak.lock();
        if (!self) return;
        Json o = Json::object();
        o["authSetting"] = Flags(s.authSetting);
        Json subs = Json::object();
        subs["mainSwitch"] = s.mainSwitch;
        subs["itemSettings"] = Texts(s.itemSettings);
        o["subscriptionsSetting"] = subs;
        o["miniprogramAuthSetting"] = Flags(s.miniprogramAuthSetting);
        self->CallLua("_GetSettingResult", o);
      },
      [weak](const std::string& err) {
        if (auto self = weak.lock()) self->CallLua("_GetSettingResult", ErrMsg(err));
      });
  return std::nullopt;
}

std::optional<Json> SDKHostAppZelto::GetUserInfo(const Json& param) {
  std::optional<std::string> lang;
  if (param.is_object() && param.contains("lang")) lang = GetString(param, "lang");
  std::weak_ptr<SDKBase> weak = weak_from_this();
  HostMiniGame::GetUserInfo(
      lang,
      [weak](const engine::HostUserInfoResult& r) {
        auto self = weak.lock();
        if (!self) return;
        Json o = Json::object();
        o["cloudID"] = r.cloudID;
        o["encryptedData"] = r.encryptedData;
        o["iv"] = r.iv;
        o["rawData"] = r.rawData;
        o["signature"] = r.signature;
        o["userInfo"] = UserInfo(r.userInfo, false);
        o["errMsg"] = r.errMsg;
        self->CallLua("_GetUserInfoResult", o);
      },
      [weak](const std::string& err) {
        if (auto self = weak.lock()) self->CallLua("_GetUserInfoResult", ErrMsg(err));
      });
  return std::nullopt;
}

std::optional<Json> SDKHostAppZelto::CreateUserInfoButton(const Json& param) {
  engine::HostUserInfoButtonRequest req;
  req.x = GetInt(param, "x");
  req.y = GetInt(param, "y");
  req.width = GetInt(param, "width");
  req.height = GetInt(param, "height");
  req.lang = GetString(param, "lang");
  req.withCredentials = GetBool(param, "withCredentials");
  std::weak_ptr<SDKBase> weak = weak_from_this();
  auto handle = std::make_shared<int>(0);
  *handle = HostMiniGame::CreateUserInfoButton(req, [weak, handle](const engine::HostUserInfoTap& t) {
    // The button answers once: it goes before the answer does.
    HostMiniGame::DestroyButton(*handle);
    auto self = weak.lock();
    if (!self) return;
    Json o = Json::object();
    o["errCode"] = static_cast<int64_t>(t.errCode);
    o["signature"] = t.signature;
    o["encryptedData"] = t.encryptedData;
    o["iv"] = t.iv;
    o["cloudID"] = t.cloudID;
    o["userInfo"] = UserInfo(t.userInfo, true);
    o["userInfoRaw"] = t.userInfoRaw;
    self->CallLua("_GetUserInfoResult", o);
  });
  return std::nullopt;
}

std::optional<Json> SDKHostAppZelto::GetGameClubData(const Json& param, int32_t call_guid) {
  std::vector<engine::HostGameClubDataType> types;
  if (param.is_object() && param.contains("dataTypeList")) {
    const Json& list = param["dataTypeList"];
    if (!list.is_array()) throw std::runtime_error("parameter \"dataTypeList\" is not an array");
    for (const Json& e : list) {
      if (!e.is_object() || !e.contains("type") || !e.contains("subKey") || !e.contains("value")) {
        throw std::runtime_error("a \"dataTypeList\" element needs \"type\", \"subKey\" and \"value\"");
      }
      engine::HostGameClubDataType t;
      t.type = GetNumber(e, "type");
      t.subKey = GetString(e, "subKey");
      t.value = GetNumber(e, "value");
      types.push_back(t);
    }
  }
  std::weak_ptr<SDKBase> weak = weak_from_this();
  HostMiniGame::GetGameClubData(
      types,
      [weak, call_guid](const engine::HostGameClubData& d) {
        auto self = weak.lock();
        if (!self) return;
        Json o = Json::object();
        o["state"] = "success";
        o["signature"] = d.signature;
        o["encryptedData"] = d.encryptedData;
        o["iv"] = d.iv;
        o["cloudID"] = d.cloudID;
        o["errMsg"] = d.errMsg;
        self->CallSDKResponse(call_guid, o);
      },
      [weak, call_guid](const std::string& err) {
        auto self = weak.lock();
        if (!self) return;
        Json o = Json::object();
        o["state"] = "fail";
        o["errMsg"] = err;
        self->CallSDKResponse(call_guid, o);
      });
  return std::nullopt;
}

std::optional<Json> SDKHostAppZelto::CreateGameClubButton(const Json& param, int32_t call_guid) {
  const int number = ++game_club_btn_guid;  // counted even when the parameters turn out bad
  engine::HostGameClubButtonStyle style;
  style.type = "text";
  style.text = " ";
  style.left = RequiredInt(param, "left");
  style.top = RequiredInt(param, "top");
  style.width = RequiredInt(param, "width");
  style.height = RequiredInt(param, "height");
  style.backgroundColor = style.borderColor = style.textColor = "";
  style.borderWidth = 0;
  style.borderRadius = 0;
  style.textAlign = "center";
  style.fontSize = 16;
  style.lineHeight = 16;
  std::weak_ptr<SDKBase> weak = weak_from_this();
  const int handle = HostMiniGame::CreateGameClubButton(style, [weak, call_guid, number] {
    if (auto self = weak.lock()) {
      Json o = Json::object();
      o["guid"] = number;
      self->CallSDKResponse(call_guid, o);
    }
  });
  if (auto old = game_club_btn_dict.find(number); old != game_club_btn_dict.end()) HostMiniGame::DestroyButton(old->second);
  game_club_btn_dict[number] = handle;
  Json o = Json::object();
  o["guid"] = number;
  return o;
}

std::optional<Json> SDKHostAppZelto::DestroyGameClubButton(const Json& param) {
  const int number = GetInt(param, "guid");
  auto it = game_club_btn_dict.find(number);
  if (it != game_club_btn_dict.end()) {
    HostMiniGame::DestroyButton(it->second);
    game_club_btn_dict.erase(it);
  }
  return std::nullopt;
}

std::optional<Json> SDKHostAppZelto::ClearGameClubButton(const Json&) {
  for (const auto& [number, handle] : game_club_btn_dict) HostMiniGame::DestroyButton(handle);
  game_club_btn_dict.clear();
  return std::nullopt;
}

std::optional<Json> SDKHostAppZelto::StorageSetStringSync(const Json& param) {
  HostMiniGame::StorageSetStringSync(GetString(param, "key"), GetString(param, "value"));
  return std::nullopt;
}

std::optional<Json> SDKHostAppZelto::StorageGetStringSync(const Json& param) {
  const std::string key = GetString(param, "key");
  const std::string def = GetString(param, "default");
  Json o = Json::object();
  o["value"] = HostMiniGame::StorageGetStringSync(key).value_or(def);
  return o;
}

std::optional<Json> SDKHostAppZelto::GetClipboardData(const Json&) {
  std::weak_ptr<SDKBase> weak = weak_from_this();
  HostMiniGame::GetClipboardData(
      [weak](const std::string& data) {
        if (auto self = weak.lock()) {
          Json o = Json::object();
          o["data"] = data;
          self->CallLua("_GetClipboardDataResult", o);
        }
      },
      [weak](const std::string& err) {
        if (auto self = weak.lock()) self->CallLua("_GetClipboardDataResult", ErrMsg(err));
      });
  return std::nullopt;
}

std::optional<Json> SDKHostAppZelto::SetClipboardData(const Json& param) {
  std::weak_ptr<SDKBase> weak = weak_from_this();
  HostMiniGame::SetClipboardData(GetString(param, "str"), [weak](const std::string& msg) {
    if (auto self = weak.lock()) self->CallLua("_SetClipboardDataResult", ErrMsg(msg));
  });
  return std::nullopt;
}

std::optional<Json> SDKHostAppZelto::GetScreenBrightness(const Json&) {
  std::weak_ptr<SDKBase> weak = weak_from_this();
  HostMiniGame::GetScreenBrightness(
      [weak](double value) {
        if (auto self = weak.lock()) {
          Json o = Json::object();
          o["value"] = Num(value);
          self->CallLua("_GetScreenBrightnessResult", o);
        }
      },
      [weak](const std::string& err) {
        if (auto self = weak.lock()) self->CallLua("_GetScreenBrightnessResult", ErrMsg(err));
      });
  return std::nullopt;
}

std::optional<Json> SDKHostAppZelto::SetScreenBrightness(const Json& param) {
  const double value = GetNumber(param, "value");
  std::weak_ptr<SDKBase> weak = weak_from_this();
  HostMiniGame::SetScreenBrightness(value, [weak](const std::string& msg) {
    if (auto self = weak.lock()) self->CallLua("_SetScreenBrightnessResult", ErrMsg(msg));
  });
  return std::nullopt;
}

}  // namespace ZEKSDK
