/*
 * Keeps the stepping settings and the step hook in the shared engine state; Simulate passes each
 * step on to the hook.
 */
#include "engine/core/physics.h"

// The queries are in engine/physics/physics_queries.cpp.

#include "engine/core/detail/engine_state.h"

namespace engine {

using detail::State;

bool Physics::autoSimulation() {
  return State().auto_simulation;
}
void Physics::SetAutoSimulation(bool on) {
  State().auto_simulation = on;
}
void Physics::Simulate(float step) {
  // Counted before the hook is looked at, so a call with no hook installed counts too, and the
  // hook itself sees the new count.
  ++State().simulate_count;
  if (State().simulate_hook) State().simulate_hook(step);
}
void Physics::SetSimulateHook(std::function<void(float)> hook) {
  State().simulate_hook = std::move(hook);
}
bool Physics::hasSimulateHook() {
  return static_cast<bool>(State().simulate_hook);
}
bool Physics::queriesHitTriggers() {
  return State().queries_hit_triggers;
}
void Physics::SetQueriesHitTriggers(bool on) {
  State().queries_hit_triggers = on;
}
int Physics::simulateCount() {
  return State().simulate_count;
}

}  // namespace engine
