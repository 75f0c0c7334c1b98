#pragma once
// SDK: the framework's bridge to the platform. A component on the persistent boot object, next to
// GameEntry; all its state is static and lives for the whole run.
//
//   boot->AddComponent<SDK>();
//   SDK::InstallEntryService();          // GameEntry's start-up then awaits InitSDK of this component
//   std::string lang = SDK::sdk_info.value("language", "chs");
//
// What it does:
//   - InitSDK (a step-wise routine): on the first run reads "<streaming assets>/sdk_info.json" (through
//     the engine's HTTP client when the path holds "://"), keeps its text and parsed form, creates the
//     in-process adapters (ZEKSDK::SDKMgr) and then awaits DownloadServerConfig; a later run only
//     awaits the download. Fails (throws, ending the routine) with "InitSDK error: ..." when the request
//     fails, and with an error for an empty, malformed or "sdk"-less description; when only the
//     adapters' creation failed, sdk_mgr is kept and a later run goes straight to the download.
//   - DownloadServerConfig: GET of server_config_url + the device id (form-escaped) + "&config_name=" +
//     config_name + "&t=" + the time stamp, the address built once; every failure (network, HTTP, or a
//     body that is not JSON) shows GameEntry's no-network notice, logs the warning
//     "get server_config_url error: <error> <code> <address>" and tries again after 1 s of real time,
//     without limit; the first success hides the notice, stores the configuration and calls `cb`.
//     A try that has no answer within server_config_timeout_seconds fails ("no answer from <host>
//     within N s"), and one whose reply passes server_config_max_bytes is refused ("the reply from
//     <host> is larger than N bytes"): both are failures like the others.
//     A description without "server_config_url" (or with an empty one) downloads nothing: a warning,
//     then `cb`, and the configuration stays as it was (retrying an address that is no address would
//     never end and would blame the network).
//   - CallLua / CatchError: log and raise event 750 (ET_SDK, no tag, [kind, text]) for the scripts.
//   - The Java calls of the Android activity and of other Java classes (engine/android), and the
//     microphone and camera permissions.
//   - Each frame (Update) it drains native_callback_queue: the answers that AndroidCallback proxies
//     queued from other threads run on the main thread, in order.
//
// Sensitive values (keys, secrets, tokens, signatures, passwords, encrypted data and its iv, cloud ids)
// are masked in every log line that carries parameters, answers or configurations (SDKLogRedactor);
// the scripts receive the full texts through event 750.
//
// Threads: main thread only, except native_callback_queue (any thread) and the tasks given to the
// Android UI thread, which touch only the Java objects and the strings they captured.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "platform/sdk/android_callback.h"
#include "platform/sdk/sdk_mgr.h"

class SDK : public engine::Behaviour {
 public:
  static constexpr float kServerConfigRetrySeconds = 1.0f;
  static constexpr float kPermissionWaitSeconds = 0.5f;
  static constexpr const char* kSdkInfoFile = "/sdk_info.json";
  // The server configuration download: each try's time limit in seconds (connection to last byte; a
  // small JSON text comes well within it over a mobile network), and the longest reply accepted.
  static inline int server_config_timeout_seconds = 15;
  static inline std::size_t server_config_max_bytes = 4u << 20;

  // The bridge component. When there is none (or it was destroyed) this creates an object "SDK" that
  // survives scene loads, with a bridge on it. A bridge also registers itself when it wakes (if there
  // is none) and on its first frame (always).
  static SDK* Instance();

  // --- static state ---
  // The adapter registry; null until InitSDK has read the description.
  static std::shared_ptr<ZEKSDK::SDKMgr> sdk_mgr;
  // The SDK description: raw text and parsed form (null until read).
  static std::string sdk_config_string;
  static nlohmann::ordered_json sdk_info;
  // The last server configuration downloaded: raw text and parsed form (null until downloaded).
  static std::string server_config_string;
  static nlohmann::ordered_json server_config;
  // Answers handed in from other threads; drained on the main thread each frame.
  static NativeCallbackQueue native_callback_queue;

  static bool IsSdkInfoLoaded() { return sdk_mgr != nullptr; }
  // Forgets everything above (tests; the run keeps it otherwise).
  static void ResetForTests();

  // --- instance operations ---
  engine::Routine InitSDK();
  engine::Routine DownloadServerConfig(std::function<void()> cb);
  // Starts DownloadServerConfig(cb) on this object; several may run at once.
  void RefreshServerConfig(std::function<void()> cb);
  // Calls cb after `secounds` of scaled game time (a routine on this object).
  void DelayCall(std::function<void()> cb, float secounds);
  void CallLua(const std::string& json_str);
  void CatchError(const std::string& json_str);

  // --- uploads (MIROKUP) ---
  // KUP.Init(upload_url), then a credential lifetime of 10 s and the upload client's logging on.
  void InitKUP(const std::string& upload_url);
  // The whole file, uploaded as below; a missing file is reported at once ("UploadFile: not found
  // file <path>") and nothing is sent.
  void UploadFile(const std::string& file_path, const std::string& bucket, const std::string& key,
                  const std::string& file_name);
  // KUP.UploadFile; its result is reported with the result's FileURL, file_name and Error. Bad
  // arguments throw std::invalid_argument from the upload client before anything is sent.
  void UploadFileData(const std::string& file_data, const std::string& bucket, const std::string& key,
                      const std::string& file_name);
  // Event 750 ["CallLua", {"sdk_name": "NativeInterface", "func_name": "UploadResult", "param":
  // {"file_url", "error", "file_name"}}], each member only when neither null nor empty; no log line.
  void UploadResult(const std::string& file_url, const std::string& file_name, const std::string& error);
  int GetDeviceLength();
  bool CheckMicrophonePermission();
  // Asks for the permission, then calls cb after 0.5 s whatever the user chose.
  void RequestMicrophonePermission(std::function<void()> cb);
  bool CheckCameraPermission();
  void RequestCameraPermission(std::function<void()> cb);

  // --- static operations: Java calls ---
  // On the Android UI thread; they return before the call has run and drop its result.
  static void CallMainActicity(const std::string& func_name, const std::string& str);
  static void CallMainActicity(const std::string& func_name);
  static void CallJavaFunc(const std::string& class_name, const std::string& obj_name, const std::string& func_name,
                           const std::string& json_param);
  // On the calling thread; a Java failure reaches the caller (engine::JavaException).
  static std::string CallMainActicityWithReturn(const std::string& func_name, const std::string& str);
  static void CallJavaStaticFunc(const std::string& class_name, const std::string& func_name,
                                 const std::string& json_param);

  // The three SDK call forms. `cb` is accepted and never called: later answers come as event 750.
  using SDKCallback = std::function<void(const std::string&)>;
  // The activity's "CallSDKAndroid"(sdk_name, func_name, param_json, call_guid) answer, unchanged.
  static std::string CallSDK(const std::string& sdk_name, const std::string& func_name, const std::string& param_json,
                             SDKCallback cb, int32_t call_guid);
  // The same call as a UI-thread task; returns "{}" at once.
  static std::string CallSDKInUIThread(const std::string& sdk_name, const std::string& func_name,
                                       const std::string& param_json, SDKCallback cb, int32_t call_guid);
  // The in-process adapter's answer ("{}" for an unknown adapter or a failure). Throws
  // std::runtime_error before InitSDK has created sdk_mgr.
  static std::string CallZeltoSDK(const std::string& sdk_name, const std::string& func_name,
                                  const std::string& param_json, SDKCallback cb, int32_t call_guid);

  // The address DownloadServerConfig requests, built from sdk_info, the device id and the time now.
  static std::string ServerConfigAddress();
  // Form encoding: letters, digits and "-_.*" stay, a space becomes "+", other bytes "%XX".
  static std::string FormEscape(const std::string& text);

  // The behaviour on which adapters run their routines: the GameEntry instance, else the bridge.
  static engine::Behaviour* RoutineHost();

  // Makes GameEntry's start-up await InitSDK of the SDK component on the boot object.
  static void InstallEntryService();

  // --- engine callbacks ---
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  static engine::Ref<SDK> instance_;
};
