// Sequence: a container tween. It has no operation that adds children; it exists so the manager can count
// and advance it like any tween (`TweenManager::GetSequence`). Its start-up sorts the children by
// `sequenced_pos_` and passes a relative flag on to them; applying it writes nothing.
#pragma once

#include <vector>

#include "tween/tween.h"

namespace Tweening {

class Sequence final : public Tween {
 public:
  Sequence();

  std::vector<TweenPtr<Tween>> tweens_list_;
  std::vector<Sequentiable*> sequentiable_list_;  // entries owned through tweens_list_
  float last_tween_insert_time_ = 0.0f;

  void Reset() override;
  void Startup() override;
  bool ApplyTween(float pre_position, int32_t pre_completed_loops, int32_t completed_steps, bool is_inverse) override;

  // Sort order of children: 1 when a starts later, -1 when earlier, 0 when equal.
  static int SortSequentiable(const Sequentiable* a, const Sequentiable* b);
};

}  // namespace Tweening
