#pragma once
// ZEKSDK::SDKMgr: the registry of in-process SDK adapters, created by SDK::InitSDK from the SDK
// description, and the forwarder of the scripts' SDK.CallZeltoSDK calls to them.
//
//   auto mgr = std::make_shared<SDKMgr>();
//   mgr->InitSDKBySDKInfo(sdk_info);      // one adapter per in-process member of "sdk"
//   std::string answer = mgr->CallSDK("NativeInterface", "OpenCamera", "{}", 7);
//
// A member of "sdk" is in-process when its name is "NativeInterface" or ends in "Zelto"; its adapter
// class is "ZEKSDK.SDK" + the name, looked up in the table of adapter classes (the four small adapters
// are built in; other folders add theirs with RegisterAdapterClass before InitSDK runs). Other names
// belong to the Android side and are skipped without a word.
//
// Failures: a description without an "sdk" object throws from InitSDKBySDKInfo; everything else is
// caught and logged ("SDKMgr InitSDK Error: ...", "SDKMgr CallSDK Error: ...") and one bad adapter
// never stops the others. Log lines mask sensitive values (SDKLogRedactor). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/sdk/sdk_base.h"

namespace ZEKSDK {

class SDKMgr {
 public:
  using Factory = std::function<std::shared_ptr<SDKBase>()>;

  SDKMgr();

  // Adapter name -> adapter.
  std::map<std::string, std::shared_ptr<SDKBase>> sdk_map;
  // The description's "sdk" object.
  Json sdk_config;

  // Keeps "sdk" and calls InitSDK for each member in file order. Throws std::runtime_error when the
  // description has no "sdk" object.
  void InitSDKBySDKInfo(const Json& sdk_info);
  // Creates and registers one adapter (nothing for an Android-side name). Never throws.
  void InitSDK(const std::string& sdk_name, const Json& config);
  // The adapter's answer, "{}" for an unknown name or any failure. Never throws.
  std::string CallSDK(const std::string& sdk_name, const std::string& func_name, const std::string& param_json,
                      int32_t call_guid);

  // The adapter of that name, or null.
  SDKBase* Find(const std::string& sdk_name) const;

  static bool IsInProcessName(const std::string& sdk_name);
  // Adds (or replaces) an adapter class by its full name, "ZEKSDK.SDK<name>".
  static void RegisterAdapterClass(const std::string& class_name, Factory factory);
  static bool HasAdapterClass(const std::string& class_name);
};

}  // namespace ZEKSDK
