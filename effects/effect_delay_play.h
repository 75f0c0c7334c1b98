#pragma once
// EffectDelayPlay: holds its effect back for `delay_time_` seconds of scaled time. On its first frame it
// deactivates its own object and has the frame loop wake it after the delay, when the object is activated
// again. Once per component life; a component destroyed while waiting wakes nothing.
#include "engine/core/behaviour.h"

class EffectDelayPlay : public engine::Behaviour {
 public:
  float delay_time_ = 1.0f;

  EffectDelayPlay() = default;
  EffectDelayPlay(const EffectDelayPlay& other);
  ~EffectDelayPlay() override;

  void Start() override;
  void OnDestroy() override;
  // Waiting for the delayed activation.
  bool waiting() const { return hook_ != 0; }

 private:
  void CancelWake();

  bool done_ = false;
  int hook_ = 0;
  void* loop_ = nullptr;  // the frame loop the wake-up hook sits on
};
