#pragma once
// ZEKSDK::SDKTestZelto ("TestZelto"): an adapter for trying the bridge from the scripts.
//   Test1(param)             logs the parameter; answers nothing.
//   Test2(param, call_guid)  logs the parameter, answers nothing at once, and after 1 s of scaled game
//                            time sends the call answer {"guid": call_guid, "response": param}.
// The wait runs as a routine on the GameEntry instance (or, when there is none, on the SDK bridge);
// an adapter gone by then sends nothing.
#include "platform/sdk/sdk_base.h"

namespace ZEKSDK {

class SDKTestZelto : public SDKBase {
 public:
  static constexpr float kTest2DelaySeconds = 1.0f;

  SDKTestZelto();

  std::optional<Json> Test1(const Json& param);
  std::optional<Json> Test2(const Json& param, int32_t call_guid);
};

}  // namespace ZEKSDK
