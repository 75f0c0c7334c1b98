/*
 * Answers time queries from the clock fields in the engine state and checks the few settings that
 * callers may change. The frame values are only read here, not advanced. Several getters switch on
 * in_fixed, so the same call gives fixed-step values inside a fixed step and frame values outside
 * it.
 */
#include "engine/core/time.h"

#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"

namespace engine {

using detail::State;

float Time::deltaTime() {
  const auto& st = State();
  return st.in_fixed ? st.fixed_delta : st.delta;
}
float Time::unscaledDeltaTime() {
  const auto& st = State();
  return st.in_fixed ? fixedUnscaledDeltaTime() : st.unscaled_delta;
}
float Time::smoothDeltaTime() {
  return State().smooth_delta;
}
float Time::fixedDeltaTime() {
  return State().fixed_delta;
}
void Time::SetFixedDeltaTime(float step) {
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
  if (!(step > 0.0f)) {
    Debug::LogError("Time.SetFixedDeltaTime: the step must be positive, got " + std::to_string(step));
    return;
  }
  State().fixed_delta = step;
}
float Time::fixedUnscaledDeltaTime() {
  const auto& st = State();
  // Real time covered by one fixed step: a step of 0.02 at scale 0.5 gives 0.04. At scale 0 the
  // plain step is returned, which avoids a division by zero.
  return st.time_scale > 0 ? st.fixed_delta / st.time_scale : st.fixed_delta;
}
float Time::timeScale() {
  return State().time_scale;
}
void Time::SetTimeScale(float scale) {
  // The first test catches negatives and NaN, the second infinity.
  if (!(scale >= 0.0f) || !std::isfinite(scale)) {
    Debug::LogError("Time.SetTimeScale: the scale must be a finite number of at least 0, got " + std::to_string(scale));
    return;
  }
  State().time_scale = scale;
}
float Time::time() {
  return static_cast<float>(timeAsDouble());
}
double Time::timeAsDouble() {
  return State().in_fixed ? State().fixed_time : State().time;
}
float Time::unscaledTime() {
  return static_cast<float>(State().unscaled_time);
}
double Time::unscaledTimeAsDouble() {
  return State().unscaled_time;
}
float Time::fixedTime() {
  return static_cast<float>(State().fixed_time);
}
float Time::realtimeSinceStartup() {
  return static_cast<float>(realtimeSinceStartupAsDouble());
}
double Time::realtimeSinceStartupAsDouble() {
  const auto& st = State();
  // An installed clock function wins over the virtual clock; subtracting the origin makes the
  // result relative to it.
  return (st.clock ? st.clock() : st.virtual_clock) - st.clock_origin;
}
float Time::timeSinceLevelLoad() {
  return static_cast<float>(State().time - State().level_load_time);
}
int Time::frameCount() {
  return State().frame_count;
}
float Time::maximumDeltaTime() {
  return State().max_delta;
}
void Time::SetMaximumDeltaTime(float value) {
  if (!(value > 0.0f)) {
    Debug::LogError("Time.SetMaximumDeltaTime: the value must be positive, got " + std::to_string(value));
    return;
  }
  State().max_delta = value;
}
bool Time::inFixedTimeStep() {
  return State().in_fixed;
}

}  // namespace engine
