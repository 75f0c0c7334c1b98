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
// Layout: what a running tween's frame reads (position, duration, loops, the state flags, ease, onUpdate and,
// for a float tween, its start, change and setter) lies on a `TweenHot` line carved apart from the tween
// object; the tween's fields of those names are references into it. Code uses them as plain fields.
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
#include "tween/plug_options.h"
#include "tween/tween_callback.h"
#include "tween/tween_ptr.h"
#include "tween/tween_target.h"

namespace Tweening {

enum class TweenType : int32_t { Tweener = 0, Sequence = 1, Callback = 2 };
enum class UpdateType : uint8_t { Normal = 0, Late = 1, Fixed = 2 };
enum class LoopType : uint8_t { Restart = 0, Yoyo = 1 };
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

// What the update pass reads of a running tween, on one cache line carved apart from the tween object,
// so that these lines lie side by side and a pass over many tweens streams through them. The tween's
// fields of the same names are references into it. A float tween keeps its start, change, options and
// setter here as well: its ordinary frame touches nothing else.
struct alignas(64) TweenHot {
  float position_ = 0.0f;
  float duration_ = 0.0f;
  int32_t loops_ = 1;
  int32_t complete_loops_ = 0;
  // The pass tests these eight with one load; keep them together and in this order.
  bool is_active_ = false;
  bool is_playing_ = false;
  bool is_complete_delay_ = true;
  bool is_startup_ = false;
  bool is_played_once_ = false;
  bool is_backward_ = false;
  bool is_complete_ = false;
  bool is_creat_locked_ = false;
  uint8_t value_kind_ = 0;  // which TweenCore (0: none), so the pass calls its update without a virtual call
  LoopType loop_type_ = LoopType::Restart;
  Ease ease_type_ = Ease::Linear;
  UpdateType update_type_ = UpdateType::Normal;
  // The target was seen alive since the last object destruction anywhere (engine::Object::DestroyEpoch).
  bool target_checked_ = false;
  bool default_plugin_ = false;  // a float tween with the shared float plugin (set by Init)
  FloatOptions float_options_;
  float float_start_ = 0.0f;
  float float_change_ = 0.0f;
  TweenCallback onUpdate;
  alignas(void*) unsigned char setter_[2 * sizeof(void*)];  // the TweenSetter of any value kind
};
static_assert(sizeof(TweenHot) == 64, "one cache line");
// The update pass reads the flags and the kind bytes as two words (tween_manager.cpp).
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(TweenHot, is_active_) == 16 && offsetof(TweenHot, is_creat_locked_) == 23 &&
              offsetof(TweenHot, value_kind_) == 24 && offsetof(TweenHot, update_type_) == 27 &&
              offsetof(TweenHot, target_checked_) == 28 && offsetof(TweenHot, default_plugin_) == 29 &&
              offsetof(TweenHot, float_options_) == 30);
#pragma clang diagnostic pop

// The tween's target field: assigning it makes the next pass check the new target.
class TweenTargetField : public TweenTarget {
 public:
  explicit TweenTargetField(bool* checked) : checked_(checked) {}
  TweenTargetField(const TweenTargetField&) = delete;
  TweenTargetField& operator=(const TweenTargetField& other) { return *this = static_cast<const TweenTarget&>(other); }
  TweenTargetField& operator=(const TweenTarget& target) {
    TweenTarget::operator=(target);
    *checked_ = false;
    return *this;
  }
  TweenTargetField& operator=(engine::Object* obj) { return *this = TweenTarget(obj); }

 private:
  bool* checked_;
};

class Tween : public Sequentiable {
 private:
  TweenHot* const hot_;  // first: the references below point into it

 public:
  ~Tween() override;

  int32_t active_id_ = -1;  // slot in the manager's active array; -1 until registered
  float delay_time_ = 0.0f;
  float cur_delay_time_ = 0.0f;
  float full_duration_ = 0.0f;  // duration_ × loops_, +infinity for infinite loops (never read by the engine)
  bool is_auto_kill_ = false;  // kill as soon as complete
  bool is_from_ = false;
  bool is_sequenced_ = false;  // belongs to a sequence: refuses direct play control and kill
  bool is_relative_ = false;   // the end value is an offset from the start value
  // A Tweener's one field: the start value was set explicitly, so start-up keeps it instead of reading the target.
  bool has_manually_set_value = false;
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

  // The per-frame state, kept in the tween's TweenHot line.
  float& position_ = hot_->position_;  // time inside the current loop, 0 .. duration_
  float& duration_ = hot_->duration_;  // one loop, seconds
  int32_t& loops_ = hot_->loops_;      // -1: infinite
  int32_t& complete_loops_ = hot_->complete_loops_;
  bool& is_active_ = hot_->is_active_;  // registered and not killed; every setting and control ignores an inactive tween
  bool& is_playing_ = hot_->is_playing_;
  bool& is_complete_delay_ = hot_->is_complete_delay_;  // the start delay has elapsed (true without delay)
  bool& is_startup_ = hot_->is_startup_;                // start values taken
  bool& is_played_once_ = hot_->is_played_once_;        // onStart has been considered
  bool& is_backward_ = hot_->is_backward_;
  bool& is_complete_ = hot_->is_complete_;  // all loops done; never true for infinite loops
  bool& is_creat_locked_ = hot_->is_creat_locked_;  // set by the first advancing pass; locks delay, loops, auto-kill, relative, from
  UpdateType& update_type_ = hot_->update_type_;
  LoopType& loop_type_ = hot_->loop_type_;
  Ease& ease_type_ = hot_->ease_type_;
  TweenCallback& onUpdate = hot_->onUpdate;
  TweenTargetField target_{&hot_->target_checked_};  // the animated object; a tween whose target is gone is killed at its next application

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
  TweenHot* hot() const { return hot_; }

 private:
  friend class TweenManager;
  bool is_despawned_ = false;  // left the manager; guards against a second despawn
};

class Tweener : public Tween {
 public:
  // Turns the tween into a From tween: the property jumps to the end value (or end + current when
  // relative) and the tween runs back to the value it had.
  virtual Tweener* SetFrom(bool is_relative) = 0;

 protected:
  Tweener() = default;
};

}  // namespace Tweening
