#include "platform/sdk.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "engine/android/android_java.h"
#include "engine/android/android_permission.h"
#include "engine/android/microphone.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/number_format.h"
#include "engine/core/system_info.h"
#include "engine/web/all_pass_certificate_handler.h"
#include "engine/web/web_request.h"
#include "host/game_entry.h"
#include "host/game_entry_services.h"
#include "host/game_event_mgr.h"
#include "host/native_app_utils.h"
#include "platform/sdk/sdk_json.h"
#include "platform/sdk/sdk_log_redactor.h"
#include "platform/upload/kup.h"

using Json = nlohmann::ordered_json;

std::shared_ptr<ZEKSDK::SDKMgr> SDK::sdk_mgr;
std::string SDK::sdk_config_string;
Json SDK::sdk_info;
std::string SDK::server_config_string;
Json SDK::server_config;
NativeCallbackQueue SDK::native_callback_queue;
engine::Ref<SDK> SDK::instance_;

namespace {

bool g_network_error = false;

// Drives the loading screen's notice; the change is logged once, so that a run's log shows how long the
// start-up waited for the configuration server.
void SetNetworkError(bool error) {
  if (error != g_network_error) {
    engine::Debug::Log(error ? "SDK: server configuration unreachable, no-network notice shown"
                             : "SDK: server configuration received, no-network notice hidden");
    g_network_error = error;
  }
  if (GameEntry* entry = GameEntry::Instance()) entry->isNetworkError(error);
}

std::string Redact(const std::string& text) { return SDKLogRedactor::RedactText(text); }
// An outside value a log line prints as it is (names, addresses, error texts): cut to its bound.
std::string Shown(const std::string& text) { return SDKLogRedactor::Cut(text); }

// A description value read as text, "" when absent.
std::string DescriptionText(const char* key) {
  if (!SDK::sdk_info.is_object()) return {};
  auto it = SDK::sdk_info.find(key);
  if (it == SDK::sdk_info.end() || it->is_null()) return {};
  if (!it->is_string()) throw std::runtime_error(std::string("SDK: \"") + key + "\" of the SDK description is not a text");
  return it->get<std::string>();
}

engine::AndroidJavaObjectPtr CurrentActivity(const char* operation) {
  auto activity = engine::AndroidJavaClass(engine::AndroidJavaSide::kPlayerClass)
                      .GetStatic<engine::AndroidJavaObjectPtr>("currentActivity");
  if (!activity) throw std::runtime_error(std::string("SDK.") + operation + ": there is no current activity");
  return activity;
}

// Runs `task` on the object's UI thread through its "runOnUiThread".
void RunOnUiThread(const engine::AndroidJavaObjectPtr& target, std::function<void()> task) {
  target->Call("runOnUiThread", engine::AndroidJavaRunnable(std::move(task)));
}

// Waits for a sent request, polling the HTTP client once a frame.
engine::Routine AwaitRequest(engine::WebRequest* request) {
  while (true) {
    engine::WebClient::Poll();
    if (request->isDone()) co_return;
    co_yield nullptr;
  }
}

engine::Routine DelayRoutine(std::function<void()> cb, float seconds) {
  co_yield engine::WaitForSeconds{seconds};
  if (cb) cb();
}

}  // namespace

// --- instance and state ---

SDK* SDK::Instance() {
  if (SDK* sdk = instance_.Get()) return sdk;
  engine::GameObject* go = engine::GameObject::Create("SDK");
  engine::GameObject::DontDestroyOnLoad(go);
  SDK* sdk = go->AddComponent<SDK>();
  instance_ = sdk;
  return sdk;
}

void SDK::ResetForTests() {
  sdk_mgr.reset();
  sdk_config_string.clear();
  sdk_info = nullptr;
  server_config_string.clear();
  server_config = nullptr;
  native_callback_queue.Clear();
  instance_.Reset();
  g_network_error = false;
}

void SDK::Awake() {
  if (!instance_) instance_ = this;
}

void SDK::Start() {
  engine::Debug::Log("SDK Start: " + gameObject()->name());
  instance_ = this;
}

void SDK::Update() {
  NativeCallback entry;
  while (native_callback_queue.TryDequeue(entry)) {
    try {
      if (entry.cb) entry.cb(entry.json_str);
    } catch (const std::exception& e) {
      engine::Debug::LogException(e);
    }
  }
}

engine::Behaviour* SDK::RoutineHost() {
  if (GameEntry* entry = GameEntry::Instance(); entry && !entry->IsDestroyed()) return entry;
  return Instance();
}

// --- start-up ---

engine::Routine SDK::InitSDK() {
  if (!sdk_mgr) {
    engine::Debug::Log("SDK InitSDK start");
    const std::string path = engine::Application::streamingAssetsPath() + kSdkInfoFile;
    std::string text;
    if (path.find("://") != std::string::npos) {
      auto request = engine::WebRequest::Get(path);
      request->SetCertificateHandler(std::make_shared<engine::AllPassCertificateHandler>());
      request->SetDownloadHandler(std::make_unique<engine::DownloadHandlerBuffer>());
      request->SendWebRequest();
      co_yield AwaitRequest(request.get());
      if (request->result() != engine::WebResult::Success) {
        throw std::runtime_error("InitSDK error: " + request->error() + " " + std::to_string(request->responseCode()) +
                                 " " + path);
      }
      text = request->downloadHandlerAs<engine::DownloadHandlerBuffer>()->text();
    } else {
      text = NativeAppUtils::ReadFile(path);
      // A missing file reads as empty text: say which of the two it was, and where it was looked for.
      std::error_code ec;
      if (text.empty() && !std::filesystem::exists(path, ec))
        throw std::runtime_error("InitSDK error: the SDK description " + path +
                                 " is missing (looked for sdk_info.json in the game folder " +
                                 engine::Application::streamingAssetsPath() + ")");
    }
    sdk_config_string = text;
    std::string error;
    Json parsed = SDKJson::Parse(text, &error);
    if (parsed.is_discarded()) {
      throw std::runtime_error("InitSDK error: the SDK description " + path + " is empty or not JSON (" + error + ")");
    }
    sdk_info = std::move(parsed);
    sdk_mgr = std::make_shared<ZEKSDK::SDKMgr>();
    sdk_mgr->InitSDKBySDKInfo(sdk_info);
  }
  co_yield DownloadServerConfig(nullptr);
}

std::string SDK::FormEscape(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

namespace {

std::string BuildAddress(const std::string& escaped_device, const std::string& stamp) {
  return DescriptionText("server_config_url") + escaped_device + "&config_name=" + DescriptionText("config_name") +
         "&t=" + stamp;
}

}  // namespace

std::string SDK::ServerConfigAddress() {
  return BuildAddress(FormEscape(engine::SystemInfo::deviceUniqueIdentifier()),
                      engine::FormatNumber(NativeAppUtils::GetTimeStamp()));
}

engine::Routine SDK::DownloadServerConfig(std::function<void()> cb) {
  // Without a server address no try can ever succeed, and it is no network fault: say so once and go on
  // instead of showing the no-network notice for ever.
  if (DescriptionText("server_config_url").empty()) {
    engine::Debug::LogWarning("SDK DownloadServerConfig: the SDK description has no server_config_url; "
                              "no server configuration is downloaded");
    if (cb) cb();
    co_return;
  }
  // Built once: every retry asks for the same address, time stamp included.
  const std::string stamp = engine::FormatNumber(NativeAppUtils::GetTimeStamp());
  const std::string address = BuildAddress(FormEscape(engine::SystemInfo::deviceUniqueIdentifier()), stamp);
  // The device identifier is personal data: log lines show the address with the mark in its place.
  const std::string shown_address = BuildAddress(SDKLogRedactor::kRedactionMark, stamp);
  while (true) {
    auto request = engine::WebRequest::Get(address);
    request->SetCertificateHandler(std::make_shared<engine::AllPassCertificateHandler>());
    request->SetDownloadHandler(std::make_unique<engine::DownloadHandlerBuffer>(server_config_max_bytes));
    request->timeout = std::max(1, server_config_timeout_seconds);
    request->SendWebRequest();
    co_yield AwaitRequest(request.get());
    std::string failure;
    std::string body;
    Json parsed;
    if (request->result() == engine::WebResult::DataProcessingError) {
      failure = "the reply from " + engine::WebRequest::HostOf(address) + " is larger than " +
                std::to_string(server_config_max_bytes) + " bytes";
    } else if (request->result() != engine::WebResult::Success) {
      failure = request->error();
    } else {
      body = request->downloadHandlerAs<engine::DownloadHandlerBuffer>()->text();
      std::string error;
      parsed = SDKJson::Parse(body, &error);
      // A server that answers 200 with an error page is as unreachable as one that does not answer.
      if (parsed.is_discarded()) failure = "the server configuration is not JSON (" + error + ")";
    }
    if (failure.empty()) {
      SetNetworkError(false);
      server_config_string = std::move(body);
      server_config = std::move(parsed);
      if (cb) cb();
      co_return;
    }
    SetNetworkError(true);
    engine::Debug::LogWarning("get server_config_url error: " + Shown(failure) + " " +
                              std::to_string(request->responseCode()) + " " + Shown(shown_address));
    request.reset();
    co_yield engine::WaitForSecondsRealtime{kServerConfigRetrySeconds};
  }
}

void SDK::RefreshServerConfig(std::function<void()> cb) { StartCoroutine(DownloadServerConfig(std::move(cb))); }

void SDK::DelayCall(std::function<void()> cb, float secounds) { StartCoroutine(DelayRoutine(std::move(cb), secounds)); }

void SDK::InstallEntryService() {
  GameEntryServices::Get().init_sdk = [](engine::GameObject& boot) -> std::shared_ptr<engine::Enumerator> {
    SDK* sdk = boot.GetComponent<SDK>();
    if (!sdk) throw std::runtime_error("GameEntry.StartGame: no SDK component on " + boot.name());
    return std::make_shared<engine::Routine>(sdk->InitSDK());
  };
}

// --- to the scripts ---

void SDK::CallLua(const std::string& json_str) {
  engine::Debug::Log("CallLua:" + Redact(json_str));
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_SDK, {}, {std::string("CallLua"), json_str});
}

void SDK::InitKUP(const std::string& upload_url) {
  MIROKUP::KUP::Init(upload_url);
  MIROKUP::KUP::SetInseconds(10);
  MIROKUP::KUP::SetLoggingEnabled(true);
}

void SDK::UploadFile(const std::string& file_path, const std::string& bucket, const std::string& key,
                     const std::string& file_name) {
  std::string bytes;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file_path, ec) || !engine::WebRequest::ReadAll(file_path, &bytes)) {
    UploadResult("", file_name, "UploadFile: not found file " + file_path);
    return;
  }
  UploadFileData(bytes, bucket, key, file_name);
}

void SDK::UploadFileData(const std::string& file_data, const std::string& bucket, const std::string& key,
                         const std::string& file_name) {
  engine::Ref<SDK> self(this);
  MIROKUP::KUP::UploadFile(file_data, bucket, key, file_name, [self, file_name](const MIROKUP::KUPResult& r) {
    // The bridge may be gone by the time the answer comes; the event queue is not.
    SDK* sdk = self.Get();
    if (!sdk) sdk = SDK::Instance();
    sdk->UploadResult(r.FileURL, file_name, r.Error.value_or(""));
  });
}

void SDK::UploadResult(const std::string& file_url, const std::string& file_name, const std::string& error) {
  nlohmann::ordered_json param = nlohmann::ordered_json::object();
  if (!file_url.empty()) param["file_url"] = file_url;
  if (!error.empty()) param["error"] = error;
  if (!file_name.empty()) param["file_name"] = file_name;
  nlohmann::ordered_json message = nlohmann::ordered_json::object();
  message["sdk_name"] = "NativeInterface";
  message["func_name"] = "UploadResult";
  message["param"] = param;
  GameEventMgr::GetInstance()->GenerateEvent(
      GameEventMgr::ET_SDK, {},
      {std::string("CallLua"), message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)});
}

void SDK::CatchError(const std::string& json_str) {
  engine::Debug::Log("CatchError:" + Redact(json_str));
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_SDK, {}, {std::string("CatchError"), json_str});
}

// --- device ---

int SDK::GetDeviceLength() { return static_cast<int>(engine::Microphone::devices().size()); }

bool SDK::CheckMicrophonePermission() {
  return engine::AndroidPermission::HasUserAuthorizedPermission(engine::AndroidPermission::kMicrophone);
}

void SDK::RequestMicrophonePermission(std::function<void()> cb) {
  engine::AndroidPermission::RequestUserPermission(engine::AndroidPermission::kMicrophone);
  DelayCall(std::move(cb), kPermissionWaitSeconds);
}

bool SDK::CheckCameraPermission() {
  return engine::AndroidPermission::HasUserAuthorizedPermission(engine::AndroidPermission::kCamera);
}

void SDK::RequestCameraPermission(std::function<void()> cb) {
  engine::AndroidPermission::RequestUserPermission(engine::AndroidPermission::kCamera);
  DelayCall(std::move(cb), kPermissionWaitSeconds);
}

// --- Java calls ---

void SDK::CallMainActicity(const std::string& func_name, const std::string& str) {
  engine::Debug::Log("CallMainActicity " + Shown(func_name) + ":" + Redact(str));
  auto activity = CurrentActivity("CallMainActicity");
  RunOnUiThread(activity, [activity, func_name, str] { activity->Call(func_name, str); });
}

void SDK::CallMainActicity(const std::string& func_name) {
  engine::Debug::Log("CallMainActicity " + Shown(func_name));
  auto activity = CurrentActivity("CallMainActicity");
  RunOnUiThread(activity, [activity, func_name] { activity->Call(func_name); });
}

std::string SDK::CallMainActicityWithReturn(const std::string& func_name, const std::string& str) {
  engine::Debug::Log("CallMainActicityWithReturn " + Shown(func_name) + ":" + Redact(str));
  std::string result = CurrentActivity("CallMainActicityWithReturn")->Call<std::string>(func_name, str);
  engine::Debug::Log("CallMainActicityWithReturn result:" + Redact(result));
  return result;
}

void SDK::CallJavaStaticFunc(const std::string& class_name, const std::string& func_name,
                             const std::string& json_param) {
  engine::Debug::Log("CallJavaStaticFunc " + Shown(class_name) + " " + Shown(func_name) + ":" + Redact(json_param));
  engine::AndroidJavaClass(class_name).CallStatic(func_name, json_param);
}

void SDK::CallJavaFunc(const std::string& class_name, const std::string& obj_name, const std::string& func_name,
                       const std::string& json_param) {
  engine::Debug::Log("CallJavaFunc " + Shown(class_name) + " " + Shown(obj_name) + " " + Shown(func_name) + ":" +
                     Redact(json_param));
  auto target = engine::AndroidJavaClass(class_name).GetStatic<engine::AndroidJavaObjectPtr>(obj_name);
  if (!target) throw std::runtime_error("SDK.CallJavaFunc: " + class_name + "." + obj_name + " is null");
  RunOnUiThread(target, [target, func_name, json_param] { target->Call(func_name, json_param); });
}

std::string SDK::CallSDK(const std::string& sdk_name, const std::string& func_name, const std::string& param_json,
                         SDKCallback, int32_t call_guid) {
  return CurrentActivity("CallSDK")->Call<std::string>("CallSDKAndroid", sdk_name, func_name, param_json, call_guid);
}

std::string SDK::CallSDKInUIThread(const std::string& sdk_name, const std::string& func_name,
                                   const std::string& param_json, SDKCallback, int32_t call_guid) {
  auto activity = CurrentActivity("CallSDKInUIThread");
  RunOnUiThread(activity, [activity, sdk_name, func_name, param_json, call_guid] {
    activity->Call<std::string>("CallSDKAndroid", sdk_name, func_name, param_json, call_guid);
  });
  return "{}";
}

std::string SDK::CallZeltoSDK(const std::string& sdk_name, const std::string& func_name,
                              const std::string& param_json, SDKCallback, int32_t call_guid) {
  if (!sdk_mgr) throw std::runtime_error("SDK.CallZeltoSDK: the SDK description is not loaded (InitSDK has not run)");
  return sdk_mgr->CallSDK(sdk_name, func_name, param_json, call_guid);
}
