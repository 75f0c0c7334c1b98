// Time: the clocks of the frame loop, read anywhere on the main thread.
//
// Per frame (FrameLoop::Step with the real elapsed step dt):
//   unscaledDeltaTime = dt;  deltaTime = min(dt, maximumDeltaTime) * timeScale;
//   time += deltaTime;       unscaledTime += dt;
// Fixed steps: the scaled time of the frame is accumulated and one FixedUpdate runs per whole fixedDeltaTime
// (0..n per frame; timeScale 0 means none, maximumDeltaTime caps them, and at most
// FrameLoop::kMaxFixedStepsPerFrame run, the rest of a longer backlog dropped). Inside a fixed step deltaTime reads
// fixedDeltaTime and time reads fixedTime.
// realtimeSinceStartup comes from the loop's clock: by default a virtual clock advanced by each Step's dt
// (deterministic), or real time when the loop runs on a real clock (FrameLoop::UseRealClock) or a clock that
// tests inject.
#pragma once

namespace engine {

class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static float smoothDeltaTime();
  static float fixedDeltaTime();
  // Out-of-range values (<= 0) are refused and logged.
  static void SetFixedDeltaTime(float step);
  static float fixedUnscaledDeltaTime();
  static float timeScale();
  // Negative and non-finite values are refused and logged.
  static void SetTimeScale(float scale);
  static float time();
  static double timeAsDouble();
  static float unscaledTime();
  static double unscaledTimeAsDouble();
  static float fixedTime();
  static float realtimeSinceStartup();
  static double realtimeSinceStartupAsDouble();
  static float timeSinceLevelLoad();
  // Frames begun so far (1 during the first frame).
  static int frameCount();
  static float maximumDeltaTime();
  static void SetMaximumDeltaTime(float value);
  static bool inFixedTimeStep();
};

}  // namespace engine
