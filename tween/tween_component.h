// TweenComponent: the driver of the tween engine, on its own scene object "TweenGo".
//
// Created with the first tween (TweenManager::CheckTweenComp), kept across scene loads, destroyed only by
// TweenManager::ClearAll. Each frame it runs the manager's Normal pass with the engine's scaled frame step
// times `time_scale_`; after all updates the Late pass; each physics step the Fixed pass (every tween is
// registered as Normal, so the other two return at once).
#pragma once

#include "engine/core/behaviour.h"

namespace Tweening {

class TweenComponent final : public engine::Behaviour {
 public:
  float time_scale_ = 1.0f;  // multiplied into every step passed on

  // Creates "TweenGo" with its driver unless a live driver exists; returns the driver.
  static TweenComponent* Create();
  // Destroys the driver's object when present and forgets it.
  static void DestroyInstance();

  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
};

}  // namespace Tweening
