// The bridge inside GameEntry's start-up: the start-up awaits InitSDK, and the no-network notice of the
// loading screen follows the server configuration's download.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/transform.h"
#include "host/game_entry.h"
#include "host/game_entry_services.h"
#include "host/game_log.h"
#include "platform/sdk.h"
#include "tests/platform/config_server.h"
#include "tests/platform/sdk_test_support.h"
#include "tests/test_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Boots a real GameEntry with the SDK component against a scratch game folder. Each test writes
// sdk_info.json there, calls Boot() and steps frames; bundles_started_ turning 1 is the sign that
// the start-up got past InitSDK.
class SDKEntryTest : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    dir_ = test_support::FreshTestDir("sdk_entry_");
    fs::create_directories(dir_ / "game");
    fs::create_directories(dir_ / "data");
    engine::Application::SetStreamingAssetsPath((dir_ / "game").string());
    engine::Application::SetPersistentDataPath((dir_ / "data").string());
    GameLog::ResetForTest();
    GameEntryServices::Get() = {};
    // The table is cleared before anything is put into it: the assignment replaces all of its
    // entries, so clearing later would also drop the initialize_bundles hook set below.
    SDK::InstallEntryService();
    // The start-up's next step after InitSDK: recorded, and never ends, so the test stops there.
    GameEntryServices::Get().initialize_bundles = [this]() -> std::shared_ptr<engine::Enumerator> {
      ++bundles_started_;
      return engine::MakeEnumerator([] { return true; });
    };
  }
  void TearDown() override {
    SdkFixture::TearDown();
    // The hook captures this fixture, so it has to be gone before the fixture is destroyed.
    GameEntryServices::Get() = {};
    GameLog::ResetForTest();
    fs::remove_all(dir_);
  }

  // The boot object as the client builds it: "Loading/SafeArea/NoNetwork" first, then SDK and GameEntry.
  GameEntry* Boot() {
    // Created inactive so that the child objects and both components are in place before
    // SetActive(true) lets any of them start.
    engine::GameObject* boot = engine::GameObject::Create("Boot", nullptr, false);
    engine::GameObject* loading = engine::GameObject::Create("Loading", boot->transform());
    engine::GameObject* safe = engine::GameObject::Create("SafeArea", loading->transform());
    engine::GameObject::Create("NoNetwork", safe->transform());
    boot->AddComponent<SDK>();
    GameEntry* entry = boot->AddComponent<GameEntry>();
    boot->SetActive(true);
    return entry;
  }

  fs::path dir_;
  int bundles_started_ = 0;
};

TEST_F(SDKEntryTest, StartUpWaitsForTheServerAndShowsTheNoNetworkNotice) {
  ConfigServer server(/*up=*/false);
  server.Set("/cfg", {200, R"({"ok":1})"});
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before Boot() reads it.
  std::ofstream(dir_ / "game" / "sdk_info.json")
      << R"({"sdk":{"TestZelto":{}},"server_config_url":")" << server.Url("/cfg?id=") << R"(","language":"en"})";
  GameEntry* entry = Boot();
  int shown_frames = 0;
  while (engine::Time::realtimeSinceStartup() < 3.0f) {
    StepSettled(0.25f);
    ASSERT_NE(entry->no_network(), nullptr);
    if (entry->no_network()->activeSelf()) ++shown_frames;
    EXPECT_EQ(bundles_started_, 0);
  }
  // Three seconds in steps of 0.25 s give about 12 frames; asking for at least 9 leaves room for
  // the first ones, before a try has failed.
  EXPECT_GT(shown_frames, 8);
  EXPECT_TRUE(entry->no_network()->activeSelf());
  EXPECT_EQ(RetryWarnings().size(), 3u);
  server.Up();
  // At most 20 steps, 5 s, which covers the pause before the next try and the download itself.
  for (int i = 0; i < 20 && bundles_started_ == 0; ++i) StepSettled(0.25f);
  EXPECT_EQ(bundles_started_, 1);
  EXPECT_FALSE(entry->no_network()->activeSelf());
  EXPECT_EQ(SDK::server_config, Json::parse(R"({"ok":1})"));
  EXPECT_EQ(SDK::sdk_info["language"], "en");
  EXPECT_NE(SDK::sdk_mgr->Find("TestZelto"), nullptr);
  EXPECT_FALSE(entry->startup_failed());
}

TEST_F(SDKEntryTest, Test2RunsItsWaitOnTheEntry) {
  ConfigServer server;
  server.Set("/cfg", {200, "{}"});
  std::ofstream(dir_ / "game" / "sdk_info.json")
      << R"({"sdk":{"TestZelto":{}},"server_config_url":")" << server.Url("/cfg?id=") << R"("})";
  GameEntry* entry = Boot();
  for (int i = 0; i < 20 && bundles_started_ == 0; ++i) StepSettled(0.25f);
  ASSERT_EQ(bundles_started_, 1);
  EXPECT_EQ(SDK::RoutineHost(), entry);
  // The start-up's own coroutine is still alive here, held by the endless bundle step, so the
  // check is relative to this count.
  const size_t before = entry->runningCoroutineCount();
  SDK::CallZeltoSDK("TestZelto", "Test2", R"({"a":1})", nullptr, 5);
  EXPECT_EQ(entry->runningCoroutineCount(), before + 1);
  // Four frames of 0.25 s let one second pass, enough for Test2's wait to end and its response to
  // be queued.
  loop_->RunFrames(4, 0.25f);
  auto events = TakeSdkEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, R"({"sdk_name":"TestZelto","func_name":"SDKResponse","param":{"guid":5,"response":{"a":1}}})");
}

}  // namespace
