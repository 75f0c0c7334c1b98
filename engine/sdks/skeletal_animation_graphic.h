// SkeletalAnimationGraphic: a stand-in for the 2D skeletal-animation SDK's interface graphic. The SDK
// draws and skins; what the framework relies on is its clock: while enabled and active it advances its
// animation time each frame by the frame's scaled time step, or by the unscaled one when `unscaledTime`
// is on, times `timeScale`. Nothing is drawn.
//
//   auto* g = go->AddComponent<SkeletalAnimationGraphic>();
//   g->unscaledTime = true;   // keeps animating while the game is paused (time scale 0)
#pragma once

#include <string>

#include "engine/core/behaviour.h"

namespace engine {

class SkeletalAnimationGraphic : public Behaviour {
 public:
  bool unscaledTime = false;
  float timeScale = 1.0f;
  std::string startingAnimation;
  bool startingLoop = true;

  // Seconds the current animation has played.
  float animationTime() const { return animation_time_; }
  void SetAnimationTime(float t) { animation_time_ = t; }

  void Update() override;

 private:
  float animation_time_ = 0.0f;
};

// The sdks layer's registration entry: the stand-ins' component types (their field tables are
// registered by engine_registration.cpp, content being a peer of this layer).
void RegisterSdkTypes();

}  // namespace engine
