#include "host/game_entry.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/frame_loop.h"
#include "engine/core/physics.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/standard_library.h"
#include "host/game_entry_services.h"
#include "host/game_log.h"
#include "host/native_app_utils.h"

namespace {

// Awaits a hook's routine; a missing hook or a null routine is a step that completes at once.
std::shared_ptr<engine::Enumerator> Await(const GameEntryServices::RoutineHook& hook) {
  return hook ? hook() : nullptr;
}

void Call(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

GameEntryServices& GameEntryServices::Get() {
  static GameEntryServices services;
  return services;
}

void GameEntryServices::TellStartupRan(const std::string& fault) {
  const GameEntryServices& s = Get();
  if (s.stopped_from_outside && s.stopped_from_outside()) return;
  if (s.startup_ran) s.startup_ran(fault);
}

engine::Event<>& GameEntry::OnQualitySettingChanged() {
  static engine::Event<> event;
  return event;
}

void GameEntry::SendOnQualitySettingChanged() {
  if (!OnQualitySettingChanged().empty()) OnQualitySettingChanged().Invoke();
}

void GameEntry::SetWatchIntervalForTest(int milliseconds) {
  engine::lua::SetWatchPeriodMs(milliseconds);
}

GameEntry::GameEntry() = default;

GameEntry::~GameEntry() = default;

void GameEntry::Awake() {
  engine::Physics::SetAutoSimulation(false);
  Singleton<GameEntry>::Awake();
  // A duplicate was disabled by the base: it must not archive the live log or hook it a second time.
  if (!IsRegisteredInstance()) return;
  owns_log_ = true;
  // Call windows are stamped on the watchdog's clock; the last resort's line goes to the log.
  engine::lua::SetCallClock(&NativeAppUtils::GetTimeStamp);
  engine::lua::SetLastResort(&GameEntry::ReportLastResort);
  engine::lua::SetPanicReport(&GameEntry::ReportPanic);
  GameLog::InitGameLog();
  GameLog::SetLogErrorHandler([](const std::string& log) {
    if (GameEntry* entry = Instance()) entry->OnLogError(log);
  });
}

void GameEntry::Start() {
  if (engine::Application::platform() == engine::RuntimePlatform::WindowsPlayer) {
    // The desktop player's web stack has no proxy setting of its own here; the line is kept for the log.
    engine::Debug::Log("DefaultWebProxy = null");
  }
  engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
  start_game_ = StartCoroutine(StartGame());
}

engine::Routine GameEntry::StartGame() {
  startup_finished_ = false;
  auto& services = GameEntryServices::Get();
  engine::Transform* t = transform();
  if (!t || t->childCount() == 0) {
    throw std::runtime_error("GameEntry.StartGame: the boot object " + gameObject()->name() +
                             " has no first child (the loading screen)");
  }
  loading_ui_ = t->GetChild(0)->gameObject();
  loading_ui_->SetActive(true);
  engine::Transform* nn = t->Find("Loading/SafeArea/NoNetwork");
  if (!nn) {
    throw std::runtime_error("GameEntry.StartGame: no \"Loading/SafeArea/NoNetwork\" below " + gameObject()->name());
  }
  no_network_ = nn->gameObject();
  no_network_->SetActive(false);

  // A null routine would cost a frame when yielded: skip it instead.
  startup_step_ = "SDK.InitSDK";
  if (auto sdk = services.init_sdk ? services.init_sdk(*gameObject()) : nullptr) co_yield sdk;
  startup_step_ = "AssetBundleManager.Initialize";
  if (auto bundles = Await(services.initialize_bundles)) co_yield bundles;
  startup_step_ = "GameResourceMgr.PreLoadAssets";
  if (auto preload = Await(services.preload_assets)) co_yield preload;
  startup_step_ = "ShaderMgr.InitByGame";
  Call(services.init_shaders);
  if (!game_lua_entry_) {
    startup_step_ = "GameLuaEntry.DoInit";
    game_lua_entry_ = std::make_unique<GameLuaEntry>();
    co_yield game_lua_entry_->DoInit();
  }
  startup_step_ = "";

  Subscribe();
  startup_finished_ = true;
  is_inited_ = true;
  ++startup_count_;
  StartWatchDeadLoop();
  // Has the start run? GameInit's own fault is told at once; otherwise the first frames decide.
  run_frames_left_ = 0;
  if (LuaRuntime* rt = game_lua_entry_ ? game_lua_entry_->lua_runtime() : nullptr) {
    if (!rt->start_fault().empty()) {
      if (!need_restart_) GameEntryServices::TellStartupRan(rt->start_fault());
    } else if (!need_restart_) {
      run_frames_left_ = kRunFrames;
      run_errors_before_ = rt->entry_errors();
    }
  }
}

void GameEntry::JudgeRun() {
  if (run_frames_left_ <= 0) return;
  LuaRuntime* rt = game_lua_entry_ ? game_lua_entry_->lua_runtime() : nullptr;
  const GameEntryServices& s = GameEntryServices::Get();
  // A restart asked for during the first frames, or a stop from outside, ends the start before it ran.
  if (!rt || need_restart_ || (s.stopped_from_outside && s.stopped_from_outside())) {
    run_frames_left_ = 0;
    return;
  }
  if (rt->entry_errors() > run_errors_before_) {
    run_frames_left_ = 0;
    GameEntryServices::TellStartupRan(rt->first_entry_error());
    return;
  }
  if (--run_frames_left_ == 0) GameEntryServices::TellStartupRan("");
}

bool GameEntry::startup_failed() const {
  return start_game_.IsValid() && !start_game_.IsRunning() && !startup_finished_;
}

void GameEntry::Subscribe() {
  Unsubscribe();
  low_memory_token_ = engine::Application::lowMemory().Add([this] { OnLowMemory(); });
  wants_to_quit_token_ = engine::Application::AddWantsToQuit([this] { return OnWantsToQuit(); });
  quitting_token_ = engine::Application::quitting().Add([this] { OnQuitting(); });
  audio_token_ = engine::Application::audioConfigurationChanged().Add(
      [this](bool changed) { OnAudioConfigurationChanged(changed); });
  // Without an entry the handler falls back to the engine's quit, so it may stay installed.
  engine::lua::SetExitHandler(&GameEntry::QuitFromScripts);
}

void GameEntry::Unsubscribe() {
  if (low_memory_token_) engine::Application::lowMemory().Remove(low_memory_token_);
  if (wants_to_quit_token_) engine::Application::RemoveWantsToQuit(wants_to_quit_token_);
  if (quitting_token_) engine::Application::quitting().Remove(quitting_token_);
  if (audio_token_) engine::Application::audioConfigurationChanged().Remove(audio_token_);
  low_memory_token_ = wants_to_quit_token_ = quitting_token_ = audio_token_ = 0;
}

bool GameEntry::ScriptCallRunning() const {
  if (script_calls_ > 0) return true;
  lua_State* L = game_lua_entry_ ? game_lua_entry_->lua_state() : nullptr;
  lua_Debug ar;
  return L && lua_getstack(L, 0, &ar) == 1;
}

template <class F>
void GameEntry::CallScripts(bool timed, F&& call) {
  ++script_calls_;
  if (timed) StartEnterLua();
  try {
    call();
  } catch (...) {
    if (timed) EndEnterLua();
    --script_calls_;
    throw;
  }
  if (timed) EndEnterLua();
  --script_calls_;
  AfterScriptCall();
}

void GameEntry::AfterScriptCall() {
  // A delivery below returns through here too: the loop that runs already takes what it queued.
  if (script_calls_ > 0 || draining_) return;
  draining_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{draining_};
  // One loop, oldest first; what a delivery queues goes to the back and is taken in the same loop.
  while (!pending_events_.empty() && !destroy_pending_ && is_inited_ && game_lua_entry_) {
    PendingEvent e = std::move(pending_events_.front());
    pending_events_.pop_front();
    if (e.name == "OnLogError") {
      DeliverLogError(std::get<std::string>(e.value));
    } else {
      AppEvent(e.name.c_str(), std::move(e.value));
    }
  }
  if (destroy_pending_) {
    destroy_pending_ = false;
    pending_events_.clear();
    FinishDestroy();
  }
}

void GameEntry::AppEvent(const char* name, LuaAppEventValue value) {
  if (!is_inited_ || !game_lua_entry_) return;
  if (ScriptCallRunning()) {
    pending_events_.push_back({name, std::move(value)});
    return;
  }
  CallScripts(false, [&] { game_lua_entry_->AppEvent(name, value); });
}

void GameEntry::Update() {
  if (need_restart_) Restart();
  if (is_inited_ && game_lua_entry_) {
    CallScripts(true, [this] {
      game_lua_entry_->Update(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
    });
  }
  Call(GameEntryServices::Get().update_bundles);
}

void GameEntry::FixedUpdate() {
  if (!is_inited_ || !game_lua_entry_) return;
  CallScripts(true, [this] { game_lua_entry_->FixedUpdate(engine::Time::fixedDeltaTime()); });
}

void GameEntry::LateUpdate() {
  if (is_inited_ && game_lua_entry_) {
    CallScripts(true, [this] { game_lua_entry_->LateUpdate(engine::Time::deltaTime()); });
    JudgeRun();
  }
  GameLog::LaterUpdate();
}

void GameEntry::OnApplicationPause(bool paused) { AppEvent("OnApplicationPause", paused); }

void GameEntry::OnApplicationFocus(bool has_focus) { AppEvent("OnApplicationFocus", has_focus); }

void GameEntry::OnLowMemory() { AppEvent("OnLowMemory", {}); }

bool GameEntry::OnWantsToQuit() {
  engine::Debug::Log("GameEntry.OnWantsToQuit");
  AppEvent("OnWantsToQuit", {});
  return allow_quit_;
}

void GameEntry::OnQuitting() {
  engine::Debug::Log("GameEntry.OnQuitting");
  AppEvent("OnQuitting", {});
  if (ScriptCallRunning()) {
    // Quitting from inside a call: the shutdown follows the call and the queued "OnQuitting".
    destroy_pending_ = true;
    return;
  }
  Shutdown();
}

void GameEntry::OnAudioConfigurationChanged(bool device_was_changed) {
  AppEvent("OnAudioConfigurationChanged", device_was_changed);
}

void GameEntry::OnLogError(const std::string& log) {
  if (!is_inited_ || !game_lua_entry_) return;
  // An error line logged while the scripts handled "OnLogError" comes back here (the engine delivers
  // lines logged inside a log handler on the next frame); forwarding it again would never end.
  for (auto it = log_error_echoes_.begin(); it != log_error_echoes_.end(); ++it) {
    if (*it == log) {
      log_error_echoes_.erase(it);
      return;
    }
  }
  if (in_log_error_) return;
  // The failing call is still on the stack (the message handler logs before unwinding): later.
  if (ScriptCallRunning()) {
    pending_events_.push_back({"OnLogError", log});
    return;
  }
  DeliverLogError(log);
}

void GameEntry::DeliverLogError(const std::string& log) {
  if (!is_inited_ || !game_lua_entry_) return;
  in_log_error_ = true;
  const std::thread::id main_thread = std::this_thread::get_id();
  const int hook = engine::Application::AddLogMessageReceivedThreaded(
      [this, main_thread](const std::string& text, const std::string&, engine::LogType type) {
        if (std::this_thread::get_id() != main_thread) return;
        if (type == engine::LogType::Error || type == engine::LogType::Exception) log_error_echoes_.push_back(text);
      });
  try {
    ++script_calls_;
    game_lua_entry_->AppEvent("OnLogError", log);
    --script_calls_;
  } catch (...) {
    --script_calls_;
    engine::Application::RemoveLogMessageReceivedThreaded(hook);
    in_log_error_ = false;
    throw;
  }
  engine::Application::RemoveLogMessageReceivedThreaded(hook);
  in_log_error_ = false;
  AfterScriptCall();
}

void GameEntry::isNetworkError(bool v) {
  engine::GameObject* nn = no_network_.Get();
  if (nn && nn->activeSelf() != v) nn->SetActive(v);
}

void GameEntry::RequestRestart(int type) {
  engine::Debug::Log("GameEntry.Restart: " + std::to_string(type));
  restart_type_ = type;
  need_restart_ = true;
}

void GameEntry::Reload() {
  if (!game_lua_entry_) throw std::runtime_error("GameEntry.Reload: the Lua side is not running");
  game_lua_entry_->Check2Reload();
}

void GameEntry::QuitApplication(int exit_code) {
  allow_quit_ = true;
  engine::Application::Quit(exit_code);
}

void GameEntry::QuitFromScripts(int exit_code) {
  if (GameEntry* entry = Instance()) {
    entry->QuitApplication(exit_code);
  } else {
    engine::Application::Quit(exit_code);
  }
}

void GameEntry::Shutdown() {
  run_frames_left_ = 0;
  pending_events_.clear();
  if (is_inited_) {
    if (game_lua_entry_) {
      // "GameDestroy" runs inside the window; the runtime's watchdog watches the finalizers the close
      // runs too. Counted as a script call, so that a destroy from
      // inside it waits for this shutdown instead of nesting.
      ++script_calls_;
      StartEnterLua();
      game_lua_entry_->DoDestroy([this] { EndEnterLua(); });
      --script_calls_;
      destroy_pending_ = false;
    }
    game_lua_entry_.reset();
    is_inited_ = false;
  }
  Call(GameEntryServices::Get().clear_bundles);
  GameLog::CloseGameLog();
}

void GameEntry::DoDestroy() {
  engine::Debug::Log("GameEntry.DoDestroy");
  StopAllCoroutines();
  // Only the registered entry owns the game: a duplicate's end must not clear its bundles or close its log.
  if (!IsRegisteredInstance()) return;
  Unsubscribe();
  if (ScriptCallRunning()) {
    // Closing the state now would free it under the running call: shut down once the call returned.
    // The runtime's watchdog goes on watching the state to its close.
    destroy_pending_ = true;
    if (script_calls_ == 0) {
      // Not one of the entry's own calls (a callback into the scripts): nothing returns through the entry,
      // so the Lua side closes when that call has returned, checked once per frame phase.
      ShutdownWhenIdle();
    }
    return;
  }
  FinishDestroy();
}

void GameEntry::ShutdownWhenIdle() {
  // The Lua side leaves the entry (whose memory ends with the frame) with everything its shutdown needs.
  std::shared_ptr<GameLuaEntry> lua(game_lua_entry_.release());
  const bool inited = is_inited_;
  const bool owns_log = owns_log_;
  is_inited_ = false;
  owns_log_ = false;
  destroy_pending_ = false;
  pending_events_.clear();
  auto done = std::make_shared<bool>(false);
  auto id = std::make_shared<int>(0);
  engine::FrameLoop* loop = engine::FrameLoop::Current();
  auto finish = [lua, inited, owns_log, done, id, loop] {
    lua_Debug ar;
    if (*done || (lua && lua->lua_state() && lua_getstack(lua->lua_state(), 0, &ar) == 1)) return;
    *done = true;
    if (lua && inited) lua->DoDestroy();
    Call(GameEntryServices::Get().clear_bundles);
    GameLog::CloseGameLog();
    if (owns_log) GameLog::SetLogErrorHandler(nullptr);
    if (loop && *id) loop->RemoveHook(*id);
  };
  if (loop) {
    *id = loop->AddHook(engine::LoopPhase::Render, finish);
  } else {
    engine::Debug::LogError("GameEntry.DoDestroy: destroyed inside a script call without a frame loop; the Lua side stays open");
    static std::vector<std::shared_ptr<GameLuaEntry>> kept;
    kept.push_back(lua);
  }
}

void GameEntry::FinishDestroy() {
  Shutdown();
  if (owns_log_) {
    GameLog::SetLogErrorHandler(nullptr);
    owns_log_ = false;
  }
}

void GameEntry::Restart() {
  run_frames_left_ = 0;  // a start ended by a restart before it ran is told nothing
  if (engine::GameObject* loading = loading_ui_.Get()) loading->SetActive(true);
  if (is_inited_) {
    // "GameDestroy" and the finalizers of the state's close run in call windows of their own, still
    // watched; a break aimed at the closed state finds no window and is dropped.
    ++script_calls_;  // a destroy from inside "GameDestroy" waits for it
    if (game_lua_entry_) game_lua_entry_->DoDestroy();
    --script_calls_;
    game_lua_entry_.reset();
    is_inited_ = false;
    if (destroy_pending_) {
      destroy_pending_ = false;
      FinishDestroy();
      return;
    }
  }
  Call(GameEntryServices::Get().clear_shaders);
  Call(GameEntryServices::Get().clear_bundles);
  need_restart_ = false;
  if (start_game_.IsRunning()) StopCoroutine(start_game_);
  start_game_ = StartCoroutine(StartGame());
}

void GameEntry::StartEnterLua() {
  lua_State* L = game_lua_entry_ ? game_lua_entry_->lua_state() : nullptr;
  if (L) engine::lua::BeginBreakWindow(L);
  window_l_ = L;
}

void GameEntry::EndEnterLua() {
  if (window_l_) engine::lua::EndBreakWindow(window_l_);
  window_l_ = nullptr;
}

double GameEntry::last_enter_lua_time() {
  return engine::lua::CallStartedAt(game_lua_entry_ ? game_lua_entry_->lua_state() : nullptr);
}

void GameEntry::ReportLastResort(const char* line) {
  // Another thread, while the main thread is stuck in the scripts. The log file first, with the lines
  // the stuck frame collected before it: stderr may be a pipe nobody reads, and the runtime ends the
  // process at its bound whether this returned or not.
  GameLog::WriteLastLine(line, std::chrono::milliseconds(1000));
  // Then the threaded log handlers (the client's stderr).
  engine::Debug::LogError(line);
  std::fflush(nullptr);
}

void GameEntry::ReportPanic(const char* line) {
  // No log call: the error handlers would run the scripts again while the process aborts.
  GameLog::WriteLastLine(line, std::chrono::milliseconds(1000));
}

void GameEntry::StartWatchDeadLoop() {
  // The runtime's watchdog watches every state from its first line to its close; nothing to start but
  // the watchdog itself, should no state have been made yet.
  engine::lua::StartWatchdog();
}

void GameEntry::StopWatchDeadLoop() {
  // Nothing to stop: the watchdog is the runtime's and stops watching a state when it closes.
}

bool GameEntry::watchdog_running() const {
  lua_State* L = game_lua_entry_ ? game_lua_entry_->lua_state() : nullptr;
  return L != nullptr && engine::lua::WatchdogRunning();
}
