#pragma once
// EffectDelayKill (least form): once Play() started it, it runs for `time_` seconds and then ends:
// with `destroy_go_` set it destroys its scene object. Looping and automatic start are off.
// `fade_` is kept for the full component, which fades the renderer's "_Color" alpha by
// (1 - progress) while running and disables the renderer at the end; the headless engine has no
// renderer yet, so the least form only keeps the flag.
#include "engine/core/behaviour.h"

class EffectDelayKill : public engine::Behaviour {
 public:
  float time_ = 1.0f;
  bool fade_ = false;
  bool destroy_go_ = false;

  void Play();
  bool playing() const { return playing_; }
  float progress() const;
  bool finished() const { return finished_; }

  void Update() override;

 private:
  bool playing_ = false;
  bool finished_ = false;
  float elapsed_ = 0.0f;
};
