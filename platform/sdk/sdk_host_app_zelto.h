#pragma once
// ZEKSDK::SDKHostAppZelto ("HostAppZelto"): the host messaging app's mini-game services, in process,
// over its SDK (engine/sdks/host_mini_game.h). Created by SDKMgr for the description entry
// "HostAppZelto"; the class is registered by the platform folder's registration entry.
//
// Operations (SDK.CallZeltoSDK("HostAppZelto", name, param, cb, call_guid)):
//   GetSystemInfoSync, GetLaunchOptionsSync          answer at once (JSON shapes below)
//   GetSetting, GetUserInfo{lang}, GetClipboardData, GetScreenBrightness
//                                                    later "_<Name>Result": the answer, or {"errMsg"}
//   SetClipboardData{str}, SetScreenBrightness{value}
//                                                    later "_<Name>Result": {"errMsg"} when done
//   CreateUserInfoButton{x, y, width, height, lang, withCredentials}
//                                                    on the first tap "_GetUserInfoResult" (tap shape);
//                                                    the button is destroyed first, so it answers once
//   GetGameClubData{dataTypeList}                    later "SDKResponse" (call_guid): {"state": ...}
//   CreateGameClubButton{left, top, width, height}   {"guid": n}; each tap "SDKResponse" {"guid": n}
//   DestroyGameClubButton{guid}, ClearGameClubButton  button numbers are never reused
//   StorageSetStringSync{key, value}, StorageGetStringSync{key, default} -> {"value"}
// Unprompted: "_OnMemoryWarning" {"result": level} once the SDK has initialised.
//
// Shapes list their keys in a fixed order (system information: 33 keys, "safeArea" after "platform").
// A missing required parameter or one of the wrong kind fails the call ("{}" and a logged error) before
// any host call. Answers and parameters in log lines are masked (SDKLogRedactor: signatures, encrypted
// data, iv, cloud ids, raw and decoded user information); event 750 carries them whole. Main thread.
#include <map>

#include "platform/sdk/sdk_base.h"

namespace ZEKSDK {

class SDKHostAppZelto : public SDKBase {
 public:
  SDKHostAppZelto();

  // Button number -> the host's button handle.
  std::map<int, int> game_club_btn_dict;
  int game_club_btn_guid = 0;

  void InitSDK(const std::string& sdk_name, const Json& json_data) override;

  std::optional<Json> GetSystemInfoSync(const Json& param);
  std::optional<Json> GetLaunchOptionsSync(const Json& param);
  std::optional<Json> GetSetting(const Json& param);
  std::optional<Json> GetUserInfo(const Json& param);
  std::optional<Json> CreateUserInfoButton(const Json& param);
  std::optional<Json> GetGameClubData(const Json& param, int32_t call_guid);
  std::optional<Json> CreateGameClubButton(const Json& param, int32_t call_guid);
  std::optional<Json> DestroyGameClubButton(const Json& param);
  std::optional<Json> ClearGameClubButton(const Json& param);
  std::optional<Json> StorageSetStringSync(const Json& param);
  std::optional<Json> StorageGetStringSync(const Json& param);
  std::optional<Json> GetClipboardData(const Json& param);
  std::optional<Json> SetClipboardData(const Json& param);
  std::optional<Json> GetScreenBrightness(const Json& param);
  std::optional<Json> SetScreenBrightness(const Json& param);

  static void RegisterAdapter();
};

}  // namespace ZEKSDK
