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
  // What kind of frame the tween can take, one bit group each (the k... constants below): the TweenCore kind
  // (0: none, so the pass calls its update without a virtual call), the shared plugin, yoyo, the update type,
  // and a direct writer on the second line. Loop and update type are copies of the tween's 32-bit fields
  // (HotEnumField keeps them in step): yoyo only for Yoyo; the update type when 0..2, else 3 (never a pass's).
  uint8_t mode_ = 0;
  // Copy of the tween's ease: the ease when 0..31, else 0 (Linear), in the kEaseMask bits; kEaseReadsParameters
  // for the eases that read the overshoot, period or custom function (the pass's shortest frame takes none).
  uint8_t ease_ = 0;
  FloatOptions float_options_;
  uint8_t unused_ = 0;  // stays 0: the pass compares it with the mode
  // The low 32 bits of engine::Object::DestroyEpoch when the target (and a shortcut's own object) was last
  // seen alive; 0: not since the target was set. Each tween checks itself again once something was destroyed.
  uint32_t checked_epoch_ = 0;
  float float_start_ = 0.0f;
  float float_change_ = 0.0f;
  TweenCallback onUpdate;
  alignas(void*) unsigned char setter_[2 * sizeof(void*)];  // the TweenSetter of any value kind

  static constexpr uint8_t kKindMask = 0x07;
  static constexpr uint8_t kSharedPlugin = 0x08;
  static constexpr uint8_t kYoyo = 0x10;
  static constexpr int kUpdateShift = 5;
  static constexpr uint8_t kUpdateMask = 0x60;
  static constexpr uint8_t kDirect = 0x80;
  static constexpr uint8_t kEaseMask = 0x1F;
  static constexpr uint8_t kEaseReadsParameters = 0x20;
};
static_assert(sizeof(TweenHot) == 64, "one cache line");
// The update pass reads the flags as one word (tween_manager.cpp).
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(TweenHot, is_active_) == 16 && offsetof(TweenHot, is_creat_locked_) == 23);
#pragma clang diagnostic pop

// The second line of a tween that has one (vector and rotation tweens, and the shortcuts): the values of a
// vector or rotation tween, and for a shortcut the engine object and its setter, called without the closure's
// alive check once the pass has seen the object alive since the last destruction.
struct alignas(64) TweenHotValues {
  void (*write_)() = nullptr;  // a DirectWrite<T1> of the tween's kind
  void* object_ = nullptr;
  alignas(8) unsigned char values_[48];  // the TweenValues of a vector or rotation tween
};
static_assert(sizeof(TweenHotValues) == 64, "one cache line");
template <class T1>
using DirectWrite = void (*)(void* object, T1 value);

// A vector or rotation tween's start, change and options, on its second hot line.
template <class T2, class TPlugOptions>
struct TweenValues {
  T2 start{};
  T2 change{};
  TPlugOptions options{};
};

// A 32-bit enumeration field of the tween that the update pass reads as bits of a byte on the TweenHot line:
// assigning it stores the value and refreshes those bits. Reads give the value as stored.
template <class E, uint8_t Mask, uint8_t (*Bits)(E)>
class HotEnumField {
 public:
  HotEnumField(uint8_t* mirror, E initial) : mirror_(mirror) { *this = initial; }
  HotEnumField(const HotEnumField&) = delete;
  HotEnumField& operator=(const HotEnumField& other) { return *this = static_cast<E>(other); }
  HotEnumField& operator=(E v) {
    value_ = v;
    *mirror_ = static_cast<uint8_t>((*mirror_ & ~Mask) | Bits(v));
    return *this;
  }
  operator E() const { return value_; }  // NOLINT: reads as the enumeration

 private:
  E value_{};
  uint8_t* mirror_;
};

constexpr uint8_t LoopBits(LoopType v) { return v == LoopType::Yoyo ? TweenHot::kYoyo : 0; }
// The eases that read the overshoot, period or custom function.
constexpr uint32_t kEasesWithParameters = (1u << static_cast<int>(Ease::InElastic)) |
                                          (1u << static_cast<int>(Ease::OutElastic)) |
                                          (1u << static_cast<int>(Ease::InOutElastic)) |
                                          (1u << static_cast<int>(Ease::InBack)) |
                                          (1u << static_cast<int>(Ease::OutBack)) |
                                          (1u << static_cast<int>(Ease::InOutBack)) |
                                          (1u << static_cast<int>(Ease::CustomEase));
constexpr uint8_t EaseBits(Ease v) {
  const auto i = static_cast<int32_t>(v);
  if (i < 0 || i > static_cast<int32_t>(Ease::CustomEase)) return 0;
  return static_cast<uint8_t>(i | ((kEasesWithParameters >> i) & 1u ? TweenHot::kEaseReadsParameters : 0));
}
constexpr uint8_t UpdateBits(UpdateType v) {
  const auto i = static_cast<int32_t>(v);
  return static_cast<uint8_t>((i >= 0 && i <= static_cast<int32_t>(UpdateType::Fixed) ? i : 3)
                              << TweenHot::kUpdateShift);
}

// The tween's target field: assigning it makes the next pass check the new target.
class TweenTargetField : public TweenTarget {
 public:
  explicit TweenTargetField(uint32_t* checked) : checked_(checked) {}
  TweenTargetField(const TweenTargetField&) = delete;
  TweenTargetField& operator=(const TweenTargetField& other) { return *this = static_cast<const TweenTarget&>(other); }
  TweenTargetField& operator=(const TweenTarget& target) {
    TweenTarget::operator=(target);
    *checked_ = 0;
    return *this;
  }
  TweenTargetField& operator=(engine::Object* obj) { return *this = TweenTarget(obj); }

 private:
  uint32_t* checked_;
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
  // A shortcut's own object, which its getter and setter read and write (the target field may be set to
  // another object later); unset for tweens made with To.
  TweenTarget bound_;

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
  HotEnumField<UpdateType, TweenHot::kUpdateMask, UpdateBits> update_type_{&hot_->mode_, UpdateType::Normal};
  // Any value but Yoyo restarts.
  HotEnumField<LoopType, TweenHot::kYoyo, LoopBits> loop_type_{&hot_->mode_, LoopType::Restart};
  HotEnumField<Ease, 0xFF, EaseBits> ease_type_{&hot_->ease_, Ease::Linear};  // a value outside 1..31 is Linear
  TweenCallback& onUpdate = hot_->onUpdate;
  TweenTargetField target_{&hot_->checked_epoch_};  // the animated object; a tween whose target is gone is killed at its next application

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
  // `hot_lines`: 2 gives the tween a TweenHotValues line after its TweenHot line.
  explicit Tween(uint8_t hot_lines = 1);
  TweenHot* hot() const { return hot_; }
  TweenHotValues* hot_values() const { return reinterpret_cast<TweenHotValues*>(hot_ + 1); }

 private:
  friend class TweenManager;
  bool is_despawned_ = false;  // left the manager; guards against a second despawn
  const uint8_t hot_lines_;
};

class Tweener : public Tween {
 public:
  // Turns the tween into a From tween: the property jumps to the end value (or end + current when
  // relative) and the tween runs back to the value it had.
  virtual Tweener* SetFrom(bool is_relative) = 0;

 protected:
  explicit Tweener(uint8_t hot_lines = 1) : Tween(hot_lines) {}
};

}  // namespace Tweening
