/*
 * Keeps a container tween's children in an owning list and a raw pointer list for ordering, which
 * Reset empties together.
 */
#include "tween/sequence.h"

#include <algorithm>
#include <limits>

namespace Tweening {

Sequence::Sequence() {
  tween_type_ = TweenType::Sequence;
  Sequence::Reset();
}

void Sequence::Reset() {
  Tween::Reset();
  tweens_list_.clear();
  sequentiable_list_.clear();
  last_tween_insert_time_ = 0.0f;
}

int Sequence::SortSequentiable(const Sequentiable* a, const Sequentiable* b) {
  if (a->sequenced_pos_ > b->sequenced_pos_) return 1;
  if (a->sequenced_pos_ < b->sequenced_pos_) return -1;
  return 0;
}

void Sequence::Startup() {
  is_startup_ = true;
  // A negative loop count means endless; 3 loops of 0.5 seconds give 1.5.
  full_duration_ = loops_ < 0 ? std::numeric_limits<float>::infinity() : duration_ * static_cast<float>(loops_);
  // Stable, so children with equal positions keep their list order.
  std::stable_sort(sequentiable_list_.begin(), sequentiable_list_.end(),
                   [](const Sequentiable* a, const Sequentiable* b) { return SortSequentiable(a, b) < 0; });
  if (is_relative_) {
    for (auto& t : tweens_list_) t->is_relative_ = true;
  }
}

bool Sequence::ApplyTween(float, int32_t, int32_t, bool) { return false; }

}  // namespace Tweening
