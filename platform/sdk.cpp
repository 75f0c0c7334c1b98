#include "platform/sdk.h"

#include <memory>
#include <stdexcept>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/web/web_request.h"
#include "host/game_entry.h"
#include "host/game_entry_services.h"

nlohmann::ordered_json SDK::sdk_info;
std::string SDK::server_config;

namespace {

void SetNetworkError(bool error) {
  if (GameEntry* entry = GameEntry::Instance()) entry->isNetworkError(error);
}

}  // namespace

void SDK::ResetForTests() {
  sdk_info = nullptr;
  server_config.clear();
}

engine::Routine SDK::InitSDK() {
  if (!IsSdkInfoLoaded()) {
    engine::Debug::Log("SDK.InitSDK: reading sdk_info.json");
    const std::string path = engine::Application::streamingAssetsPath() + "/sdk_info.json";
    std::string text;
    if (path.find("://") != std::string::npos) {
      auto request = engine::WebRequest::Get(path);
      request->SetDownloadHandler(std::make_unique<engine::DownloadHandlerBuffer>());
      request->SendWebRequest();
      while (true) {
        engine::WebClient::Poll();
        if (request->isDone()) break;
        co_yield nullptr;
      }
      if (request->result() != engine::WebResult::Success) {
        throw std::runtime_error("InitSDK error: " + path + ": " + request->error());
      }
      auto* buffer = request->downloadHandlerAs<engine::DownloadHandlerBuffer>();
      if (buffer) text = buffer->text();
    } else {
      std::string error;
      if (!engine::WebRequest::ReadAll(path, &text, &error)) {
        throw std::runtime_error("InitSDK error: " + path + ": " + error);
      }
    }
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) throw std::runtime_error("InitSDK error: " + path + " is not a JSON object");
    sdk_info = std::move(parsed);
  }
  co_yield CoDownloadServerConfig();
}

engine::Routine SDK::CoDownloadServerConfig() {
  const auto it = sdk_info.find("server_config_url");
  if (it == sdk_info.end() || !it->is_string() || it->get<std::string>().empty()) co_return;
  const std::string url = it->get<std::string>();
  while (true) {
    auto request = engine::WebRequest::Get(url);
    request->SetDownloadHandler(std::make_unique<engine::DownloadHandlerBuffer>());
    request->SendWebRequest();
    while (true) {
      engine::WebClient::Poll();
      if (request->isDone()) break;
      co_yield nullptr;
    }
    if (request->result() == engine::WebResult::Success) {
      SetNetworkError(false);
      server_config = request->downloadHandlerAs<engine::DownloadHandlerBuffer>()->text();
      co_return;
    }
    SetNetworkError(true);
    engine::Debug::LogWarning("get server_config_url error: " + url + " " + request->error());
    co_yield engine::WaitForSecondsRealtime{kServerConfigRetrySeconds};
  }
}

void SDK::InstallEntryService() {
  GameEntryServices::Get().init_sdk = [](engine::GameObject& boot) -> std::shared_ptr<engine::Enumerator> {
    SDK* sdk = boot.GetComponent<SDK>();
    if (!sdk) throw std::runtime_error("GameEntry.StartGame: no SDK component on " + boot.name());
    return std::make_shared<engine::Routine>(sdk->InitSDK());
  };
}
