// Physics: the stepping settings of the physics world. The queries and colliders come with engine/physics,
// which extends this class (keep one Physics class) and installs its world as the simulate hook.
//
// With autoSimulation on (the default) the frame loop calls Simulate(fixedDeltaTime) after FixedUpdate of
// each fixed step; with it off, nothing steps unless someone calls Simulate.
#pragma once

#include <functional>

namespace engine {

class Physics {
 public:
  static bool autoSimulation();
  static void SetAutoSimulation(bool on);
  // Steps the physics world by `step` seconds (calls the hook, if any).
  static void Simulate(float step);
  // The physics world's step; null removes it.
  static void SetSimulateHook(std::function<void(float)> hook);
  // How many times Simulate ran (for tests).
  static int simulateCount();
};

}  // namespace engine
