#pragma once
// GameEntry: the component that boots the framework and drives the scripts. It sits on the persistent boot
// object (next to SDK), whose first child is the loading screen with "Loading/SafeArea/NoNetwork" below
// the object, and exists once (Singleton<GameEntry>).
//
//   GameObject* boot = GameObject::Create("GameEntry", nullptr, false);
//   GameObject* loading = GameObject::Create("Loading", boot->transform());     // first child
//   ... "Loading/SafeArea/NoNetwork" ...
//   boot->AddComponent<SDK>();  boot->AddComponent<GameEntry>();  boot->SetActive(true);
//
// Life: wake (physics auto-simulation off, singleton registration, GameLog opened) -> first frame
// (screen never sleeps, StartGame) -> StartGame over several frames: loading screen shown, SDK.InitSDK,
// AssetBundleManager.Initialize, GameResourceMgr.PreLoadAssets, ShaderMgr.InitByGame, GameLuaEntry.DoInit,
// application handlers, is_inited -> running: "GameUpdate", "GameFixedUpdate", "GameLateUpdate"
// each inside the watchdog window, application events through "GameAppEvent" -> quitting or destruction.
// The later subsystems' services are reached through GameEntryServices (game_entry_services.h).
//
// Watchdog: the runtime's (engine/lua/lua_runtime.h), which looks once a second at every state and
// asks the break of a script call that began more than kWatchCheckTime (40) seconds ago on the call
// clock (NativeAppUtils::GetTimeStamp here), so the call ends with a script error and the game goes
// on. It watches every call into the scripts from the first line of the main script to the close of
// the state, whatever the scripts destroy (the boot object included): the runtime opens a call window
// at the protected call all of them pass (the main script, "GameInit", application events, callbacks
// of loads, tweens, widgets and timers, "GameDestroy" and the finalizers run when the state closes),
// and for the frame functions StartEnterLua's window. A call the break cannot end ends the process (the
// runtime's last resort, its line in the log).
//
// Mended faults: an error raised while the scripts handle "OnLogError" is written to the log but not
// forwarded again (the rule that keeps a handler which logs errors from feeding itself forever); a duplicate
// entry neither opens nor closes the log, nor clears the running game's bundles; a break asked of a state
// that has closed is dropped; a start-up that cannot go on is visible through startup_failed(). Application
// events that arrive while a script call runs (an error line of the failing call, logged by the message
// handler before the stack unwinds) are queued and delivered in order once the call has returned, each in a
// call window of its own, by one loop (no recursion, linear in their number: a call that logs 50,000 errors
// delivers 50,000). Destroying the entry or its object from inside a script call shuts down only after that
// call has returned (still watched); the object's memory lives until the frame ends.
//
// Main thread only.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "host/game_lua_entry.h"
#include "host/singleton.h"

class GameEntry : public Singleton<GameEntry> {
 public:
  static constexpr int kWatchCheckTime = 40;

  // The quality settings changed; raised only by SendOnQualitySettingChanged.
  static engine::Event<>& OnQualitySettingChanged();
  static void SendOnQualitySettingChanged();

  GameEntry();
  ~GameEntry() override;

  // --- engine callbacks ---
  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool has_focus) override;
  void DoDestroy() override;

  // --- operations ---
  engine::Routine StartGame();
  void Restart();
  void StartEnterLua();
  void EndEnterLua();
  void StartWatchDeadLoop();
  void StopWatchDeadLoop();

  void OnLowMemory();
  bool OnWantsToQuit();
  void OnQuitting();
  void OnAudioConfigurationChanged(bool device_was_changed);
  void OnLogError(const std::string& log);

  // Shows or hides no_network when it differs from `v` (the SDK bridge drives it).
  void isNetworkError(bool v);

  // --- what the scripts' GameEntry table does ---
  // Logs "GameEntry.Restart: <type>", stores it and asks for a restart at the next frame.
  void RequestRestart(int type);
  // Event 901 for every changed override script; throws std::runtime_error without a Lua side.
  void Reload();
  // Allows the quit, then asks the engine to quit with that exit status (os.exit comes here too).
  void QuitApplication(int exit_code = 0);

  // --- state ---
  bool is_inited() const { return is_inited_; }
  bool need_restart() const { return need_restart_; }
  int restart_type() const { return restart_type_; }
  void set_restart_type(int v) { restart_type_ = v; }
  bool allow_quit() const { return allow_quit_; }
  engine::GameObject* loading_ui() const { return loading_ui_.Get(); }
  engine::GameObject* no_network() const { return no_network_.Get(); }
  GameLuaEntry* game_lua_entry() const { return game_lua_entry_.get(); }
  // The runtime's watchdog watches the entry's state (it does from the state's first line to its close).
  bool watchdog_running() const;
  // When the call into the scripts now running began (NativeAppUtils::GetTimeStamp), 0 when none runs.
  double last_enter_lua_time();
  // True when the latest StartGame ended without reaching the running state (the failure was logged).
  bool startup_failed() const;
  // The step the running start-up awaits ("SDK.InitSDK", "AssetBundleManager.Initialize",
  // "GameResourceMgr.PreLoadAssets", "GameLuaEntry.DoInit"), or "" when none runs.
  const char* startup_step() const { return start_game_.IsRunning() ? startup_step_ : ""; }
  // How many start-ups reached the running state (tests and the client).
  int startup_count() const { return startup_count_; }

  // A start has run once GameInit ended and this many frames after it ran (each frame's GameUpdate,
  // physics steps and GameLateUpdate) with no script error raised out of an entry function; then, or at
  // the first such error, GameEntryServices::startup_ran is told.
  static constexpr int kRunFrames = 30;
  // Frames still to run before the latest start has run; 0 when it is judged or ended.
  int run_frames_left() const { return run_frames_left_; }

  // Tests: the runtime watchdog's pause between two looks (default 1000 ms).
  static void SetWatchIntervalForTest(int milliseconds);

 private:
  void Shutdown();
  // At the end of each frame while the latest start is judged (run_frames_left_ > 0).
  void JudgeRun();
  void FinishDestroy();
  void ShutdownWhenIdle();
  // A script call runs on the Lua side now: one of the entry's own, or any other on its state.
  bool ScriptCallRunning() const;
  // Runs one call into the scripts (timed: inside the watchdog window), then what waited for it.
  template <class F>
  void CallScripts(bool timed, F&& call);
  void AfterScriptCall();
  // Delivers an application event now, or queues it while a script call runs.
  void AppEvent(const char* name, LuaAppEventValue value);
  void DeliverLogError(const std::string& log);
  void Subscribe();
  void Unsubscribe();
  static void QuitFromScripts(int exit_code);
  static void ReportLastResort(const char* line);
  // A Lua panic, on the main thread as the process aborts: the log file gets the frame's collected lines
  // and the line (stderr gets it from the runtime).
  static void ReportPanic(const char* line);
  bool IsRegisteredInstance() const { return Instance() == this; }

  std::unique_ptr<GameLuaEntry> game_lua_entry_;
  engine::Ref<engine::GameObject> loading_ui_;
  engine::Ref<engine::GameObject> no_network_;
  bool is_inited_ = false;
  bool need_restart_ = false;
  int restart_type_ = 0;
  bool allow_quit_ = false;
  bool in_log_error_ = false;
  int script_calls_ = 0;         // the entry's own calls into the scripts now on the stack
  bool destroy_pending_ = false;  // destroyed during a script call: FinishDestroy after it
  struct PendingEvent {
    std::string name;
    LuaAppEventValue value;
  };
  std::deque<PendingEvent> pending_events_;
  bool draining_ = false;  // AfterScriptCall's loop is running
  std::vector<std::string> log_error_echoes_;  // error lines the scripts' own handler raised
  bool owns_log_ = false;
  int startup_count_ = 0;
  int run_frames_left_ = 0;
  int run_errors_before_ = 0;  // the runtime's entry errors when the judged frames began
  const char* startup_step_ = "";
  bool startup_finished_ = false;
  engine::Coroutine start_game_;

  lua_State* window_l_ = nullptr;  // the state whose break window StartEnterLua opened (main thread)

  int low_memory_token_ = 0;
  int wants_to_quit_token_ = 0;
  int quitting_token_ = 0;
  int audio_token_ = 0;
};
