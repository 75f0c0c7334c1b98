#pragma once
// EffectDelayKill: the end-of-life fade of an effect. Once Play() started it, it runs for `time_`
// seconds (scaled time) and then ends: it disables its object's renderer, gives that renderer's
// "_Color" back the value it had at the start (when it faded) and, with `destroy_go_`, destroys its
// scene object.
// With `fade_` the renderer's own material's "_Color" is multiplied by (1, 1, 1, 1 - progress) while
// it runs. Looping and automatic start are off. Without a renderer only the timing and the removal
// apply.
#include "engine/core/behaviour.h"
#include "engine/math/color.h"

class EffectDelayKill : public engine::Behaviour {
 public:
  float time_ = 1.0f;
  bool fade_ = false;
  bool destroy_go_ = false;

  void Play();
  // Back to idle: the renderer is enabled again with its starting colour.
  void Reset();
  bool playing() const { return playing_; }
  float progress() const;
  bool finished() const { return finished_; }

  void Update() override;

 private:
  void ApplyFade();
  void RestoreColor();

  bool playing_ = false;
  bool finished_ = false;
  float elapsed_ = 0.0f;
  bool has_org_color_ = false;
  engine::Color org_color_;
};
