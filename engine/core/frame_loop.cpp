#include "engine/core/frame_loop.h"

#include <algorithm>
#include <chrono>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/physics.h"
#include "engine/core/player_prefs.h"
#include "engine/core/time.h"

namespace engine {

using detail::State;

namespace detail {

void Loop::RunStarts() {
  auto& st = State();
  // Starts may enable further behaviours; those start in this same pass.
  for (size_t i = 0; i < st.start.size(); ++i) {
    Behaviour* b = st.start[i];
    if (!b) continue;
    st.start[i] = nullptr;
    b->start_slot_ = -1;
    b->started_ = true;
    try {
      b->Start();
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
    if (b->active_enabled_ && !b->IsDestroyed()) RegisterCallbacks(b);
  }
  st.start.clear();
}

// How far ahead a callback pass fetches behaviours: a pass over many behaviours is otherwise one chain of
// cache misses after another, while the work of a callback is often small. Only the object's first line,
// which every call reads (fetching more of each object costs a pass over many small behaviours more than the
// calls themselves), and only in passes too long for their objects to stay in the cache between frames.
constexpr size_t kFetchAhead = 8;
constexpr int kFetchBytes = 64;
constexpr size_t kFetchFrom = 4096;

void Loop::RunCallbacks(int kind) {
  auto& list = State().lists[kind];
  // Behaviours listed during this pass join at the next one.
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    if (n >= kFetchFrom && i + kFetchAhead < n)
      if (const char* ahead = reinterpret_cast<const char*>(list[i + kFetchAhead]))
        for (int at = 0; at < kFetchBytes; at += 64) __builtin_prefetch(ahead + at);
    Behaviour* b = list[i];
    if (!b) continue;
    try {
      switch (kind) {
        case kFixed:
          b->FixedUpdate();
          break;
        case kUpdate:
          b->Update();
          break;
        default:
          b->LateUpdate();
          break;
      }
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
  }
}

void Loop::ResumeRoutines(RoutineState::Wait phase) {
  auto& st = State();
  const size_t n = st.routines.size();
  for (size_t i = 0; i < n && i < st.routines.size(); ++i) {
    std::shared_ptr<RoutineState> r = st.routines[i];
    if (!r->running() || r->stepping) continue;
    using W = RoutineState::Wait;
    bool due = false;
    if (phase == W::FixedUpdate || phase == W::EndOfFrame) {
      due = r->wait == phase;
    } else {
      // Waits checked after Update; none resumes in the frame it was set.
      switch (r->wait) {
        case W::Frame:
          due = r->frame < st.frame_count;
          break;
        case W::Seconds:
          due = r->frame < st.frame_count && st.time >= r->until;
          break;
        case W::Realtime:
          due = r->frame < st.frame_count && Time::realtimeSinceStartupAsDouble() >= r->until;
          break;
        case W::Until:
          due = r->predicate && r->predicate();
          break;
        case W::While:
          due = !r->predicate || !r->predicate();
          break;
        case W::Routine:
          due = r->frame < st.frame_count && (!r->other || !r->other->running());
          break;
        default:
          break;
      }
    }
    if (due && r->running()) {
      r->predicate = nullptr;
      r->other.reset();
      r->wait = W::Step;
      r->Advance();
    }
  }
  st.routines.erase(
      std::remove_if(st.routines.begin(), st.routines.end(), [](const auto& r) { return !r->running(); }),
      st.routines.end());
}

void Loop::RunDeferredDestroys() {
  auto& st = State();
  // Destroys requested by OnDestroy of a destroyed object run in this pass too.
  for (int guard = 0; guard < 100 && !st.deferred.empty(); ++guard) {
    std::vector<DeferredDestroy> due;
    std::vector<DeferredDestroy> later;
    for (auto& d : st.deferred) {
      (d.due <= st.time ? due : later).push_back(std::move(d));
    }
    st.deferred = std::move(later);
    if (due.empty()) break;
    for (auto& d : due) {
      if (auto obj = d.object.lock()) Object::DestroyImmediate(obj.get());
    }
  }
}

void Loop::RefreshActivity(GameObject* go) {
  go->UpdateActiveInHierarchy();
}

void Loop::Compact() {
  auto& st = State();
  for (int k = 0; k < kListCount; ++k) {
    if (!st.holes[k]) continue;
    auto& list = st.lists[k];
    size_t w = 0;
    for (size_t r = 0; r < list.size(); ++r) {
      if (Behaviour* b = list[r]) {
        b->slot_[k] = static_cast<int>(w);
        list[w++] = b;
      }
    }
    list.resize(w);
    st.holes[k] = false;
  }
}

void Loop::Broadcast(const std::function<void(Behaviour*)>& f) {
  auto& list = State().lists[kEnabled];
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = list[i];
    if (!b) continue;
    try {
      f(b);
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
  }
}

}  // namespace detail

struct FrameLoop::Impl {
  struct Hook {
    int id;
    LoopPhase phase;
    std::function<void()> fn;
    void (*once)() = nullptr;  // set for hooks added by AddHookOnce
  };
  std::vector<Hook> hooks;
  // The list a pass walks: a copy, so hooks may add or remove hooks; taken again only after a change,
  // so a steady frame allocates nothing.
  std::vector<Hook> running;
  bool hooks_changed = true;
  int next_hook = 0;
  bool has_last = false;
  double last_clock = 0;

  void RunHooks(LoopPhase phase) {
    if (hooks_changed) {
      running = hooks;
      hooks_changed = false;
    }
    for (auto& h : running) {
      if (h.phase != phase) continue;
      try {
        h.fn();
      } catch (const std::exception& e) {
        Debug::LogException(e);
      }
    }
  }
};

namespace {
FrameLoop* g_current = nullptr;
FrameLoop::GuiDriver g_gui_driver = nullptr;

// One pass over the OnGUI list; behaviours listed during the pass join at the next one.
void RunGuiPass(const FrameLoop::GuiPassHooks& hooks) {
  auto& list = State().lists[detail::kGui];
  const size_t n = list.size();
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    Behaviour* b = list[i];
    if (!b) continue;
    if (hooks.before) hooks.before(b);
    try {
      b->OnGUI();
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
    if (hooks.after) hooks.after();
  }
}

void RunGuiPasses() {
  const auto& list = State().lists[detail::kGui];
  if (std::none_of(list.begin(), list.end(), [](Behaviour* b) { return b != nullptr; })) return;
  if (!g_gui_driver) {
    RunGuiPass({});
    return;
  }
  try {
    g_gui_driver(&RunGuiPass);
  } catch (const std::exception& e) {
    Debug::LogException(e);
  }
}

// What a quit that went through does, asked or not.
void QuitGranted() {
  auto& st = State();
  detail::Loop::Broadcast([](Behaviour* b) { b->OnApplicationQuit(); });
  st.quitting.Invoke();
  PlayerPrefs::Save();
  st.has_quit = true;
  st.playing = false;
}
}  // namespace

void FrameLoop::SetGuiDriver(GuiDriver driver) { g_gui_driver = driver; }
FrameLoop::GuiDriver FrameLoop::guiDriver() { return g_gui_driver; }

FrameLoop::FrameLoop() : impl_(std::make_unique<Impl>()) {
  if (g_current)
    Debug::LogError("FrameLoop: a second loop was created; the first one no longer drives the engine");
  g_current = this;
  detail::ResetEngineState();
  detail::EnsureScenes();
}

FrameLoop::~FrameLoop() {
  detail::ResetEngineState();
  if (g_current == this) g_current = nullptr;
}

FrameLoop* FrameLoop::Current() {
  return g_current;
}

void FrameLoop::UseRealClock() {
  const auto origin = std::chrono::steady_clock::now();
  SetClock(
      [origin] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count(); });
}

void FrameLoop::SetClock(std::function<double()> clock) {
  auto& st = State();
  const double before = Time::realtimeSinceStartupAsDouble();
  st.clock = std::move(clock);
  // realtimeSinceStartup continues from where it was.
  st.clock_origin = (st.clock ? st.clock() : st.virtual_clock) - before;
  impl_->has_last = false;
}

double FrameLoop::clockNow() const {
  const auto& st = State();
  return st.clock ? st.clock() : st.virtual_clock;
}

int FrameLoop::AddHook(LoopPhase phase, std::function<void()> hook) {
  if (!hook) return 0;
  impl_->hooks.push_back({++impl_->next_hook, phase, std::move(hook)});
  impl_->hooks_changed = true;
  return impl_->next_hook;
}

bool FrameLoop::AddHookOnce(LoopPhase phase, void (*fn)()) {
  FrameLoop* loop = g_current;
  if (!loop || !fn) return false;
  auto& hooks = loop->impl_->hooks;
  for (const auto& h : hooks)
    if (h.once == fn && h.phase == phase) return false;
  hooks.push_back({++loop->impl_->next_hook, phase, fn, fn});
  loop->impl_->hooks_changed = true;
  return true;
}

void FrameLoop::RemoveHook(int id) {
  auto& h = impl_->hooks;
  h.erase(std::remove_if(h.begin(), h.end(), [id](const auto& x) { return x.id == id; }), h.end());
  impl_->hooks_changed = true;
}

bool FrameLoop::hasQuit() const {
  return State().has_quit;
}
void FrameLoop::QuitWithoutAsking(int exitCode) {
  auto& st = State();
  if (st.has_quit || st.in_frame) return;
  st.quit_requested = false;
  st.exit_code = exitCode;
  QuitGranted();
}
bool FrameLoop::inFrame() const {
  return State().in_frame;
}
size_t FrameLoop::updateListSize() const {
  const auto& l = State().lists[detail::kUpdate];
  return static_cast<size_t>(std::count_if(l.begin(), l.end(), [](Behaviour* b) { return b != nullptr; }));
}

void FrameLoop::StepRealtime() {
  const double now = clockNow();
  const double dt = impl_->has_last ? now - impl_->last_clock : 0.0;
  impl_->has_last = true;
  impl_->last_clock = now;
  auto& st = State();
  // With a real clock the clock itself advances; keep the virtual one from moving on top.
  const double virtual_before = st.virtual_clock;
  Step(static_cast<float>(dt));
  if (!st.clock) st.virtual_clock = virtual_before;
}

void FrameLoop::Step(float dt) {
  auto& st = State();
  if (st.has_quit || st.in_frame) return;
  if (!(dt > 0.0f)) dt = 0.0f;
  st.in_frame = true;
  st.playing = true;
  using W = RoutineState::Wait;

  // 1. clocks, input, queued log lines
  ++st.frame_count;
  if (!st.clock) st.virtual_clock += dt;
  st.unscaled_delta = dt;
  st.unscaled_time += dt;
  const float clamped = std::min(dt, st.max_delta);
  st.delta = clamped * st.time_scale;
  st.time += st.delta;
  st.smooth_delta = st.frame_count == 1 ? st.delta : st.smooth_delta + (st.delta - st.smooth_delta) * 0.2f;
  Input::BeginFrame();
  detail::DeliverQueuedLogs();
  impl_->RunHooks(LoopPhase::EarlyUpdate);

  // 2. scenes, 3. starts
  detail::ProcessSceneOperations();
  detail::Loop::RunStarts();

  // 4. fixed steps over the scaled time of this frame
  const double step = st.fixed_delta;
  const double eps = step * 1e-5;
  int fixed_steps = 0;
  while (st.fixed_time + step <= st.time + eps) {
    if (fixed_steps++ == kMaxFixedStepsPerFrame) {
      st.fixed_time = st.time;
      break;
    }
    st.fixed_time += step;
    st.in_fixed = true;
    detail::Loop::RunCallbacks(detail::kFixed);
    if (st.auto_simulation) Physics::Simulate(st.fixed_delta);
    detail::Loop::ResumeRoutines(W::FixedUpdate);
    st.in_fixed = false;
  }

  // 5. Update, 6. routines, 7. animation, 8. LateUpdate, 9. render, 9b. OnGUI passes, 10. end of frame
  detail::Loop::RunCallbacks(detail::kUpdate);
  detail::Loop::ResumeRoutines(W::Frame);
  impl_->RunHooks(LoopPhase::Animation);
  detail::Loop::RunCallbacks(detail::kLate);
  impl_->RunHooks(LoopPhase::Render);
  RunGuiPasses();
  detail::Loop::ResumeRoutines(W::EndOfFrame);

  // 11. deferred destroys
  detail::Loop::RunDeferredDestroys();

  // 12. quit request
  if (st.quit_requested) {
    st.quit_requested = false;
    bool allow = true;
    auto handlers = st.wants_to_quit;
    for (auto& [id, h] : handlers) {
      try {
        if (!h()) allow = false;
      } catch (const std::exception& e) {
        Debug::LogException(e);
      }
    }
    if (allow) QuitGranted();
  }

  detail::Loop::Compact();
  detail::ClearGraveyard();
  st.in_frame = false;
}

int FrameLoop::RunFrames(int n, float dt) {
  int run = 0;
  for (; run < n && !hasQuit(); ++run) Step(dt);
  return run;
}

int FrameLoop::RunFor(double seconds, float dt) {
  int run = 0;
  const double end = State().unscaled_time + seconds;
  if (!(dt > 0.0f)) {
    Debug::LogError("FrameLoop.RunFor: the step must be positive");
    return 0;
  }
  while (State().unscaled_time + dt * 0.5 < end && !hasQuit()) {
    Step(dt);
    ++run;
  }
  return run;
}

}  // namespace engine
