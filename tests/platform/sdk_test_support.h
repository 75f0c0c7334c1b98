// Shared fixture of the SDK tests: a fresh frame loop, the bridge's and the stand-ins' state reset, the
// event queue emptied, and every log line kept for inspection.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/android/android_java.h"
#include "engine/android/android_permission.h"
#include "engine/android/microphone.h"
#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/sdks/crash_report.h"
#include "engine/web/web_request.h"
#include "host/game_event_mgr.h"
#include "platform/sdk.h"

class SdkFixture : public ::testing::Test {
 protected:
  struct Line {
    std::string text;
    engine::LogType type;
  };

  void SetUp() override {
    loop_ = std::make_unique<engine::FrameLoop>();
    ResetState();
    log_token_ = engine::Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, engine::LogType type) { lines_.push_back({text, type}); });
  }

  void TearDown() override {
    engine::AndroidJavaSide::WaitForUiThread();
    engine::Application::logMessageReceived().Remove(log_token_);
    loop_.reset();
    ResetState();
  }

  static void ResetState() {
    SDK::ResetForTests();
    engine::AndroidJavaSide::Reset();
    engine::AndroidPermission::Reset();
    engine::CrashReport::Reset();
    engine::Microphone::SetDevices({});
    GameEventMgr::GetInstance()->GetAllEvents();
  }

  // The bridge on an object of its own, awake.
  SDK* MakeBridge(const std::string& name = "Boot") {
    engine::GameObject* go = engine::GameObject::Create(name);
    return go->AddComponent<SDK>();
  }

  // Creates sdk_mgr and its adapters from an "sdk" object, as InitSDK does after reading the file.
  void InitAdapters(const nlohmann::ordered_json& sdk) {
    SDK::sdk_info = nlohmann::ordered_json::object();
    SDK::sdk_info["sdk"] = sdk;
    SDK::sdk_mgr = std::make_shared<ZEKSDK::SDKMgr>();
    SDK::sdk_mgr->InitSDKBySDKInfo(SDK::sdk_info);
  }

  // Event 750s taken from the queue as (kind, text); other events fail the test.
  std::vector<std::pair<std::string, std::string>> TakeSdkEvents() {
    std::vector<std::pair<std::string, std::string>> out;
    for (GameEvent& e : GameEventMgr::GetInstance()->GetAllEvents()) {
      EXPECT_EQ(e.event_type_, GameEventMgr::ET_SDK);
      EXPECT_FALSE(e.HasTag());
      EXPECT_EQ(e.params_.size(), 2u);
      if (e.params_.size() != 2) continue;
      out.emplace_back(std::get<std::string>(e.params_[0]), std::get<std::string>(e.params_[1]));
    }
    return out;
  }

  std::vector<std::string> LinesWith(const std::string& part, int type = -1) const {
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (l.text.find(part) != std::string::npos && (type < 0 || static_cast<int>(l.type) == type)) {
        out.push_back(l.text);
      }
    }
    return out;
  }
  size_t ErrorCount() const {
    size_t n = 0;
    for (const auto& l : lines_) n += l.type == engine::LogType::Error || l.type == engine::LogType::Exception;
    return n;
  }
  std::vector<std::string> RetryWarnings() const {
    return LinesWith("get server_config_url error: ", static_cast<int>(engine::LogType::Warning));
  }
  bool AnyLineContains(const std::string& part) const { return !LinesWith(part).empty(); }

  // Waits (real time, bounded) until the HTTP requests in flight are done, before and after one frame,
  // so that a routine sees each answer in the frame after its request whatever the machine's speed.
  void StepSettled(float dt) {
    Settle();
    loop_->Step(dt);
    Settle();
  }
  void Settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine::WebClient::ActiveCount() > 0 && std::chrono::steady_clock::now() < deadline) {
      engine::WebClient::Wait(20);
    }
  }

  // Steps until the routine ended; false when it still runs after max_frames.
  bool RunUntilDone(const engine::Coroutine& routine, float dt, int max_frames) {
    for (int i = 0; i < max_frames && routine.IsRunning(); ++i) StepSettled(dt);
    return !routine.IsRunning();
  }

  std::unique_ptr<engine::FrameLoop> loop_;
  std::vector<Line> lines_;
  int log_token_ = 0;
};
