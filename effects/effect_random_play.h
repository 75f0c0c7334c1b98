#pragma once
// EffectRandomPlay: shows one child at random now and then. While playing it counts intervals of a
// random length in [min_time, max_time] seconds (scaled time times speed_); at the end of each it
// activates a child picked at random and hides it again `time_` / speed_ seconds of game time later;
// without is_loop_ it stops after the first. Without children nothing is activated.
// Picks come from the engine's shared random stream (engine/math/random.h), so a run repeats.
// An interval too short to count (min_time and max_time 0) activates once a frame at most.
#include <utility>
#include <vector>

#include "effects/effect_anim_base.h"
#include "engine/core/game_object.h"

class EffectRandomPlay : public EffectAnimBase {
 public:
  float min_time = 1.0f;
  float max_time = 2.0f;
  float cur_time = 0.0f;
  float total_time = 0.0f;
  // Child -> the game time at which it is hidden again (one entry a child, in activation order).
  std::vector<std::pair<engine::Ref<engine::GameObject>, double>> actived_objs_;
  std::vector<engine::Ref<engine::GameObject>> remove_list;

  EffectRandomPlay() = default;
  EffectRandomPlay(const EffectRandomPlay& other);

  void Play() override;
  void Update() override;
 private:
  void NewInterval(bool activate);
};
