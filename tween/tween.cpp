/*
 * Moves a tween to a time position and loop count, and manages the memory of its hot lines. DoGoto
 * stores the new position and flags first, then has the derived ApplyTween write the value. The
 * callbacks after that come from comparing the old state with the new one, so their handlers
 * already see the new state.
 */
#include "tween/tween.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "tween/tween_memory.h"

namespace Tweening {

void* Sequentiable::operator new(size_t size) { return TweenMemory::Allocate(size); }
void Sequentiable::operator delete(void* p, size_t size) noexcept { TweenMemory::Free(p, size); }

namespace {

TweenHot* NewHotLines(uint8_t lines) {
  void* p = TweenMemory::Allocate(lines * sizeof(TweenHot));
  auto* hot = new (p) TweenHot();
  if (lines > 1) new (hot + 1) TweenHotValues();
  return hot;
}

}  // namespace

Tween::Tween(uint8_t hot_lines) : hot_(NewHotLines(hot_lines)), hot_lines_(hot_lines) { Tween::Reset(); }

Tween::~Tween() {
  // Only the first line holds an object with a destructor, the onUpdate callback. The size passed
  // to Free is the one NewHotLines allocated.
  hot_->~TweenHot();
  TweenMemory::Free(hot_, hot_lines_ * sizeof(TweenHot));
}

void Tween::Reset() {
  loops_ = 1;
  complete_loops_ = 0;
  is_complete_delay_ = true;
  position_ = 0.0f;
  duration_ = 0.0f;
  delay_time_ = 0.0f;
  is_creat_locked_ = false;
  is_relative_ = false;
  is_backward_ = false;
  is_from_ = false;
  is_playing_ = false;
  is_complete_ = false;
  is_sequenced_ = false;
  onStart.Clear();
  onPlay.Clear();
  onRewind.Clear();
  onUpdate.Clear();
  onStepComplete.Clear();
  onComplete.Clear();
  onKill.Clear();
  custom_ease_ = nullptr;
  target_ = TweenTarget();
}

float Tween::UpdateDelay(float) { return 0.0f; }

void Tween::OnTweenCallback(const TweenCallback& call_back) {
  if (call_back) call_back();
}

bool Tween::DoGoto(float target_pos, int32_t target_completed_loops, UpdateMode update_mode) {
  if (!is_startup_) Startup();

  // The flag is set before the handlers run, so a nested DoGoto does not fire onStart again.
  if (update_mode == UpdateMode::Update && !is_played_once_) {
    is_played_once_ = true;
    if (onStart) {
      onStart();
      if (!is_active_) return true;
    }
    if (onPlay) {
      onPlay();
      if (!is_active_) return true;
    }
  }

  const float prev_pos = position_;
  const int32_t prev_loops = complete_loops_;
  const bool was_complete = is_complete_;
  const bool was_rewound = prev_pos <= 0.0f && prev_loops < 1;
  complete_loops_ = target_completed_loops;
  if (loops_ != -1) is_complete_ = target_completed_loops == loops_;

  // Counts a script wrote may lie further apart than an int32 holds: the difference is taken wide.
  auto apart = [](int32_t a, int32_t b) {
    // With a = 2147483647 and b = -1 the difference 2147483648 is capped at 2147483647.
    return static_cast<int32_t>(std::min<int64_t>(int64_t{a} - b, std::numeric_limits<int32_t>::max()));
  };
  int32_t steps = 0;
  if (update_mode == UpdateMode::Update) {
    if (!is_backward_) {
      steps = target_completed_loops > prev_loops ? apart(target_completed_loops, prev_loops) : 0;
    } else if (prev_loops > target_completed_loops) {
      steps = apart(prev_loops, target_completed_loops);
    } else if (target_pos <= 0.0f && !was_rewound) {
      // Reaching the very start backward lowers no loop count, yet counts as one step; a tween
      // already rewound adds none.
      steps = 1;
    }
  }

  position_ = target_pos;
  // With duration 2, position 2.5 is stored as 2; position 0 stays 0 before any loop is done, but
  // becomes 2 after one.
  if (position_ > duration_) {
    position_ = duration_;
  } else if (position_ <= 0.0f) {
    // The end of a finished loop is stored as the loop's full length, not as 0.
    position_ = (!is_complete_ && target_completed_loops < 1) ? 0.0f : duration_;
  }

  const bool was_playing = is_playing_;
  if (is_playing_) {
    is_playing_ = !is_backward_ ? !is_complete_ : (target_completed_loops != 0 || position_ > 0.0f);
  }

  // Odd loops run in reverse. At full length the position belongs to the loop just finished, so
  // the parity test flips: count 1 there is the end of the first, forward loop.
  const bool is_inverse = loop_type_ == LoopType::Yoyo &&
                          (position_ < duration_ ? (target_completed_loops % 2 != 0)
                                                 : (target_completed_loops % 2 == 0));

  if (ApplyTween(prev_pos, prev_loops, steps, is_inverse)) return true;

  if (update_mode != UpdateMode::IgnoreOnUpdate && onUpdate) onUpdate();
  if (position_ <= 0.0f && complete_loops_ <= 0 && !was_rewound && onRewind) onRewind();
  if (update_mode == UpdateMode::Update && steps >= 1 && onStepComplete) onStepComplete();
  if (update_mode != UpdateMode::IgnoreOnComplete && is_complete_ && !was_complete && onComplete) onComplete();
  if (was_playing && !is_playing_ && (!is_complete_ || !is_auto_kill_) && onPause) onPause();
  // Read after the callbacks, so an onComplete that clears is_auto_kill_ keeps the tween.
  return is_auto_kill_ && is_complete_;
}

}  // namespace Tweening
