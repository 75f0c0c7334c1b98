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
  // One-byte copies of the tween's 32-bit loop type, ease and update type, in the form the pass reads them
  // (HotEnumField below keeps them in step): 1 for yoyo, else 0 (restart); the ease when 0..31, else 0
  // (Linear); the update type when 0..2, else 3 (never a pass's).
  uint8_t loop_yoyo_ = 0;
  uint8_t ease_ = 0;
  uint8_t update_ = 0;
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
              offsetof(TweenHot, value_kind_) == 24 && offsetof(TweenHot, update_) == 27 &&
              offsetof(TweenHot, target_checked_) == 28 && offsetof(TweenHot, default_plugin_) == 29 &&
              offsetof(TweenHot, float_options_) == 30);
#pragma clang diagnostic pop

// A 32-bit enumeration field of the tween that the update pass reads as a one-byte copy on the TweenHot line:
// assigning it stores the value and refreshes the copy. Reads give the value as stored.
template <class E, uint8_t (*Mirror)(E)>
class HotEnumField {
 public:
  HotEnumField(uint8_t* mirror, E initial) : mirror_(mirror) { *this = initial; }
  HotEnumField(const HotEnumField&) = delete;
  HotEnumField& operator=(const HotEnumField& other) { return *this = static_cast<E>(other); }
  HotEnumField& operator=(E v) {
    value_ = v;
    *mirror_ = Mirror(v);
    return *this;
  }
  operator E() const { return value_; }  // NOLINT: reads as the enumeration

 private:
  E value_{};
  uint8_t* mirror_;
};

constexpr uint8_t LoopMirror(LoopType v) { return v == LoopType::Yoyo ? 1 : 0; }
constexpr uint8_t EaseMirror(Ease v) {
  const auto i = static_cast<int32_t>(v);
  return i >= 0 && i <= static_cast<int32_t>(Ease::CustomEase) ? static_cast<uint8_t>(i) : 0;
}
constexpr uint8_t UpdateMirror(UpdateType v) {
  const auto i = static_cast<int32_t>(v);
  return i >= 0 && i <= static_cast<int32_t>(UpdateType::Fixed) ? static_cast<uint8_t>(i) : 3;
}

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
  // Set by the manager when it registers the tween (its counters follow it); scripts read it only.
  HotEnumField<UpdateType, UpdateMirror> update_type_{&hot_->update_, UpdateType::Normal};
  HotEnumField<LoopType, LoopMirror> loop_type_{&hot_->loop_yoyo_, LoopType::Restart};  // any value but Yoyo restarts
  HotEnumField<Ease, EaseMirror> ease_type_{&hot_->ease_, Ease::Linear};  // a value outside 1..31 is Linear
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
