#pragma once
// SDK: the platform bridge component on the boot object, next to GameEntry. LEAST FORM: it reads the SDK
// description and downloads the server configuration, nothing more; the full bridge (SDK manager,
// adapters, the Android side, events 750) replaces this file.
//
//   boot->AddComponent<SDK>();
//   SDK::InstallEntryService();          // GameEntry's start-up then awaits InitSDK of this component
//   std::string lang = SDK::sdk_info.value("language", "chs");
//
// InitSDK (a step-wise routine):
//   1. When the description is not loaded yet: logs "SDK.InitSDK: reading sdk_info.json", reads
//      "<streaming assets>/sdk_info.json" (through a web request when the path contains "://") and parses
//      it as a JSON object into sdk_info. A failed read, or text that is not a JSON object, ends the
//      routine with an exception whose message starts "InitSDK error: " (the start-up stops there).
//   2. Awaits the server configuration: when sdk_info has a non-empty text under "server_config_url" it is
//      fetched; a failed attempt sets GameEntry's isNetworkError to true, logs the warning
//      "get server_config_url error: <url> <reason>" and retries after 1 s of real time, without limit;
//      the successful one sets isNetworkError to false and stores the body in server_config. Without a
//      URL there is nothing to download (least form) and the routine ends at once.
// Main thread only.
#include <nlohmann/json.hpp>

#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/routine.h"

class SDK : public engine::Behaviour {
 public:
  static constexpr float kServerConfigRetrySeconds = 1.0f;

  // The parsed SDK description; null until InitSDK read it. Kept for the whole run (restarts only await
  // the download again).
  static nlohmann::ordered_json sdk_info;
  // The downloaded server configuration; empty until stored.
  static std::string server_config;
  static bool IsSdkInfoLoaded() { return sdk_info.is_object(); }
  // Forgets the description and the configuration (tests).
  static void ResetForTests();

  engine::Routine InitSDK();

  // Makes GameEntry's start-up await InitSDK of the SDK component on the boot object.
  static void InstallEntryService();

 private:
  static engine::Routine CoDownloadServerConfig();
};
