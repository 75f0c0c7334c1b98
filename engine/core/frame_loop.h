// FrameLoop: drives the engine: one Step is one frame.
//
//   FrameLoop loop;                       // resets the engine's global state (one loop at a time)
//   loop.RunFrames(3, 1.0f / 30);         // deterministic: three frames of 1/30 s
//   loop.UseRealClock(); loop.StepRealtime();   // or real time
//
// Order within a frame (as mainstream engines do it):
//   1. frame count and clocks advance, injected input is applied, log lines from other threads delivered
//   2. queued scene operations (loads, activations, unloads)
//   3. Start of every behaviour enabled since the last frame (repeated for behaviours enabled by a Start)
//   4. fixed steps, 0..n: FixedUpdate, physics (when Physics::autoSimulation), WaitForFixedUpdate routines
//   5. Update
//   6. routines waiting for a frame, seconds, a condition, a routine or an operation
//   7. hooks of phase Animation (engine/animation evaluates here)
//   8. LateUpdate
//   9. hooks of phase Render (cameras, canvases)
//  9b. the OnGUI passes of the immediate-mode interface (see SetGuiDriver)
//  10. WaitForEndOfFrame routines
//  11. deferred destroys that came due
//  12. a pending quit request (Application::Quit)
//
// Construction resets every engine static (time, input, application settings and events, screen, player
// preferences, scenes) and creates the empty active scene "Untitled"; destruction destroys every object
// (OnDisable, OnDestroy) and resets the state again. Single-threaded: use the loop from one thread.
#pragma once

#include <functional>
#include <memory>

namespace engine {

class Behaviour;

enum class LoopPhase { EarlyUpdate, Animation, Render };

class FrameLoop {
 public:
  // Fixed steps one frame runs at most; a longer backlog (a huge time scale, a tiny fixed step) is dropped,
  // so a script's number cannot make a frame endless.
  static constexpr int kMaxFixedStepsPerFrame = 10000;

  FrameLoop();
  ~FrameLoop();
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  // The running loop, null when none.
  static FrameLoop* Current();

  // One frame with real elapsed time dt (seconds, >= 0; negative counts as 0). The virtual clock advances by
  // dt unless a real or injected clock is in use.
  void Step(float dt);
  // One frame whose dt is the clock's time since the previous frame (the first frame: 0).
  void StepRealtime();
  // Runs frames of dt until n were run or the application quit; returns the number run.
  int RunFrames(int n, float dt);
  // Runs frames of dt until `seconds` of unscaled time passed or the application quit; returns frames run.
  int RunFor(double seconds, float dt);

  // Real time: steady clock since this call. The clock answers seconds, monotonic.
  void UseRealClock();
  void SetClock(std::function<double()> clock);
  double clockNow() const;

  // Engine-side per-frame work (animation, rendering, physics worlds): called every frame in its phase,
  // in the order added. Returns a token for RemoveHook.
  int AddHook(LoopPhase phase, std::function<void()> hook);
  void RemoveHook(int id);
  // Adds `fn` to the running loop's phase unless it is there already: engine services that start on first
  // use hook themselves this way, once per loop (a later loop is hooked again by the next use). True when
  // added now; false when it was there or no loop runs.
  static bool AddHookOnce(LoopPhase phase, void (*fn)());

  // The immediate-mode interface (engine/gui/immediate_gui.h) drives the OnGUI passes. In a frame where
  // some behaviour is listed for OnGUI (only overrides stay listed), the loop calls the driver once after
  // the Render phase; the driver calls `pass` once per pass, and `pass` calls OnGUI of every listed
  // behaviour in listing order, with hooks.before(b) ahead of each call and hooks.after() behind it (also
  // when OnGUI threw). Without a driver the loop runs one pass without hooks. Process-wide, not reset by a
  // new loop; engine/gui's registration installs it.
  struct GuiPassHooks {
    void (*before)(Behaviour*) = nullptr;
    void (*after)() = nullptr;
  };
  using GuiPass = void (*)(const GuiPassHooks& hooks);
  using GuiDriver = void (*)(GuiPass pass);
  static void SetGuiDriver(GuiDriver driver);
  static GuiDriver guiDriver();

  // True once a quit request went through; RunFrames and RunFor stop.
  bool hasQuit() const;
  // Quits now as a request that went through does (OnApplicationQuit, `quitting`, preferences saved)
  // without asking the wantsToQuit handlers: for a stop that is not the scripts' to refuse, such as an
  // operating-system signal. Between frames only; does nothing once quit.
  void QuitWithoutAsking(int exitCode);
  // True while a Step runs.
  bool inFrame() const;

  // Number of behaviours in the Update list (for tests and diagnostics).
  size_t updateListSize() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
