#include "platform/sdk/sdk_crash_report_zelto.h"

#include "engine/sdks/crash_report.h"

namespace ZEKSDK {

SDKCrashReportZelto::SDKCrashReportZelto() {
  AddOperation("Init", [this](const Json& p) { return Init(p); });
  AddOperation("SetUserId", [this](const Json& p) { return SetUserId(p); });
}

std::optional<Json> SDKCrashReportZelto::Init(const Json& param) {
  const std::string app_id = GetString(param, "AppId");
  engine::CrashReport::SetQuitAfterReport(false);
  engine::CrashReport::Init(app_id);
  engine::CrashReport::EnableExceptionHandler();
  return std::nullopt;
}

std::optional<Json> SDKCrashReportZelto::SetUserId(const Json& param) {
  engine::CrashReport::SetUserId(GetString(param, "UserId"));
  return std::nullopt;
}

}  // namespace ZEKSDK
