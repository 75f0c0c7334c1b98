#pragma once
// AmbientSound: a designer-placed sound source whose only work is telling the scripts about it.
// Enabled: event 852 (ET_PlaySound), no tag, parameters (true, instance id, sound_id_, volume_,
// min_distance_, max_distance_, world position). Disabled: 852 with (false, instance id). Enabling
// and disabling within one frame leaves both events, in order.
#include <cstdint>

#include "engine/core/behaviour.h"

class AmbientSound : public engine::Behaviour {
 public:
  int32_t sound_id_ = 0;
  int32_t volume_ = 0;
  float min_distance_ = 0.0f;
  float max_distance_ = 0.0f;

  void OnEnable() override;
  void OnDisable() override;

  static void RegisterType();
};
