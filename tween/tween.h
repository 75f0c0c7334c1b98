// The tween object model: `Sequentiable`, `Tween`, `Tweener`, and the position update `DoGoto`.
//
// A tween animates one value of an engine object from a start to an end value over `duration_` seconds,
// after `delay_time_`, for `loops_` loops (restart or yoyo), through an ease. Tweens are created and
// registered by `TweenManager` (tween_manager.h) and configured through `TweenSettingExtensions`
// (tween_setting_extensions.h); this header is the data and the one algorithm that moves a tween.
//
// `DoGoto(pos, loops, mode)` moves the tween to a time position and completed-loop count, has the value
// written and fires the callbacks in this order: onStart and onPlay (the first advancing update only),
// onUpdate, onRewind, onStepComplete (once per step however many loops it finished), onComplete, onPause.
// It returns true when the tween must be killed (auto-kill on completion, its target gone, or a callback
// that killed it in onStart/onPlay).
//
// Ownership: tweens are reference counted through `TweenPtr` (tween_ptr.h). Main thread only.
// Callbacks, getters and setters run unprotected inside DoGoto; an exception from one leaves DoGoto
// (the manager catches it per tween, see tween_manager.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>

#include "tween/ease_manager.h"
#include "tween/tween_callback.h"
#include "tween/tween_ptr.h"
#include "tween/tween_target.h"

namespace Tweening {

enum class TweenType : int32_t { Tweener = 0, Sequence = 1, Callback = 2 };
enum class UpdateType : int32_t { Normal = 0, Late = 1, Fixed = 2 };
enum class LoopType : int32_t { Restart = 0, Yoyo = 1 };
enum class UpdateMode : int32_t { Update = 0, Goto = 1, IgnoreOnUpdate = 2, IgnoreOnComplete = 3 };

class Sequence;
class TweenManager;

// State that a shortcut binds its getter and setter to (the target, weakly held). The tween owns it and
// frees it with itself, so the getter and setter can capture a plain pointer to it and stay small enough
// to be stored without an allocation. Carved from the same free lists as the tweens.
class TweenClosure {
 public:
  virtual ~TweenClosure() = default;
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
};

// Base of every tween.
class Sequentiable {
 public:
  Sequentiable(const Sequentiable&) = delete;
  Sequentiable& operator=(const Sequentiable&) = delete;
  virtual ~Sequentiable() = default;

  TweenType tween_type_ = TweenType::Tweener;
  float sequenced_pos_ = 0.0f;  // start time inside a sequence; the sort key of its children
  float sequenced_end_pos_ = 0.0f;
  TweenCallback onStart;  // fired once, the first time the tween is advanced

  // Reference count, managed by TweenPtr.
  void AddRef() const noexcept { ++refs_; }
  void ReleaseRef() const noexcept {
    if (--refs_ == 0) delete this;
  }
  uint32_t ref_count() const noexcept { return refs_; }

  // Tweens come from size-class free lists: after the first burst, starting a tween allocates nothing.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;

 protected:
  Sequentiable() = default;

 private:
  mutable uint32_t refs_ = 0;
};

class Tween : public Sequentiable {
 public:
  int32_t active_id_ = -1;  // slot in the manager's active array; -1 until registered
  float delay_time_ = 0.0f;
  float cur_delay_time_ = 0.0f;
  float full_duration_ = 0.0f;  // duration_ × loops_, +infinity for infinite loops (never read by the engine)
  bool is_auto_kill_ = false;  // kill as soon as complete
  bool is_from_ = false;
  bool is_sequenced_ = false;  // belongs to a sequence: refuses direct play control and kill
  TweenCallback onPlay, onPause, onRewind, onStepComplete, onComplete, onKill;
  EaseFunction custom_ease_;  // used when ease_type_ is CustomEase
  float ease_overshoot_or_amplitude_ = 1.70158f;  // back overshoot and elastic amplitude
  float ease_period_ = 0.0f;                      // elastic period; 0: the ease's default
  // Runtime types of the animated value, the stored value and the options (nullptr for sequences).
  const std::type_info* type1_ = nullptr;
  const std::type_info* type2_ = nullptr;
  const std::type_info* type_plug_options_ = nullptr;
  Sequence* sequence_parent_ = nullptr;
  std::unique_ptr<TweenClosure> closure_;  // what the getter and setter of a shortcut point into

  // What the update pass reads for a running tween, on one cache line of its own (with the value fields of
  // a float tween right after): a pass over many tweens then touches two lines per tween.
  alignas(64) float position_ = 0.0f;  // time inside the current loop, 0 .. duration_
  float duration_ = 0.0f;              // one loop, seconds
  int32_t loops_ = 1;                  // -1: infinite
  int32_t complete_loops_ = 0;
  bool is_active_ = false;  // registered and not killed; every setting and control ignores an inactive tween
  bool is_playing_ = false;
  bool is_complete_delay_ = true;  // the start delay has elapsed (true without delay)
  bool is_startup_ = false;        // start values taken
  bool is_played_once_ = false;    // onStart has been considered
  bool is_backward_ = false;
  bool is_complete_ = false;      // all loops done; never true for infinite loops
  bool is_creat_locked_ = false;  // set by the first advancing pass; locks delay, loops, auto-kill, relative, from
  bool is_relative_ = false;      // the end value is an offset from the start value
  // A Tweener's one field, kept here in the padding of the line: the start value was set explicitly, so
  // start-up keeps it instead of reading the target.
  bool has_manually_set_value = false;

 protected:
  // Which TweenCore this is (0: none), so the update pass can call its value update without a virtual call.
  uint8_t value_kind_ = 0;

 private:
  friend class TweenManager;
  bool is_despawned_ = false;  // left the manager; guards against a second despawn

 public:
  UpdateType update_type_ = UpdateType::Normal;
  LoopType loop_type_ = LoopType::Restart;
  Ease ease_type_ = Ease::Linear;
  TweenCallback onUpdate;
  TweenTarget target_;  // the animated object; a tween whose target is gone is killed at its next application

  // The position update (see the top of this header). Scripts may call it directly.
  bool DoGoto(float target_pos, int32_t target_completed_loops, UpdateMode update_mode);
  // Invokes the callback when it is set.
  static void OnTweenCallback(const TweenCallback& call_back);

  virtual void Reset();
  // Advances the start delay; returns the part of the step left after the delay (0 while it runs).
  virtual float UpdateDelay(float delta_time);
  // Writes the value for the current position; true means the tween must be killed.
  virtual bool ApplyTween(float pre_position, int32_t pre_completed_loops, int32_t completed_steps,
                          bool is_inverse) = 0;
  virtual void Startup() = 0;

 protected:
  Tween();
};

// The update pass tests the first seven of these flags with one load (tween_manager.cpp).
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Tween, is_playing_) == offsetof(Tween, is_active_) + 1 &&
              offsetof(Tween, is_complete_delay_) == offsetof(Tween, is_active_) + 2 &&
              offsetof(Tween, is_startup_) == offsetof(Tween, is_active_) + 3 &&
              offsetof(Tween, is_played_once_) == offsetof(Tween, is_active_) + 4 &&
              offsetof(Tween, is_backward_) == offsetof(Tween, is_active_) + 5 &&
              offsetof(Tween, is_complete_) == offsetof(Tween, is_active_) + 6 &&
              offsetof(Tween, is_creat_locked_) == offsetof(Tween, is_active_) + 7);
#pragma clang diagnostic pop

class Tweener : public Tween {
 public:
  // Turns the tween into a From tween: the property jumps to the end value (or end + current when
  // relative) and the tween runs back to the value it had.
  virtual Tweener* SetFrom(bool is_relative) = 0;

 protected:
  Tweener() = default;
};

}  // namespace Tweening
