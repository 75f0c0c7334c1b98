/*
 * Turns an SDK description into running adapters and routes script calls to them by name. A
 * process-wide table maps full class names to factories. InitSDKBySDKInfo walks the description,
 * InitSDK makes and starts one adapter per in-process name, and CallSDK looks the name up in
 * sdk_map and passes the call on. Extra classes must be in the table before the description is
 * processed, because a name without a class is logged and gets no adapter.
 */
#include "platform/sdk/sdk_mgr.h"

#include <mutex>
#include <stdexcept>

#include "engine/core/debug.h"
#include "platform/sdk/sdk_common_zelto.h"
#include "platform/sdk/sdk_crash_report_zelto.h"
#include "platform/sdk/sdk_log_redactor.h"
#include "platform/sdk/sdk_native_interface.h"
#include "platform/sdk/sdk_test_zelto.h"

namespace ZEKSDK {

namespace {

// The built-ins are entered on the first access, whichever function makes it, and not again. A
// later RegisterAdapterClass can therefore replace one of them for good.
std::map<std::string, SDKMgr::Factory>& Classes() {
  static std::map<std::string, SDKMgr::Factory> classes;
  static std::once_flag builtins;
  std::call_once(builtins, [] {
    classes["ZEKSDK.SDKNativeInterface"] = [] { return std::make_shared<SDKNativeInterface>(); };
    classes["ZEKSDK.SDKCrashReportZelto"] = [] { return std::make_shared<SDKCrashReportZelto>(); };
    classes["ZEKSDK.SDKCommonZelto"] = [] { return std::make_shared<SDKCommonZelto>(); };
    classes["ZEKSDK.SDKTestZelto"] = [] { return std::make_shared<SDKTestZelto>(); };
  });
  return classes;
}

// The size test comes first because the unsigned subtraction would wrap for an s shorter than the
// suffix. "TestZelto" has 9 characters, so the compare starts at 4 and sees "Zelto".
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

SDKMgr::SDKMgr() : sdk_config(Json::object()) {}

bool SDKMgr::IsInProcessName(const std::string& sdk_name) {
  return sdk_name == "NativeInterface" || EndsWith(sdk_name, "Zelto");
}

void SDKMgr::RegisterAdapterClass(const std::string& class_name, Factory factory) {
  Classes()[class_name] = std::move(factory);
}

bool SDKMgr::HasAdapterClass(const std::string& class_name) { return Classes().count(class_name) != 0; }

void SDKMgr::InitSDKBySDKInfo(const Json& sdk_info) {
  if (!sdk_info.is_object() || !sdk_info.contains("sdk") || !sdk_info["sdk"].is_object()) {
    throw std::runtime_error("SDKMgr InitSDKBySDKInfo: the SDK description has no \"sdk\" object");
  }
  // Assigned after the check, so a rejected description leaves the previous sdk_config in place. A
  // second call replaces sdk_config but does not clear sdk_map: names already registered are
  // logged as duplicates and keep their first adapter.
  sdk_config = sdk_info["sdk"];
  for (auto it = sdk_config.begin(); it != sdk_config.end(); ++it) InitSDK(it.key(), it.value());
}

void SDKMgr::InitSDK(const std::string& sdk_name, const Json& config) {
  if (!IsInProcessName(sdk_name)) return;
  try {
    engine::Debug::Log("SDKMgr InitSDK: " + SDKLogRedactor::Cut(sdk_name) + " " + SDKLogRedactor::RedactedDump(config));
    // "TestZelto" gives "ZEKSDK.SDKTestZelto", the key form used in Classes().
    const std::string class_name = "ZEKSDK.SDK" + sdk_name;
    auto cls = Classes().find(class_name);
    if (cls == Classes().end()) throw std::runtime_error("no adapter class " + class_name);
    // Checked before the adapter initialises, so that a rejected duplicate leaves no trace.
    if (sdk_map.count(sdk_name)) throw std::runtime_error("an adapter named " + sdk_name + " already exists");
    std::shared_ptr<SDKBase> adapter = cls->second();
    if (!adapter) throw std::runtime_error("the class " + class_name + " made no adapter");
    adapter->InitSDK(sdk_name, config);
    // Registered last, so an adapter whose InitSDK throws is dropped and later calls to its name
    // answer "{}". Until this line, Find and CallSDK do not see the new adapter.
    sdk_map.emplace(sdk_name, std::move(adapter));
  } catch (const std::exception& e) {
    engine::Debug::LogError("SDKMgr InitSDK Error: " + SDKLogRedactor::Cut(sdk_name) + " " +
                            SDKLogRedactor::RedactFreeText(e.what()));
  }
}

std::string SDKMgr::CallSDK(const std::string& sdk_name, const std::string& func_name, const std::string& param_json,
                            int32_t call_guid) {
  try {
    engine::Debug::Log("SDKMgr CallSDK: " + SDKLogRedactor::Cut(sdk_name) + " " + SDKLogRedactor::Cut(func_name) + " " +
                       SDKLogRedactor::RedactText(param_json));
    auto it = sdk_map.find(sdk_name);
    // An unknown name is answered without an error line; an exception from the adapter is logged
    // below and reaches the final "{}".
    if (it == sdk_map.end()) return "{}";
    return it->second->CallSDK(func_name, param_json, call_guid);
  } catch (const std::exception& e) {
    engine::Debug::LogError("SDKMgr CallSDK Error: " + SDKLogRedactor::Cut(sdk_name) + " " +
                            SDKLogRedactor::Cut(func_name) + " " +
                            SDKLogRedactor::RedactText(param_json) + " " + SDKLogRedactor::RedactFreeText(e.what()));
  }
  return "{}";
}

// The pointer is borrowed: sdk_map keeps the ownership, so it must not be held past the removal of
// that entry.
SDKBase* SDKMgr::Find(const std::string& sdk_name) const {
  auto it = sdk_map.find(sdk_name);
  return it == sdk_map.end() ? nullptr : it->second.get();
}

}  // namespace ZEKSDK
