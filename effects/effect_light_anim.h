#pragma once
// EffectLightAnim (least form): animates a light colour over `time_` seconds from Play(). Each
// animation step (Update while playing) appends event 501 with the tag "LightAnim" and the
// parameters (its own instance id, colour), where colour = `color_` at the step's progress with red,
// green and blue multiplied by `light_` at that progress and alpha from the gradient. Disabling it
// appends 501 with "LightAnim" and its instance id alone. Progress runs from 0 to 1 and stops there.
#include "engine/animation/animation_curve.h"
#include "engine/animation/gradient.h"
#include "engine/core/behaviour.h"
#include "engine/math/color.h"

class EffectLightAnim : public engine::Behaviour {
 public:
  engine::Gradient color_;
  engine::AnimationCurve light_;
  float time_ = 1.0f;

  void Play();
  bool playing() const { return playing_; }
  // The colour of one step at `progress` (0..1).
  engine::Color ColorAt(float progress) const;

  void Update() override;
  void OnDisable() override;

 private:
  bool playing_ = false;
  float elapsed_ = 0.0f;
};
