// Internal: the engine's global state behind the static facades (Time, Application, SceneManager...).
// Not part of the manual; only engine/core sources include it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/async_operation.h"
#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/input.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene_manager.h"
#include "engine/core/screen.h"
#include "engine/math/rect.h"

namespace engine {

class RoutineState : public std::enable_shared_from_this<RoutineState> {
 public:
  enum class Wait { Step, Frame, Seconds, Realtime, Until, While, EndOfFrame, FixedUpdate, Routine, Done };

  Behaviour* owner = nullptr;
  std::vector<std::shared_ptr<Enumerator>> stack;  // nested routines, innermost last
  Wait wait = Wait::Step;
  double until = 0;
  int frame = 0;
  std::function<bool()> predicate;
  std::shared_ptr<RoutineState> other;
  std::vector<std::weak_ptr<RoutineState>> waiters;  // routines waiting for this one to end
  bool stepping = false;
  bool stop_requested = false;

  bool running() const { return wait != Wait::Done; }
  // Runs steps until the routine waits or ends.
  void Advance();
  // Ends the routine (deferred to the end of the running step when called from inside it).
  void Stop();

 private:
  void Finish();
};

namespace detail {

enum ListKind { kFixed = 0, kUpdate = 1, kLate = 2, kEnabled = 3, kGui = 4, kListCount = 5 };

struct SceneData {
  int handle = 0;
  std::string name;
  std::string path;
  int build_index = -1;
  bool loaded = false;
  bool dont_destroy = false;
  // Destroyed roots stay in place until enough gathered to compact the list once (see DropDestroyed).
  std::vector<std::shared_ptr<GameObject>> roots;
  size_t dead_roots = 0;
};

class SceneAsyncOperation final : public AsyncOperation {
 public:
  using AsyncOperation::Complete;
  using AsyncOperation::Fail;
  using AsyncOperation::SetProgress;
};

struct SceneOp {
  enum class Kind { Load, Unload } kind = Kind::Load;
  std::shared_ptr<SceneAsyncOperation> op;
  bool sync = false;
  long seq = 0;
  // load
  SceneSource::Info info;
  std::shared_ptr<SceneSource> source;
  LoadSceneMode mode = LoadSceneMode::Single;
  std::unique_ptr<SceneBuilder> builder;
  int scene = 0;  // handle of the scene being built / unloaded
  bool built = false;
};

struct DeferredDestroy {
  std::weak_ptr<Object> object;
  double due = 0;
};

struct EngineState {
  // --- frame loop lists ---
  std::vector<Behaviour*> start;
  std::vector<Behaviour*> lists[kListCount];
  bool holes[kListCount] = {};
  std::vector<std::shared_ptr<RoutineState>> routines;
  std::vector<DeferredDestroy> deferred;
  std::vector<std::shared_ptr<void>> graveyard;  // keeps destroyed objects' memory until the frame ends
  // Where the graveyard cannot grow (memory full), a few fixed places that need no allocation.
  std::array<std::shared_ptr<void>, 256> graveyard_overflow;
  size_t graveyard_overflow_used = 0;
  bool in_frame = false;

  // --- time ---
  double time = 0, unscaled_time = 0, fixed_time = 0, level_load_time = 0;
  float delta = 0, unscaled_delta = 0, smooth_delta = 0;
  float fixed_delta = 0.02f, time_scale = 1.0f, max_delta = 1.0f / 3.0f;
  int frame_count = 0;
  bool in_fixed = false;
  double virtual_clock = 0;
  std::function<double()> clock;
  double clock_origin = 0;
  std::function<int64_t()> utc_clock;  // DateTime's, null: the system clock

  // --- application ---
  std::string persistent_path, streaming_path, data_path, cache_path;
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  std::string version = "0.1.0", product_name = "gameclient", identifier = "gameclient";
  NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  SystemLanguage language = SystemLanguage::English;
  int target_frame_rate = -1;
  bool run_in_background = false;
  bool playing = false, focused = true, paused = false;
  std::vector<std::string> opened_urls;
  bool quit_requested = false, has_quit = false;
  int exit_code = 0;
  Event<> quitting, low_memory;
  Event<bool> focus_changed, pause_changed, audio_changed;
  std::vector<std::pair<int, std::function<bool()>>> wants_to_quit;
  int wants_to_quit_id = 0;
  Event<const std::string&, const std::string&, LogType> log_received;
  bool delivering_log = false;

  // --- screen ---
  int screen_w = 1920, screen_h = 1080;
  float dpi = 440;
  int sleep_timeout = SleepTimeout::SystemSetting;
  Rect safe_area{0, 0, 1920, 1080};
  ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
  bool full_screen = true;

  // --- physics ---
  bool auto_simulation = true;
  std::function<void(float)> simulate_hook;
  int simulate_count = 0;
  bool queries_hit_triggers = true;

  // --- system info ---
  int memory_mb = 4096, graphics_mb = 1024, processors = 8;
  bool instancing = true;
  std::string device_model = "Headless", device_name = "headless", device_id = "headless-0",
              operating_system = "Linux";

  // --- scenes ---
  std::map<int, SceneData> scenes;
  std::vector<int> loaded_order;  // loaded (and loading) scenes, not DontDestroyOnLoad
  int active_scene = 0;
  int dont_destroy_scene = 0;
  int next_scene_handle = 0;
  std::vector<int> creation_target;  // scene being built: new roots go there
  std::vector<std::shared_ptr<SceneSource>> sources;
  std::deque<SceneOp> scene_ops;
  long scene_op_seq = 0;
  std::shared_ptr<SceneOp> current_scene_op;
  Event<Scene, LoadSceneMode> scene_loaded;
  Event<Scene> scene_unloaded;
  Event<Scene, Scene> active_scene_changed;
};

EngineState& State();
// Destroys every object and routine, then resets all state to its defaults (a fresh active scene).
void ResetEngineState();
void EnsureScenes();
// Engine subfolders with state of their own (render targets, settings) reset it with the core's,
// after the objects were destroyed. Hooks run in the order added; adding one twice adds it once.
void AddEngineResetHook(void (*hook)());

// Frame loop list maintenance (Behaviour enables/disables).
void RegisterBehaviour(Behaviour* b);
void UnregisterBehaviour(Behaviour* b);
void RegisterCallbacks(Behaviour* b);
void UnlistCallback(Behaviour* b, int kind);
// Keeps a destroyed object until the frame ends. It never throws: with memory full it uses the
// overflow places, and past those the object goes at once (the last resort, for a destroy at quit).
void Bury(std::shared_ptr<void> p) noexcept;
// Lets the buried objects go (the frame's end, the engine's reset).
void ClearGraveyard() noexcept;

// Scenes
SceneData* FindScene(int handle);
int CreateSceneData(std::string name, std::string path, int build_index, bool loaded);
int CreationTargetScene();
void ProcessSceneOperations();
void DestroySceneObjects(SceneData& scene);

// Sibling lists (scene roots, a transform's children) keep a destroyed object's entry in place, so destroying N
// objects costs O(N) instead of an erase from the middle of the list each. NoteDestroyed counts one more such
// entry and compacts the list once they are at least half of it; DropDestroyed compacts it now (for readers
// that count or index the list). Order is kept either way.
void NoteDestroyed(std::vector<std::shared_ptr<GameObject>>& list, size_t& dead);
void DropDestroyed(std::vector<std::shared_ptr<GameObject>>& list, size_t& dead);

// Input / log / prefs hooks used by the frame loop
void ResetInput();
void DeliverQueuedLogs();
void ResetLogState();
void ResetPlayerPrefs();
bool IsMainThread();

}  // namespace detail
}  // namespace engine

namespace engine::detail {
// The frame loop's passes (friend of the classes whose internals it walks).
struct Loop {
  static void RunStarts();
  static void RunCallbacks(int kind);
  static void ResumeRoutines(RoutineState::Wait phase);
  static void RunDeferredDestroys();
  static void Compact();
  static void Broadcast(const std::function<void(Behaviour*)>& f);
  static void RefreshActivity(GameObject* go);
};
}  // namespace engine::detail
