#pragma once
// ZEKSDK::SDKCrashReportZelto ("CrashReportZelto"): the crash-report SDK (engine/sdks/crash_report.h).
//   Init {"AppId": text}     quitting after a report off, initialise with the app id, report unhandled
//                            errors from now on; answers nothing.
//   SetUserId {"UserId": text}  the user id attached to later reports; answers nothing.
// Absent keys read as ""; a present value that is not a text fails the call.
#include "platform/sdk/sdk_base.h"

namespace ZEKSDK {

class SDKCrashReportZelto : public SDKBase {
 public:
  SDKCrashReportZelto();

  std::optional<Json> Init(const Json& param);
  std::optional<Json> SetUserId(const Json& param);
};

}  // namespace ZEKSDK
