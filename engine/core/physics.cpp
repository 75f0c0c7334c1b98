#include "engine/core/physics.h"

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
  ++State().simulate_count;
  if (State().simulate_hook) State().simulate_hook(step);
}
void Physics::SetSimulateHook(std::function<void(float)> hook) {
  State().simulate_hook = std::move(hook);
}
int Physics::simulateCount() {
  return State().simulate_count;
}

}  // namespace engine
