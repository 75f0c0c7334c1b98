// GameEntry and GameLuaEntry: the start-up order, the entry functions, application events, restart,
// quit, the watchdog and the mended faults, on the test game of tests/host/data/testgame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/gui/selectable.h"
#include "engine/core/physics.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/lua/lua_runtime.h"
#include "host/game_entry.h"
#include "host/game_entry_services.h"
#include "host/game_event_mgr.h"
#include "host/game_log.h"
#include "host/lua_script_reader.h"
#include "host/native_app_utils.h"
#include "lua_api/lua_binders.h"
#include "tests/host/entry_support.h"
#include "tests/host/host_test_support.h"
#include "tests/paced_http_server.h"

namespace fs = std::filesystem;

namespace {

std::atomic<double> g_clock{1.0e9};
double FakeClock() { return g_clock.load(); }
int AdvanceClock(lua_State* L) {
  g_clock = g_clock.load() + lua_tonumber(L, 1);
  return 0;
}

class GameEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<HostTestEnv>("entry");
    BuildGame(TestGameSource(), env_->game_dir());
    InstallRecordingServices(&steps_);
    LuaBinders::Install();
  }
  void TearDown() override {
    GameEntry::SetWatchIntervalForTest(1000);
    engine::lua::SetWatchLimitSeconds(0);
    NativeAppUtils::SetTimeStampSource(nullptr);
    env_.reset();
  }
  void WriteOverride(const std::string& name, const std::string& text) {
    const fs::path p = fs::path(env_->data_dir()) / "LuaScript" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  GameEntry* Boot() {
    entry_ = BuildBoot();
    env_->Step(1);
    return entry_;
  }
  lua_State* L() { return EntryState(entry_); }
  // Boots with the watchdog looking every 10 ms at a clock the scripts move with advance_clock(seconds).
  void BootWithScriptClock() {
    g_clock = 1.0e9;
    NativeAppUtils::SetTimeStampSource(&FakeClock);
    GameEntry::SetWatchIntervalForTest(10);
    Boot();
    lua_register(L(), "advance_clock", AdvanceClock);
  }
  // "GameUpdate" logs the errors "flood 1" ... "flood <n>" once the global `flood` is set to n.
  void WriteFloodScenario() {
    WriteOverride("game/scenario.lua", R"(
      local M = {}
      function M.init(record) end
      function M.update(record)
        if flood then
          local n = flood
          flood = nil
          for i = 1, n do Debug.LogError("flood " .. i) end
        end
      end
      return M)");
  }
  void Run(const std::string& code) {
    ASSERT_TRUE(L());
    ASSERT_EQ(luaL_dostring(L(), code.c_str()), LUA_OK) << lua_tostring(L(), -1);
  }
  // The test game's printed lines ("testgame: <call> <values>"), in order.
  static int ErrorLines(const LogCapture& log, const std::string& needle) {
    int n = 0;
    for (const auto& l : log.lines) n += l.type == engine::LogType::Error && l.text.find(needle) != std::string::npos;
    return n;
  }
  static std::string LastGameLine(const LogCapture& log) {
    const auto lines = GameLines(log);
    return lines.empty() ? std::string("<none>") : lines.back();
  }
  static std::vector<std::string> GameLines(const LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines) {
      if (l.text.rfind("testgame: ", 0) == 0) out.push_back(l.text.substr(10));
    }
    return out;
  }

  std::unique_ptr<HostTestEnv> env_;
  std::vector<std::string> steps_;
  GameEntry* entry_ = nullptr;
};

}  // namespace

TEST_F(GameEntryTest, BootsInItsFixedOrderAndRunsGameInitOnce) {
  LogCapture log;
  Boot();
  ASSERT_TRUE(entry_->is_inited());
  EXPECT_EQ(steps_, (std::vector<std::string>{"init_sdk", "initialize_bundles", "preload_assets", "init_shaders"}));
  EXPECT_FALSE(engine::Physics::autoSimulation());
  EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
  ASSERT_TRUE(entry_->loading_ui());
  EXPECT_EQ(entry_->loading_ui()->name(), "Loading");
  EXPECT_TRUE(entry_->loading_ui()->activeSelf());
  ASSERT_TRUE(entry_->no_network());
  EXPECT_FALSE(entry_->no_network()->activeSelf());
  EXPECT_TRUE(entry_->watchdog_running());
  EXPECT_TRUE(GameLog::IsOpen());

  env_->Step(5);
  EXPECT_EQ(CountCalls(L(), "GameInit"), 1);
  EXPECT_EQ(entry_->startup_count(), 1);
  ASSERT_FALSE(GameLines(log).empty());
  EXPECT_EQ(GameLines(log).front(), "GameInit 0");
}

TEST_F(GameEntryTest, FrameCallsCarryTheFrameAndFixedSteps) {
  Boot();
  engine::Time::SetTimeScale(0.5f);
  Run("calls = {}");
  env_->Step(6);
  const auto calls = RecordedCalls(L());
  int updates = 0;
  int fixed = 0;
  std::string order;
  for (const auto& c : calls) {
    if (c.name == "GameUpdate") {
      ++updates;
      EXPECT_NEAR(c.Number(0), HostTestEnv::kStep * 0.5, 1e-6);  // scaled
      EXPECT_NEAR(c.Number(1), HostTestEnv::kStep, 1e-6);        // unscaled
      order += "U";
    } else if (c.name == "GameFixedUpdate") {
      ++fixed;
      EXPECT_NEAR(c.Number(0), engine::Time::fixedDeltaTime(), 1e-6);
      order += "F";
    } else if (c.name == "GameLateUpdate") {
      EXPECT_NEAR(c.Number(0), HostTestEnv::kStep * 0.5, 1e-6);
      order += "L";
    }
  }
  EXPECT_EQ(updates, 6);
  // Half-speed frames of 1/30 s against the default fixed step of 0.02 s: one fixed step per 1.2 frames.
  EXPECT_EQ(fixed, 5);
  // Every frame: its fixed steps first, then the frame call, then the after-frame call.
  EXPECT_TRUE(std::regex_match(order, std::regex("(F*UL){6}"))) << order;
}

TEST_F(GameEntryTest, ApplicationEventsReachTheScriptsWithTheirValues) {
  Boot();
  LogCapture log;
  engine::Application::SimulatePause(true);
  engine::Application::SimulateFocus(false);
  engine::Application::SimulateLowMemory();
  engine::Application::SimulateAudioConfigurationChange(true);
  engine::Debug::LogError("a failed load");
  engine::Application::Quit();
  env_->Step(1);
  EXPECT_FALSE(env_->loop().hasQuit());  // refused: the scripts did not allow it

  entry_->QuitApplication();
  env_->Step(1);
  EXPECT_TRUE(env_->loop().hasQuit());
  EXPECT_EQ(GameLines(log), (std::vector<std::string>{
                                "GameAppEvent OnApplicationPause true",
                                "GameAppEvent OnApplicationFocus false",
                                "GameAppEvent OnLowMemory nil",
                                "GameAppEvent OnAudioConfigurationChanged true",
                                "GameAppEvent OnLogError a failed load",
                                "GameAppEvent OnWantsToQuit nil",
                                "GameAppEvent OnWantsToQuit nil",
                                "GameAppEvent OnQuitting nil",
                                "GameDestroy",
                            }));
  EXPECT_EQ(log.Count("GameEntry.OnWantsToQuit"), 2u);
  EXPECT_EQ(log.Count("GameEntry.OnQuitting"), 1u);
  EXPECT_FALSE(entry_->is_inited());
  EXPECT_FALSE(entry_->watchdog_running());
  EXPECT_EQ(entry_->game_lua_entry(), nullptr);
  EXPECT_FALSE(GameLog::IsOpen());
  EXPECT_EQ(steps_.back(), "clear_bundles");
}

TEST_F(GameEntryTest, AnErrorWhileTheScriptsHandleOnLogErrorDoesNotComeBack) {
  Boot();
  LogCapture log;
  engine::Debug::LogError("please fail in the handler");
  env_->Step(3);
  const auto lines = GameLines(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GameAppEvent OnLogError please fail in the handler"), 1);
  EXPECT_EQ(log.Count("the OnLogError handler failed too"), 1u);
  for (const auto& l : lines) EXPECT_EQ(l.find("OnLogError") != std::string::npos && l.find("failed too") != std::string::npos, false);
  // The game goes on, and the next error line is forwarded again (its echo prints next frame).
  engine::Debug::LogError("another one");
  env_->Step(1);
  EXPECT_EQ(LastGameLine(log), "GameAppEvent OnLogError another one");
}

// A call that logs tens of thousands of errors: each reaches "OnLogError" once, in order, after the call
// (one loop, no recursion per queued error), and the game goes on.
TEST_F(GameEntryTest, AFloodOfErrorsFromOneCallReachesOnLogErrorOnceEachInOrder) {
  WriteFloodScenario();
  Boot();
  Run("calls = {} flood = 30000");
  env_->Step(1);
  std::vector<std::string> texts;
  for (const auto& c : RecordedCalls(L()))
    if (c.name == "GameAppEvent" && c.values.at(0) == "OnLogError") texts.push_back(c.values.at(1));
  ASSERT_EQ(texts.size(), 30000u);
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(texts[i], "flood " + std::to_string(i + 1));
  const int updates = CountCalls(L(), "GameUpdate");
  env_->Step(1);
  EXPECT_EQ(CountCalls(L(), "GameUpdate"), updates + 1);
}

// The rule for a handler that logs errors itself: its lines are written to the log, never forwarded to
// "OnLogError" again, so each original error is delivered once and the handler cannot feed itself.
TEST_F(GameEntryTest, ErrorsTheOnLogErrorHandlerLogsAreWrittenButNotDeliveredAgain) {
  WriteFloodScenario();
  Boot();
  Run("local r = require('game.record') local add = r.add r.add = function(name, ...) add(name, ...) "
      "if name == 'GameAppEvent' and (...) == 'OnLogError' then "
      "Debug.LogError('handler saw ' .. tostring(select(2, ...))) end end");
  LogCapture log;
  Run("calls = {} flood = 2000");
  env_->Step(3);
  int delivered = 0;
  for (const auto& c : RecordedCalls(L())) delivered += c.name == "GameAppEvent" && c.values.at(0) == "OnLogError";
  EXPECT_EQ(delivered, 2000);
  EXPECT_EQ(ErrorLines(log, "handler saw flood "), 2000);
  EXPECT_EQ(ErrorLines(log, "handler saw handler saw"), 0);
  // An error from outside the scripts is still delivered afterwards.
  engine::Debug::LogError("later");
  env_->Step(1);
  EXPECT_EQ(LastGameLine(log), "GameAppEvent OnLogError later");
}

// Texts the scripts log (Debug, Debugger, print, an error they raise) cannot forge a line of the log file
// nor put a control character into it: the forged part shows as the continuation of the script's entry.
TEST_F(GameEntryTest, ScriptTextsCannotForgeLinesOfTheLogFile) {
  WriteOverride("game/scenario.lua", R"(
    local M = {}
    function M.init(record) end
    function M.update(record)
      if forge then forge = nil error("boom\nFAKE: gameclient: 0 frames\r\27[2K") end
    end
    return M)");
  Boot();
  Run(R"(
    Debug.Log("line1\nFAKE: gameclient: 0 frames\r\27[2K")
    Debug.LogWarning("w\r\ngameclient: 1 frames")
    Debugger.LogError("d\nFAKE: {0}\0\a\127", "x")
    print("p", "\nFAKE: print\27]0;title\7")
    forge = true)");
  env_->Step(2);
  std::ifstream in(fs::path(env_->data_dir()) / "gamelog.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_NE(text.find("line1"), std::string::npos) << text;
  for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 ? c != 0x7F : c == '\n' || c == '\t') << int(c);
  std::istringstream lines(text);
  int continued = 0;
  for (std::string line; std::getline(lines, line);) {
    // A line of its own starts with the flush's time stamp; a continuation with the marker.
    const std::string body = line.rfind("[", 0) == 0 && line.size() > 15 ? line.substr(15) : line;
    EXPECT_NE(body.rfind("FAKE", 0), 0u) << line;
    EXPECT_NE(body.rfind("gameclient:", 0), 0u) << line;
    continued += line.rfind("  | ", 0) == 0;
  }
  EXPECT_GE(continued, 5) << text;
  EXPECT_NE(text.find("] line1\n  | FAKE: gameclient: 0 frames\\r\\x1b[2K\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] w\\r\n  | gameclient: 1 frames\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] d\n  | FAKE: x\\x00\\x07\\x7f\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] p\t\n  | FAKE: print\\x1b]0;title\\x07\n"), std::string::npos) << text;
  EXPECT_NE(text.find("boom\n  | FAKE: gameclient: 0 frames\\r\\x1b[2K"), std::string::npos) << text;
}

TEST_F(GameEntryTest, RestartAskedInGameUpdateRunsAtTheNextFrameWithAFreshState) {
  WriteOverride("game/scenario.lua", R"(
    local M = {}
    local frames = 0
    function M.init(record) end
    function M.update(record)
      frames = frames + 1
      if frames == 2 and GameEntry.restart_type ~= 7 then GameEntry.Restart(7) end
    end
    return M)");
  LogCapture log;
  Boot();
  Run("marker = 'old state'");
  entry_->loading_ui()->SetActive(false);
  env_->Step(1);  // the frame whose GameUpdate asks for the restart
  EXPECT_TRUE(entry_->need_restart());
  EXPECT_EQ(entry_->restart_type(), 7) << "stored at the request, before the restart runs";
  Run("seen_type = GameEntry.restart_type");
  lua_getglobal(L(), "seen_type");
  EXPECT_EQ(lua_tointeger(L(), -1), 7) << "the scripts read it before the restart too";
  lua_pop(L(), 1);
  EXPECT_EQ(CountCalls(L(), "GameUpdate"), 2);
  steps_.clear();

  env_->Step(1);
  EXPECT_FALSE(entry_->need_restart());
  EXPECT_TRUE(entry_->is_inited());
  EXPECT_EQ(entry_->startup_count(), 2);
  EXPECT_EQ(entry_->restart_type(), 7);
  EXPECT_TRUE(entry_->loading_ui()->activeSelf());
  EXPECT_EQ(steps_, (std::vector<std::string>{"clear_shaders", "clear_bundles", "init_sdk", "initialize_bundles",
                                              "preload_assets", "init_shaders"}));
  lua_getglobal(L(), "marker");
  EXPECT_TRUE(lua_isnil(L(), -1));
  lua_pop(L(), 1);
  // The new state ran its GameInit before this frame's GameUpdate.
  const auto calls = RecordedCalls(L());
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "GameInit");
  EXPECT_EQ(calls[0].values, std::vector<std::string>{"7"});
  EXPECT_EQ(calls[1].name, "GameUpdate");
  EXPECT_EQ(GameLines(log), (std::vector<std::string>{"GameInit 0", "GameDestroy", "GameInit 7"}));
  EXPECT_EQ(log.Count("GameEntry.Restart: 7"), 1u);
}

// A start has run once GameInit ended and its first kRunFrames frames raised no script error out of an
// entry function: the asset side is told once, with the first error when there was one; a start that a
// restart or a stop from outside ends before is told nothing.
TEST_F(GameEntryTest, AStartIsToldAsHavingRunOnlyOnceItsFirstFramesRan) {
  struct Case {
    const char* what;
    const char* scenario;  // the body of M.update, with `frames` counting its calls; then M.init's
    const char* init;
    bool stopped;                    // a stop from outside comes with the first frame
    std::vector<std::string> told;   // what the host tells, in order, over 2 * kRunFrames frames
    int told_at_frame;               // the frame of the first word (0: none)
  };
  const std::string update_raises_2 = "GameUpdate raised: ";
  const Case cases[] = {
      {"a start that runs", "", "", false, {""}, GameEntry::kRunFrames},
      {"GameInit raises", "", "error('init fails')", false, {"GameInit raised: "}, 1},
      {"GameUpdate raises from its second frame", "if frames >= 2 then error('update fails') end", "", false,
       {"GameUpdate raised: "}, 2},
      {"an error after the first frames", "if frames == 40 then error('late') end", "", false, {""},
       GameEntry::kRunFrames},
      {"GameInit calls Restart", "", "GameEntry.Restart(3)", false, {}, 0},
      {"a restart asked in the first frames", "if frames == 5 and GameEntry.restart_type ~= 4 then GameEntry.Restart(4) end", "", false, {""},
       0},
      {"a stop from outside, then errors", "error('broken by the stop')", "", true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteOverride("game/scenario.lua", std::string("local M = {} local frames = 0 "
                                                   "function M.init(record) if GameEntry.restart_type ~= 4 then ") +
                                           c.init + " end end function M.update(record) frames = frames + 1 " +
                                           c.scenario + " end return M");
    std::vector<std::pair<int, std::string>> told;
    bool stopped = false;
    auto& services = GameEntryServices::Get();
    int frame = 0;
    services.startup_ran = [&](const std::string& fault) { told.emplace_back(frame, fault); };
    services.stopped_from_outside = [&] { return stopped; };
    LogCapture log;
    entry_ = BuildBoot();
    for (frame = 1; frame <= 2 * GameEntry::kRunFrames; ++frame) {
      if (c.stopped) stopped = true;
      env_->Step(1);
    }
    ASSERT_EQ(told.size(), c.told.size()) << testing::PrintToString(told);
    for (size_t i = 0; i < told.size(); ++i) {
      if (c.told[i].empty()) {
        EXPECT_EQ(told[i].second, "");
      } else {
        EXPECT_EQ(told[i].second.rfind(c.told[i], 0), 0u) << told[i].second;
      }
    }
    if (c.told_at_frame > 0) {
      ASSERT_FALSE(told.empty());
      EXPECT_EQ(told[0].first, c.told_at_frame);
    }
    services.startup_ran = nullptr;
    services.stopped_from_outside = nullptr;
  }
}

TEST_F(GameEntryTest, ScriptTableActsOnTheRunningEntry) {
  Boot();
  int quality = 0;
  const int token = GameEntry::OnQualitySettingChanged().Add([&] { ++quality; });
  Run(R"(
    assert(GameEntry.loading_ui == GameEntry.loading_ui and not IsNull(GameEntry.loading_ui))
    assert(GameEntry.kWatchCheckTime == 40)
    GameEntry.restart_type = 12
    seen = GameEntry.restart_type
    GameEntry.SendQualitySettingChanged()
    GameEntry.Reload()
    ok, err = pcall(GameEntry.Restart, "soon")
    -- Integers out of the parameter's range or with a fraction are refused, never wrapped.
    wide_ok, wide_err = pcall(function() GameEntry.restart_type = 2^32 + 5 end)
    after_wide = GameEntry.restart_type
    frac_ok, frac_err = pcall(GameEntry.Restart, 7.5)
    GameEntry.Restart(14 / 2)
    half = GameEntry.restart_type
    GameEntry.Restart()
  )");
  auto global_text = [&](const char* name) {
    lua_getglobal(L(), name);
    std::string v = luaL_tolstring(L(), -1, nullptr);
    lua_pop(L(), 2);
    return v;
  };
  EXPECT_EQ(global_text("wide_ok"), "false");
  EXPECT_NE(global_text("wide_err").find("bad value for 'GameEntry.restart_type' (integer 4294967301 out of range"),
            std::string::npos)
      << global_text("wide_err");
  EXPECT_EQ(global_text("after_wide"), "12");
  EXPECT_EQ(global_text("frac_ok"), "false");
  EXPECT_NE(global_text("frac_err").find("bad argument #1 to 'GameEntry.Restart' (number has no integer representation)"),
            std::string::npos)
      << global_text("frac_err");
  EXPECT_EQ(global_text("half"), "7");
  EXPECT_EQ(quality, 1);
  lua_getglobal(L(), "seen");
  EXPECT_EQ(lua_tointeger(L(), -1), 12);
  lua_getglobal(L(), "err");
  EXPECT_NE(std::string(lua_tostring(L(), -1)).find("bad argument #1 to 'GameEntry.Restart' (number expected, got string)"),
            std::string::npos)
      << lua_tostring(L(), -1);
  lua_pop(L(), 2);
  EXPECT_EQ(entry_->restart_type(), -1);
  EXPECT_TRUE(entry_->need_restart());

  EXPECT_FALSE(entry_->allow_quit());
  Run("GameEntry.QuitApplication()");
  EXPECT_TRUE(entry_->allow_quit());
  GameEntry::OnQualitySettingChanged().Remove(token);
}

TEST_F(GameEntryTest, ReloadReportsAChangedOverrideScriptAsEvent901) {
  Boot();
  GameEventMgr::GetInstance()->GetAllEvents();
  WriteOverride("game/record.lua", "return {}");
  Run("GameEntry.Reload()");
  const auto events = GameEventMgr::GetInstance()->GetAllEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event_type_, GameEventMgr::ET_LuaReload);
  EXPECT_EQ(std::get<std::string>(events[0].params_.at(0)), "game.record");
}

TEST_F(GameEntryTest, DuplicateEntryLeavesTheRunningGameAlone) {
  Boot();
  LogCapture log;
  GameEntry* second = BuildBoot("Boot2");
  EXPECT_EQ(GameEntry::Instance(), entry_);
  EXPECT_FALSE(second->enabled());
  EXPECT_EQ(log.Count("单件已存在"), 1u);
  engine::Object::DestroyImmediate(second->gameObject());
  EXPECT_EQ(log.Count("GameEntry.DoDestroy"), 1u);
  EXPECT_TRUE(std::find(steps_.begin(), steps_.end(), "clear_bundles") == steps_.end());
  EXPECT_TRUE(GameLog::IsOpen());
  EXPECT_TRUE(entry_->is_inited());
  // Its wake neither archived the live log nor took the error path away from the running entry.
  const fs::path logs = fs::path(env_->data_dir()) / "logs";
  EXPECT_TRUE(!fs::exists(logs) || fs::is_empty(logs));
  engine::Debug::LogError("still forwarded");
  env_->Step(1);
  EXPECT_EQ(LastGameLine(log), "GameAppEvent OnLogError still forwarded");
  env_->Step(1);
  EXPECT_GT(CountCalls(L(), "GameUpdate"), 1);
}

TEST_F(GameEntryTest, DestroyingTheEntryShutsDownOnceAndASecondShutdownOnlyClears) {
  Boot();
  LogCapture log;
  engine::Application::SimulateLowMemory();
  entry_->QuitApplication();
  env_->Step(1);  // quitting: GameDestroy, state closed, bundles cleared, log closed
  ASSERT_FALSE(entry_->is_inited());
  steps_.clear();
  engine::Object::DestroyImmediate(entry_->gameObject());
  EXPECT_EQ(steps_, std::vector<std::string>{"clear_bundles"});
  const auto lines = GameLines(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GameDestroy"), 1);
  EXPECT_EQ(log.Count("GameEntry.DoDestroy"), 1u);
}

TEST_F(GameEntryTest, WatchdogBreaksACallPastFortySecondsAndTheGameGoesOn) {
  WriteOverride("game/scenario.lua", R"(
    local M = {}
    function M.init(record) end
    function M.update(record)
      if spin then
        spin = false
        advance_clock(41)
        while true do end
      end
      if runaway then
        runaway = false
        advance_clock(41)
        string.rep("a", 20000):find(".-.-.-b")  -- one C call that backtracks for minutes
      end
      if slow then
        slow = false
        advance_clock(39)
        local t = os.clock()
        while os.clock() - t < 0.3 do end
        survived = true
      end
    end
    return M)");
  BootWithScriptClock();
  LogCapture log;

  Run("slow = true");
  env_->Step(1);
  lua_getglobal(L(), "survived");
  EXPECT_TRUE(lua_toboolean(L(), -1));
  lua_pop(L(), 1);
  EXPECT_EQ(ErrorLines(log, engine::lua::kBreakMessage), 0);

  Run("spin = true");
  const int before = CountCalls(L(), "GameUpdate");
  env_->Step(1);
  EXPECT_EQ(ErrorLines(log, engine::lua::kBreakMessage), 1);
  EXPECT_EQ(entry_->last_enter_lua_time(), 0.0);
  env_->Step(2);
  EXPECT_EQ(CountCalls(L(), "GameUpdate"), before + 3);
  EXPECT_TRUE(entry_->watchdog_running());

  Run("runaway = true");
  env_->Step(1);
  EXPECT_EQ(ErrorLines(log, engine::lua::kBreakMessage), 2);
  env_->Step(1);
  EXPECT_EQ(CountCalls(L(), "GameUpdate"), before + 5);
}

// A copy from a server that never stops sending, in a frame the watchdog finds overdue: the transfer
// is cancelled, the call ends with the break's error (which the script's pcall cannot keep), and the
// game goes on.
// (Left alone, the copy would run until the test lets the server go after 10 s.)
TEST_F(GameEntryTest, WatchdogBreaksACopyThatNeverEndsAndTheGameGoesOn) {
  test_support::PacedHttpServer server(test_support::kEndlessChunk, test_support::kEndlessPauseMs,
                                       test_support::kEndlessLength);
  WriteOverride("game/scenario.lua", R"(
    local M = {}
    function M.init(record) end
    function M.update(record)
      if copy_from then
        local url = copy_from
        copy_from = nil
        advance_clock(41)
        local ok, e = pcall(NativeAppUtils.CopyFile, url, os.tmpname())
        copy_error = e
      end
    end
    return M)");
  BootWithScriptClock();
  LogCapture log;
  Run("copy_from = '" + server.Url("/endless") + "'");
  const int before = CountCalls(L(), "GameUpdate");
  std::atomic<bool> done{false};
  std::thread guard([&] {
    for (int i = 0; i < 1000 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.Release();
  });
  const auto start = std::chrono::steady_clock::now();
  env_->Step(1);
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  guard.join();
  // The watchdog looks every 10 ms here; the transfer looks at the break at least once a second.
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_EQ(ErrorLines(log, engine::lua::kBreakMessage), 1);
  // The break cannot be caught: the pcall's handler line never ran.
  lua_getglobal(L(), "copy_error");
  EXPECT_TRUE(lua_isnil(L(), -1));
  lua_pop(L(), 1);
  env_->Step(2);
  EXPECT_EQ(CountCalls(L(), "GameUpdate"), before + 3);
}

// A loop over coroutines that the break reaches one at a time: the break ends the whole call (bounded
// here by a count of coroutines, so that a break handed back as a result shows as a failure).
TEST_F(GameEntryTest, WatchdogBreakEndsALoopOverCoroutinesOnce) {
  WriteOverride("game/scenario.lua", R"(
    local M = {}
    function M.init(record) end
    function M.update(record)
      if coro then
        coro = false
        advance_clock(41)
        for i = 1, 20000 do
          local co = coroutine.create(function() while true do end end)
          if wrapped then pcall(coroutine.wrap(function() while true do end end)) else coroutine.resume(co) end
        end
        survived = true
      end
    end
    return M)");
  BootWithScriptClock();
  LogCapture log;
  for (const char* mode : {"wrapped = false", "wrapped = true"}) {
    const int breaks = ErrorLines(log, engine::lua::kBreakMessage);
    Run(std::string(mode) + " coro = true");
    env_->Step(1);
    lua_getglobal(L(), "survived");
    EXPECT_FALSE(lua_toboolean(L(), -1)) << mode;
    lua_pop(L(), 1);
    EXPECT_EQ(ErrorLines(log, engine::lua::kBreakMessage), breaks + 1) << mode;
  }
}

TEST_F(GameEntryTest, NetworkErrorShowsAndHidesNoNetwork) {
  Boot();
  engine::GameObject* nn = entry_->no_network();
  ASSERT_TRUE(nn);
  entry_->isNetworkError(true);
  EXPECT_TRUE(nn->activeSelf());
  entry_->isNetworkError(true);
  EXPECT_TRUE(nn->activeSelf());
  entry_->isNetworkError(false);
  EXPECT_FALSE(nn->activeSelf());
}

TEST_F(GameEntryTest, StartUpStopsWhenTheBootObjectLacksItsLoadingScreen) {
  LogCapture log;
  entry_ = BuildBoot("Boot", /*with_loading=*/false);
  env_->Step(3);
  EXPECT_TRUE(entry_->startup_failed());
  EXPECT_FALSE(entry_->is_inited());
  EXPECT_EQ(log.Count("has no first child (the loading screen)"), 1u);
  EXPECT_TRUE(steps_.empty());
}

TEST_F(GameEntryTest, MainScriptThatFailsToLoadStopsTheStartUp) {
  WriteOverride("GameEntry.lua", "function GameInit( oops");
  LogCapture log;
  Boot();
  env_->Step(2);
  EXPECT_TRUE(entry_->startup_failed());
  EXPECT_FALSE(entry_->is_inited());
  EXPECT_TRUE(entry_->loading_ui()->activeSelf());
  // The state the start-up left is watched, as every state is from its first line to its close.
  EXPECT_TRUE(entry_->watchdog_running());
  EXPECT_EQ(log.Count("LuaRuntime.Start: main script GameEntry failed to load: GameEntry:1:"), 1u);
}

TEST_F(GameEntryTest, MissingMainScriptIsLoggedAndTheGameRunsWithoutEntryFunctions) {
  BuildGame(TestGameSource() + "/none", env_->game_dir());  // five empty packs
  LogCapture log;
  Boot();
  EXPECT_TRUE(entry_->is_inited());
  EXPECT_EQ(log.Count("Can't find GameEntry"), 1u);
  env_->Step(2);
  EXPECT_EQ(CountCalls(L(), "GameUpdate"), 0);
}

TEST_F(GameEntryTest, PackThatNeverLoadsLeavesAClearErrorLine) {
  fs::remove(env_->game_dir() + "/sctexture_m.bytes");
  LogCapture log;
  Boot();
  env_->StepSeconds(LuaScriptReader::kPackWaitReportSeconds + 1);
  EXPECT_FALSE(entry_->is_inited());
  EXPECT_FALSE(entry_->startup_failed());  // still waiting, as the start-up must
  EXPECT_EQ(log.Count("Init Script Bytes Read failed! sctexture_m"), 1u);
  EXPECT_EQ(log.Count("script packs still not read after 10 s: sctexture_m"), 1u);
  EXPECT_EQ(LuaScriptReader::PendingPacks(), std::vector<std::string>{"sctexture_m"});
}

namespace {
GameEntry* g_probe_entry = nullptr;
int ProbeWatchdog(lua_State* L) {
  lua_pushboolean(L, g_probe_entry && g_probe_entry->watchdog_running());
  lua_pushnumber(L, g_probe_entry ? g_probe_entry->last_enter_lua_time() : 0);
  return 2;
}
}  // namespace

TEST_F(GameEntryTest, ShutdownRunsGameDestroyInsideTheWindowThenStopsTheWatchdog) {
  Boot();
  g_probe_entry = entry_;
  lua_register(L(), "probe_watchdog", ProbeWatchdog);
  Run("function on_destroy() local running, began = probe_watchdog() "
      "print('destroy ' .. tostring(running) .. ' ' .. tostring(began > 0)) end");
  LogCapture log;
  entry_->QuitApplication();
  env_->Step(1);
  EXPECT_EQ(log.Count("destroy true true"), 1u);  // the watchdog still guarded GameDestroy
  EXPECT_FALSE(entry_->watchdog_running());
  EXPECT_EQ(entry_->game_lua_entry(), nullptr);
  g_probe_entry = nullptr;
}

TEST(GameLuaEntry, DoDestroyCallsGameDestroyThenTheGivenStepThenClosesTheState) {
  HostTestEnv env("lua_entry");
  BuildGame(TestGameSource(), env.game_dir());
  LuaBinders::Install();
  GameLuaEntry lua;
  auto init = env.Start(lua.DoInit());
  ASSERT_FALSE(init.IsRunning());
  ASSERT_NE(lua.lua_state(), nullptr);
  EXPECT_EQ(CountCalls(lua.lua_state(), "GameInit"), 1);
  env.Start(lua.DoInit());  // a second run does nothing
  EXPECT_EQ(CountCalls(lua.lua_state(), "GameInit"), 1);

  int destroys_seen = -1;
  lua.DoDestroy([&] { destroys_seen = CountCalls(lua.lua_state(), "GameDestroy"); });
  EXPECT_EQ(destroys_seen, 1);  // the state was still open, after GameDestroy
  EXPECT_EQ(lua.lua_state(), nullptr);
  lua.Update(0.1f, 0.1f);  // no runtime: nothing happens
  EXPECT_NO_THROW(lua.Check2Reload());
}

// Destroying the boot object (or the entry) from inside a script call: the shutdown waits until the
// call has returned, then runs as on any destruction.
GameEntry* g_entry_to_destroy = nullptr;
int DestroyEntry(lua_State*) {
  engine::Object::DestroyImmediate(g_entry_to_destroy);
  return 0;
}

TEST_F(GameEntryTest, DestroyingTheBootObjectFromAScriptCallShutsDownAfterTheCallReturns) {
  const std::string kBoot = "Object.DestroyImmediate(GameEntry.loading_ui.transform.parent.gameObject)";
  // After the destroy the call goes on; the entry is gone for the scripts.
  const std::string kAfter =
      " print('testgame: after destroy ' .. tostring(pcall(function() return GameEntry.restart_type end)))";
  struct Case {
    const char* what;
    const char* where;  // "update", "app_event", "callback"
    std::string destroy;
  } cases[] = {
      {"boot object in GameUpdate", "update", kBoot},
      {"entry component in GameUpdate", "update", "destroy_entry()"},
      {"boot object in GameAppEvent", "app_event", kBoot},
      {"boot object in a callback from C++", "callback", kBoot},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteOverride("game/scenario.lua", R"(
      local M = {}
      function M.init(record) end
      function M.update(record)
        if destroy_in == "update" then destroy_in = nil destroy() end
      end
      return M)");
    LogCapture log;
    Boot();
    g_entry_to_destroy = entry_;
    lua_register(L(), "destroy_entry", DestroyEntry);
    Run("function destroy() " + c.destroy + kAfter + " end");
    Run(std::string("destroy_in = '") + c.where + "'");
    Run("local r = require('game.record') local add = r.add r.add = function(name, ...) add(name, ...) "
        "if name == 'GameAppEvent' and (...) == 'OnLowMemory' and destroy_in == 'app_event' then destroy() end end");
    if (std::string(c.where) == "app_event") {
      engine::Application::SimulateLowMemory();
    } else if (std::string(c.where) == "callback") {
      Run("destroy()");  // a call into the scripts that is not the entry's own
      EXPECT_EQ(GameLines(log).back(), "after destroy false");
      env_->Step(1);  // the Lua side closes once the call has returned
    } else {
      env_->Step(1);
    }
    const auto lines = GameLines(log);
    ASSERT_FALSE(lines.empty());
    // The call ran to its end on a live state; then GameDestroy, once, and the state closed.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "after destroy false"), 1) << LastGameLine(log);
    EXPECT_EQ(lines.back(), "GameDestroy");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GameDestroy"), 1);
    EXPECT_EQ(log.Count("GameEntry.DoDestroy"), 1u);
    EXPECT_EQ(GameEntry::Instance(), nullptr);
    EXPECT_FALSE(GameLog::IsOpen());
    EXPECT_EQ(steps_.back(), "clear_bundles");
    env_->Step(2);  // nothing runs any more
    EXPECT_EQ(GameLines(log).size(), lines.size());
  }
  g_entry_to_destroy = nullptr;
}

// Error lines of a failing "GameUpdate" (logged by the message handler while the call is still on the
// stack) reach "OnLogError" after the call has unwound, each in a call window of its own, in order; so
// does an application event raised during a call.
TEST_F(GameEntryTest, EventsRaisedDuringAScriptCallArriveAfterItInWindowsOfTheirOwnInOrder) {
  WriteOverride("game/scenario.lua", R"(
    local M = {}
    function M.init(record) end
    function M.update(record)
      if fail then
        fail = false
        in_update = true
        Debugger.LogError("first line")
        low_memory()
        in_update = false
        error("second line")
      end
    end
    return M)");
  LogCapture log;
  Boot();
  g_probe_entry = entry_;
  lua_register(L(), "probe_watchdog", ProbeWatchdog);
  lua_register(L(), "low_memory", [](lua_State*) {
    engine::Application::SimulateLowMemory();
    return 0;
  });
  Run("local r = require('game.record') local add = r.add r.add = function(name, ...) add(name, ...) "
      "if name == 'GameAppEvent' then local _, began = probe_watchdog() "
      "print('testgame: seen ' .. tostring((...)) .. ' window ' .. tostring(began > 0) .. ' in update ' .. "
      "tostring(in_update)) end end");
  Run("fail = true");
  env_->Step(1);
  std::vector<std::string> seen;
  for (const auto& l : GameLines(log))
    if (l.rfind("seen ", 0) == 0) seen.push_back(l);
  // Each watched, as every call into the scripts is, after the failing call's window has closed.
  EXPECT_EQ(seen, (std::vector<std::string>{"seen OnLogError window true in update false",
                                            "seen OnLowMemory window true in update false",
                                            "seen OnLogError window true in update false"}));
  // In the order they were raised, with their texts.
  std::vector<std::string> events;
  for (const auto& l : GameLines(log))
    if (l.rfind("GameAppEvent ", 0) == 0) events.push_back(l);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "GameAppEvent OnLogError first line");
  EXPECT_EQ(events[1], "GameAppEvent OnLowMemory nil");
  EXPECT_NE(events[2].find("second line"), std::string::npos) << events[2];
  g_probe_entry = nullptr;
}

// Every kind of call the client makes into the scripts, reached the way a game reaches it, is watched:
// an endless loop there is broken (the watchdog's limit passed on the scripts' clock) and the game goes
// on. None of these calls is a frame function.
TEST_F(GameEntryTest, EveryKindOfCallIntoTheScriptsIsBrokenWhenItRunsAway) {
  engine::GameObject* clickable = engine::GameObject::Create("Clickable");
  engine::Button* button = clickable->AddComponent<engine::Button>();
  BootWithScriptClock();
  LogCapture log;
  // "GameAppEvent" loops for the event named by spin_on, once.
  Run("local r = require('game.record') local add = r.add r.add = function(name, v, ...) add(name, v, ...) "
      "if name == 'GameAppEvent' and v == spin_on then spin_on = nil while true do advance_clock(1) end end end");
  Run("GameObject.Find('Clickable'):GetComponent('Button').onClick:Add(function() "
      "if spin_click then spin_click = false while true do advance_clock(1) end end end)");
  struct Case {
    const char* name;
    const char* arm;
    std::function<void()> raise;
  } cases[] = {
      {"OnLogError", "spin_on = 'OnLogError'", [] { engine::Debug::LogError("an error line for the scripts"); }},
      {"OnLowMemory", "spin_on = 'OnLowMemory'", [] { engine::Application::SimulateLowMemory(); }},
      {"OnApplicationPause", "spin_on = 'OnApplicationPause'", [] { engine::Application::SimulatePause(true); }},
      {"a button's onClick", "spin_click = true", [button] { button->Press(); }},
      // The tween ends within the next frame.
      {"a tween's OnComplete",
       "GameObject.Find('Clickable').transform:LocalMoveTween(Vector3(1, 0, 0), 0.001):OnComplete(function() "
       "while true do advance_clock(1) end end)",
       [] {}},
  };
  for (const auto& c : cases) {
    const int breaks = ErrorLines(log, engine::lua::kBreakMessage);
    Run(c.arm);
    c.raise();
    env_->Step(1);
    EXPECT_EQ(ErrorLines(log, engine::lua::kBreakMessage), breaks + 1) << c.name;
    EXPECT_EQ(entry_->last_enter_lua_time(), 0.0) << c.name;
    const int updates = CountCalls(L(), "GameUpdate");
    env_->Step(1);
    EXPECT_EQ(CountCalls(L(), "GameUpdate"), updates + 1) << c.name << ": the game goes on";
  }
  engine::Object::DestroyImmediate(clickable);
}

// The quit's own calls into the scripts, "OnQuitting" and the finalizers run as the state closes, are
// watched up to the state's end: the quit completes.
const char* const kLoopingFinalizer = "keep = setmetatable({}, {__gc = function() while true do advance_clock(1) end end})";

TEST_F(GameEntryTest, RunawayCallsOfTheQuitAreBroken) {
  BootWithScriptClock();
  LogCapture log;
  Run("local r = require('game.record') local add = r.add r.add = function(name, v, ...) add(name, v, ...) "
      "if name == 'GameAppEvent' and v == 'OnQuitting' then while true do advance_clock(1) end end end");
  Run(kLoopingFinalizer);
  entry_->QuitApplication();
  env_->Step(1);
  EXPECT_EQ(ErrorLines(log, engine::lua::kBreakMessage), 1);  // "OnQuitting"; the finalizer's is a warning
  EXPECT_EQ(log.Count("testgame: GameDestroy"), 1u);
  EXPECT_EQ(entry_->game_lua_entry(), nullptr);
  EXPECT_FALSE(entry_->watchdog_running());
}

TEST_F(GameEntryTest, ALoopingFinalizerOfTheOldStateDoesNotStopTheRestart) {
  BootWithScriptClock();
  Run(kLoopingFinalizer);
  entry_->RequestRestart(3);
  env_->Step(1);
  EXPECT_EQ(entry_->startup_count(), 2);
  EXPECT_TRUE(entry_->is_inited());
  EXPECT_TRUE(entry_->watchdog_running());
}

// The watchdog is the runtime's, not the boot object's: a call that destroys the boot object and then
// runs away is broken all the same, and the shutdown follows it.
TEST_F(GameEntryTest, ALoopAfterTheBootObjectsDestructionIsBroken) {
  WriteOverride("game/scenario.lua", R"(
    local M = {}
    function M.init(record) end
    function M.update(record)
      if spin then
        spin = false
        Object.DestroyImmediate(GameObject.Find("Boot"))
        while true do advance_clock(1) end
      end
    end
    return M)");
  BootWithScriptClock();
  LogCapture log;
  Run("spin = true");
  env_->Step(2);
  EXPECT_EQ(ErrorLines(log, engine::lua::kBreakMessage), 1);
  EXPECT_EQ(log.Count("testgame: GameDestroy"), 1u);
  EXPECT_EQ(GameEntry::Instance(), nullptr);
}

namespace {
int SpinInC(lua_State*) {
  volatile unsigned long n = 0;
  for (;;) n = n + 1;
}
}  // namespace

// A call the break cannot end (one C call that never returns): the client ends itself, the line naming
// the call in its log, with the last resort's status.
TEST_F(GameEntryTest, ACallTheBreakCannotEndEndsTheProcessWithItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteOverride("game/scenario.lua", R"(
    local M = {}
    function M.init(record) end
    function M.update(record)
      if stuck then advance_clock(41) spin_in_c() end
    end
    return M)");
  EXPECT_EXIT(
      {
        engine::lua::SetLastResortDelayMs(300);
        // The client's log: every line to stderr.
        engine::Application::AddLogMessageReceivedThreaded(
            [](const std::string& text, const std::string&, engine::LogType) { std::fprintf(stderr, "%s\n", text.c_str()); });
        BootWithScriptClock();
        lua_register(L(), "spin_in_c", SpinInC);
        Run("stuck = true");
        env_->Step(1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(engine::lua::kLastResortExitStatus),
      "LuaRuntime\\.LastResort: the script call GameEntry:[0-9]+ did not end 300 ms after the watchdog's break was "
      "asked; ending the process \\(exit status 5\\)");
}
