#include "tween/tween_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <exception>
#include <limits>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/object.h"
#include "tween/ease_formulas.h"
#include "tween/tween_component.h"

namespace Tweening {
namespace {

// How far ahead the pass fetches TweenHot lines.
constexpr int32_t kPrefetchAhead = 32;

struct ManagerState {
  TweenTarget tween_comp_;  // the driver component, weakly held (a scene teardown may destroy it)
  bool is_init_ = false;
  int32_t MAX_TWEENERS = 50;
  int32_t MAX_SEQUENCES = 10;
  int32_t total_active_tween_ = 0;
  int32_t total_active_tweener_ = 0;
  int32_t total_active_sequence_ = 0;
  int32_t normal_tween_count_ = 0;
  int32_t late_tween_count_ = 0;
  int32_t fixed_tween_count_ = 0;
  bool is_update_tweens_ = false;
  bool is_clear_pending_ = false;
  int32_t max_active_id_ = -1;
  int32_t reorganize_active_id_ = -1;
  bool is_need_reorganize_ = false;
  std::vector<TweenPtr<Tween>> kill_tweens_;
  std::vector<TweenPtr<Tween>> active_tweens_ = std::vector<TweenPtr<Tween>>(60);
  // The TweenHot line of each slot's tween, side by side with active_tweens_: the pass walks this array.
  std::vector<TweenHot*> hot_tweens_ = std::vector<TweenHot*>(60 + kPrefetchAhead);
};

// Never destroyed: registered tweens must not be released during static destruction, when their callbacks
// may point into a runtime that is already gone.
ManagerState& S() {
  static ManagerState* state = new ManagerState;
  return *state;
}

int32_t& CounterOf(ManagerState& s, UpdateType type) {
  switch (type) {
    case UpdateType::Late:
      return s.late_tween_count_;
    case UpdateType::Fixed:
      return s.fixed_tween_count_;
    default:
      return s.normal_tween_count_;
  }
}

void LogFailure(const char* operation, std::exception_ptr e) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    what = ex.what();
  } catch (...) {
  }
  engine::Debug::LogError(std::string("TweenManager.") + operation + ": " + what);
}

}  // namespace

TweenPtr<FloatTweener> TweenManager::To(TweenGetter<float> getter, TweenSetter<float> setter, float end_value,
                                        float duration) {
  return ApplyTo<float, float, FloatOptions>(std::move(getter), std::move(setter), end_value, duration, nullptr);
}

TweenPtr<Vector2Tweener> TweenManager::To(TweenGetter<engine::Vector2> getter, TweenSetter<engine::Vector2> setter,
                                          engine::Vector2 end_value, float duration) {
  return ApplyTo<engine::Vector2, engine::Vector2, VectorOptions>(std::move(getter), std::move(setter), end_value,
                                                                  duration, nullptr);
}

TweenPtr<Vector3Tweener> TweenManager::To(TweenGetter<engine::Vector3> getter, TweenSetter<engine::Vector3> setter,
                                          engine::Vector3 end_value, float duration) {
  return ApplyTo<engine::Vector3, engine::Vector3, VectorOptions>(std::move(getter), std::move(setter), end_value,
                                                                  duration, nullptr);
}

TweenPtr<QuaternionTweener> TweenManager::To(TweenGetter<engine::Quaternion> getter,
                                             TweenSetter<engine::Quaternion> setter, engine::Vector3 end_value,
                                             float duration) {
  return ApplyTo<engine::Quaternion, engine::Vector3, QuaternionOptions>(std::move(getter), std::move(setter),
                                                                         end_value, duration, nullptr);
}

TweenPtr<Sequence> TweenManager::GetSequence() {
  TweenPtr<Sequence> s(new Sequence());
  AddActiveTween(s.get());
  CheckIncreaseCapacities(false);
  return s;
}

void TweenManager::AddActiveTween(Tween* tween) {
  ManagerState& s = S();
  if (s.is_need_reorganize_) ReorganizeActiveTween();
  tween->is_active_ = true;
  tween->update_type_ = UpdateType::Normal;
  s.max_active_id_ = s.total_active_tween_;
  tween->active_id_ = s.total_active_tween_;
  s.active_tweens_[static_cast<size_t>(s.total_active_tween_)] = TweenPtr<Tween>(tween);
  s.hot_tweens_[static_cast<size_t>(s.total_active_tween_)] = tween->hot_;
  ++CounterOf(s, tween->update_type_);
  ++s.total_active_tween_;
  if (tween->tween_type_ == TweenType::Tweener) {
    ++s.total_active_tweener_;
  } else if (tween->tween_type_ == TweenType::Sequence) {
    ++s.total_active_sequence_;
  }
}

void TweenManager::CheckIncreaseCapacities(bool is_increase_tweener) {
  ManagerState& s = S();
  // Checked after the add: the array grows as its last slot is taken, so the next tween always has a slot.
  if (s.total_active_tween_ < s.MAX_TWEENERS + s.MAX_SEQUENCES) return;
  if (is_increase_tweener) {
    s.MAX_TWEENERS *= 2;
  } else {
    s.MAX_SEQUENCES *= 2;
  }
  s.active_tweens_.resize(static_cast<size_t>(s.MAX_TWEENERS + s.MAX_SEQUENCES));
  s.hot_tweens_.resize(s.active_tweens_.size() + kPrefetchAhead);
}

void TweenManager::DelActiveTween(Tween* tween) {
  ManagerState& s = S();
  TweenPtr<Tween> guard(tween);
  const int32_t id = tween->active_id_;
  --CounterOf(s, tween->update_type_);
  if (id >= 0 && static_cast<size_t>(id) < s.active_tweens_.size() && s.active_tweens_[id].get() == tween) {
    s.active_tweens_[static_cast<size_t>(id)].reset();
    s.hot_tweens_[static_cast<size_t>(id)] = nullptr;
  }
  s.is_need_reorganize_ = true;
  if (s.reorganize_active_id_ == -1 || s.reorganize_active_id_ > id) s.reorganize_active_id_ = id;
  if (tween->tween_type_ == TweenType::Tweener) {
    --s.total_active_tweener_;
  } else if (tween->tween_type_ == TweenType::Sequence) {
    --s.total_active_sequence_;
  }
  --s.total_active_tween_;
}

void TweenManager::ReorganizeActiveTween() {
  ManagerState& s = S();
  if (s.total_active_tween_ <= 0) {
    s.max_active_id_ = -1;
  } else if (s.max_active_id_ == s.reorganize_active_id_) {
    --s.max_active_id_;
  } else {
    // Slide every tween above the lowest hole down over the holes, keeping their order.
    int32_t shift = -1;
    const int32_t old_max = s.max_active_id_;
    s.max_active_id_ = s.reorganize_active_id_ - 1;
    for (int32_t i = s.reorganize_active_id_ + 1; i <= old_max; ++i) {
      TweenPtr<Tween>& slot = s.active_tweens_[static_cast<size_t>(i)];
      if (!slot) {
        --shift;
        continue;
      }
      const int32_t to = i + shift;
      slot->active_id_ = to;
      s.max_active_id_ = to;
      s.active_tweens_[static_cast<size_t>(to)] = std::move(slot);
      slot.reset();
      s.hot_tweens_[static_cast<size_t>(to)] = std::exchange(s.hot_tweens_[static_cast<size_t>(i)], nullptr);
    }
  }
  s.reorganize_active_id_ = -1;
  s.is_need_reorganize_ = false;
}

void TweenManager::MarkForKilling(Tween* tween) {
  tween->is_active_ = false;
  S().kill_tweens_.emplace_back(tween);
}

void TweenManager::Despawn(Tween* tween) {
  if (tween->is_despawned_) return;
  TweenPtr<Tween> guard(tween);
  tween->is_despawned_ = true;
  tween->is_active_ = false;
  if (tween->onKill) {
    try {
      tween->onKill();
    } catch (...) {
      LogFailure("Despawn", std::current_exception());
    }
  }
  DelActiveTween(tween);
  // A despawned tween never runs again; dropping its handlers also breaks script reference cycles.
  tween->onStart.Clear();
  tween->onPlay.Clear();
  tween->onPause.Clear();
  tween->onRewind.Clear();
  tween->onUpdate.Clear();
  tween->onStepComplete.Clear();
  tween->onComplete.Clear();
  tween->onKill.Clear();
  tween->custom_ease_ = nullptr;
}

bool TweenManager::IsUpdateTweens() { return S().is_update_tweens_; }

inline bool TweenManager::ApplyValue(Tween* t, float prev_pos, bool is_inverse) {
  const int32_t loops = t->complete_loops_;
  switch (t->hot_->mode_ & TweenHot::kKindMask) {
    case FloatTweener::kValueKind:
      return static_cast<FloatTweener*>(t)->ApplyTween(prev_pos, loops, 0, is_inverse);
    case Vector2Tweener::kValueKind:
      return static_cast<Vector2Tweener*>(t)->ApplyTween(prev_pos, loops, 0, is_inverse);
    case Vector3Tweener::kValueKind:
      return static_cast<Vector3Tweener*>(t)->ApplyTween(prev_pos, loops, 0, is_inverse);
    case QuaternionTweener::kValueKind:
      return static_cast<QuaternionTweener*>(t)->ApplyTween(prev_pos, loops, 0, is_inverse);
    default:
      return t->ApplyTween(prev_pos, loops, 0, is_inverse);
  }
}

namespace {

// The flags of a tween in the middle of a loop, as one word: active, playing, delay done, started, played once,
// locked (all set), backward and complete (both clear).
constexpr uint64_t kSteady = 0x0100000101010101ull;
// The low 32 bits of the destroy epoch, as TweenHot::checked_epoch_ keeps them (0 is never a checked value).
[[gnu::always_inline]] inline uint32_t Epoch32() {
  const auto e = static_cast<uint32_t>(engine::Object::DestroyEpoch());
  return e == 0 ? 1 : e;
}

// A started tween playing forward inside its loops with nothing to fire each frame: the flags word as above,
// no onUpdate, and a loop still to run (completed loops never go below 0, so infinite loops pass).
[[gnu::always_inline]] inline bool IsSteady(const TweenHot* h) {
  uint64_t flags;
  std::memcpy(&flags, &h->is_active_, sizeof(flags));
  return flags == kSteady && !h->onUpdate && h->complete_loops_ != h->loops_;
}

// Whether the value runs back at `pos` after `loops_done` loops: odd loops of a yoyo do, and the end of a loop
// counts with the loop it ends. Only Yoyo runs back (DoGoto's rule: any other loop type restarts).
[[gnu::always_inline]] inline bool RunsBack(const TweenHot* h, uint32_t loops_done, float pos, float duration) {
  const uint32_t loop = pos < duration ? loops_done : loops_done + 1;
  return (h->mode_ & TweenHot::kYoyo) != 0 && (loop & 1u) != 0;
}

// The ordinary frame of most tweens: a tween with its kind's shared plugin and plain options, its target seen
// alive since the last destruction, moving forward inside its current loop (or into the next) without
// onUpdate. DoGoto would only store the position and write the value (no callback can run in such a step), so
// do just that: store the position and give the eased factor, from the tween's hot lines alone.
// Returns false, having changed nothing, when the step is not of that kind.
[[gnu::always_inline]] inline bool StepPlain(TweenHot* h, const TweenPtr<Tween>& tween_slot, float delta_time,
                                             float& factor) {
  if (!IsSteady(h)) [[unlikely]] return false;
  const float to = h->position_ + delta_time;
  const float duration = h->duration_;
  // A position below 0 (written by a script) is clamped by the full update; past 0 the two agree.
  if (!(to > 0.0f)) [[unlikely]] return false;
  float pos = to;
  uint32_t loops_done = static_cast<uint32_t>(h->complete_loops_);
  if (!(to < duration)) [[unlikely]] {
    // The frame that closes a loop and starts the next one, when that fires nothing (no step callback, not the
    // last loop): DoGoto's result without the call. More than one loop in a frame takes the full update.
    if (!(h->position_ < duration) || !(to < duration + duration)) return false;
    if (h->loops_ != -1 && h->complete_loops_ >= h->loops_ - 1) return false;
    if (h->complete_loops_ == std::numeric_limits<int32_t>::max()) return false;  // a count held at its top
    if (tween_slot->onStepComplete) return false;
    pos = to - duration;
    ++loops_done;
    // The end of a finished loop is stored as its full length.
    if (pos <= 0.0f) pos = duration;
    h->complete_loops_ = static_cast<int32_t>(loops_done);
  }
  h->position_ = pos;
  // The same arithmetic as the plugins' EvaluateAndApply. The ease copy holds Linear for an ease outside 1..31.
  const Ease ease = static_cast<Ease>(h->ease_ & TweenHot::kEaseMask);
  const float elapsed = RunsBack(h, loops_done, pos, duration) ? duration - pos : pos;
  if (h->ease_ & TweenHot::kEaseReadsParameters) [[unlikely]] {
    const Tween* t = tween_slot.get();
    factor = EaseManager::Evaluate(ease, elapsed, duration, &t->ease_overshoot_or_amplitude_, &t->ease_period_,
                                   &t->custom_ease_);
  } else {
    factor = detail::EaseBuiltIn(ease, elapsed, duration, nullptr, nullptr);
  }
  return true;
}

// Writes a value through the shortcut's direct writer when it has one, else through the tween's setter.
template <class T1>
[[gnu::always_inline]] inline void WriteValue(TweenHot* h, T1 v) {
  if (h->mode_ & TweenHot::kDirect) {
    const TweenHotValues* b = reinterpret_cast<const TweenHotValues*>(h + 1);
    reinterpret_cast<DirectWrite<T1>>(b->write_)(b->object_, v);
  } else {
    (*std::launder(reinterpret_cast<TweenSetter<T1>*>(h->setter_)))(v);
  }
}

template <class T2, class O>
[[gnu::always_inline]] inline const TweenValues<T2, O>& ValuesOf(const TweenHot* h) {
  return *std::launder(reinterpret_cast<const TweenValues<T2, O>*>(reinterpret_cast<const TweenHotValues*>(h + 1)->values_));
}

// The plain-frame kinds: the mode byte, without the yoyo and direct bits, of a tween of each kind with the
// shared plugin and of the pass's update type.
constexpr uint8_t kPlainModeMask = static_cast<uint8_t>(~(TweenHot::kYoyo | TweenHot::kDirect));
// The word of mode_, ease_, float_options_, unused_ and checked_epoch_ as the pass compares it: the mode without
// yoyo and direct bits, the float snapping flag and the epoch (the ease is read apart).
constexpr uint64_t kPlainWordMask = 0xFFFFFFFF00FF0000ull | kPlainModeMask;
// The same word for the shortest frame of a float: everything but the ease and the direct bit (no yoyo either,
// an ease that reads no parameters; the unused byte and the ease byte's top bits are always 0). The mask fits
// an instruction's sign-extended immediate.
constexpr uint64_t kShortestWordMask = ~((uint64_t{TweenHot::kEaseMask} << 8) | TweenHot::kDirect);
static_assert(kShortestWordMask == static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kShortestWordMask))));
static_assert(offsetof(TweenHot, ease_) == offsetof(TweenHot, mode_) + 1 &&
              offsetof(TweenHot, float_options_) == offsetof(TweenHot, mode_) + 2 &&
              offsetof(TweenHot, checked_epoch_) == offsetof(TweenHot, mode_) + 4);
constexpr uint8_t PlainMode(uint8_t kind, UpdateType update_type) {
  return static_cast<uint8_t>(kind | TweenHot::kSharedPlugin | UpdateBits(update_type));
}

// The shortest frame of all, a float tween's inside its loop. The caller has matched the flags (steady, as
// IsSteady) and the word of kShortestWordMask (a float with the shared plugin and of the pass's update type, no
// yoyo, an ease that reads no parameters, no snapping, its target seen alive since the last destruction). The
// same result as StepPlain; false, having changed nothing, for any other step (a loop's end takes StepPlain).
[[gnu::always_inline]] inline bool StepShortestFloat(TweenHot* h, uint64_t word, float delta_time) {
  if (h->onUpdate || h->complete_loops_ == h->loops_) return false;
  const float to = h->position_ + delta_time;
  const float duration = h->duration_;
  if (!(to > 0.0f) || !(to < duration)) return false;
  h->position_ = to;
  const auto ease = static_cast<Ease>((word >> 8) & TweenHot::kEaseMask);
  const float f = detail::EaseBuiltIn<true>(ease, to, duration, nullptr, nullptr);
  WriteValue<float>(h, h->float_start_ + h->float_change_ * f);
  return true;
}

// The plain frame of each value kind, written as the kind's plugin would with its options as checked here
// (no snapping, no axis constraint; rotations turning the Fast or FastBeyond360 way). False: not taken.
[[gnu::always_inline]] inline bool StepPlainValue(TweenHot* h, const TweenPtr<Tween>& slot, uint8_t kind,
                                                  float delta_time) {
  float f;
  // Floats first: most tweens are.
  if (kind == FloatTweener::kValueKind) [[likely]] {
    if (h->float_options_.snapping || !StepPlain(h, slot, delta_time, f)) return false;
    WriteValue<float>(h, h->float_start_ + h->float_change_ * f);
    return true;
  }
  switch (kind) {
    case Vector3Tweener::kValueKind: {
      const auto& v = ValuesOf<engine::Vector3, VectorOptions>(h);
      if (v.options.snapping_ || v.options.axis_constraint_ != AxisConstraint::None ||
          !StepPlain(h, slot, delta_time, f)) {
        return false;
      }
      WriteValue<engine::Vector3>(h, v.start + v.change * f);
      return true;
    }
    case Vector2Tweener::kValueKind: {
      const auto& v = ValuesOf<engine::Vector2, VectorOptions>(h);
      if (v.options.snapping_ || v.options.axis_constraint_ != AxisConstraint::None ||
          !StepPlain(h, slot, delta_time, f)) {
        return false;
      }
      WriteValue<engine::Vector2>(h, v.start + v.change * f);
      return true;
    }
    case QuaternionTweener::kValueKind: {
      const auto& v = ValuesOf<engine::Vector3, QuaternionOptions>(h);
      const RotateMode mode = v.options.rotate_mode_;
      if ((mode != RotateMode::Fast && mode != RotateMode::FastBeyond360) || !StepPlain(h, slot, delta_time, f)) {
        return false;
      }
      WriteValue<engine::Quaternion>(h, engine::Quaternion::Euler(v.start + v.change * f));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// A forward step that stays inside the current loop of a started tween without delay or onUpdate, for the
// tweens StepPlainValue does not take: only the position is stored and the value written. The target is
// checked here, and its check stamped for the plain frames that follow (a shortcut's own object must be
// alive too: its direct writer does not check).
inline bool TweenManager::StepInsideLoop(TweenHot* h, Tween* t, float delta_time, bool& kill) {
  if (!IsSteady(h) || (h->mode_ & TweenHot::kKindMask) == 0) return false;
  const float to = h->position_ + delta_time;
  if (!(to < h->duration_) || !(to > 0.0f)) return false;
  // Read the target once more; the full step kills the tween when it is gone.
  if (!t->target_.IsAlive()) return false;
  if (!t->bound_.IsSet() || t->bound_.IsAlive()) h->checked_epoch_ = Epoch32();
  const float prev = h->position_;
  h->position_ = to;
  kill = ApplyValue(t, prev, RunsBack(h, static_cast<uint32_t>(h->complete_loops_), to, h->duration_));
  return true;
}

namespace {

// Completed loops past the largest int32 (infinite loops of a tiny duration finish that many in a few frames)
// stay at the top of the count, on the parity the loops give, so that a yoyo still runs the right way; `held`
// tells when that happened.
int32_t AddLoops(int32_t from, double loops, bool& held) {
  constexpr int32_t kTop = std::numeric_limits<int32_t>::max();  // odd
  held = !(double(from) + loops <= double(kTop));
  if (!held) return static_cast<int32_t>(double(from) + loops);
  const bool odd = ((from & 1) != 0) != (std::fmod(loops, 2.0) != 0.0);
  return odd ? kTop : kTop - 1;
}

}  // namespace

// The loops a step crosses are counted by division, not one by one: a loop far shorter than the step (or below
// the float precision of the position, where a subtraction changes nothing) costs no more than any other.
bool TweenManager::Advance(Tween* t, float delta_time) {
  t->is_creat_locked_ = true;
  float elapsed = delta_time;
  if (!t->is_complete_delay_) {
    // A target destroyed during the delay is never read: the start-up would call its getter.
    if (t->tween_type_ == TweenType::Tweener && !t->target_.IsAlive()) return true;
    elapsed = t->UpdateDelay(delta_time);
    if (elapsed <= 0.0f) return false;
  }
  if (!t->is_startup_) t->Startup();

  const float duration = t->duration_;
  float to_pos;
  int32_t to_loops = t->complete_loops_;
  bool held = false;
  if (duration <= 0.0f) {
    to_pos = 0.0f;
    to_loops = t->loops_ == -1 ? AddLoops(t->complete_loops_, 1, held) : t->loops_;
  } else {
    const bool was_end = t->position_ >= duration;
    const double d = duration;
    if (t->is_backward_) {
      to_pos = t->position_ - elapsed;
      if (to_pos < 0.0f && to_loops > -1) {
        // The loops back to the first position at or after 0, at most down to -1 loops completed.
        const double left = std::isfinite(to_pos) ? std::fmod(double(to_pos), d) : 0.0;  // in (-d, 0]
        const double landed = left < 0.0 ? left + d : 0.0;
        const double back = std::isfinite(to_pos) ? std::nearbyint((landed - double(to_pos)) / d) : HUGE_VAL;
        if (back <= double(to_loops) + 1.0) {
          to_pos = static_cast<float>(landed);
          to_loops = static_cast<int32_t>(double(to_loops) - back);
        } else {
          to_loops = -1;
        }
      }
      if (to_loops < 0 || (was_end && to_loops < 1)) {
        to_pos = 0.0f;
        to_loops = was_end ? 1 : 0;
      }
    } else {
      to_pos = t->position_ + elapsed;
      if (to_pos >= duration && (t->loops_ == -1 || to_loops < t->loops_)) {
        const double left = std::isfinite(to_pos) ? std::fmod(double(to_pos), d) : 0.0;  // in [0, d)
        const double ahead = std::isfinite(to_pos) ? std::nearbyint((double(to_pos) - left) / d) : HUGE_VAL;
        if (t->loops_ == -1) {
          to_pos = static_cast<float>(left);
          to_loops = AddLoops(to_loops, ahead, held);
        } else {
          // Finite loops stop at the last one; what is left of the step then only matters when was_end
          // takes one back (DoGoto clamps a position past the end).
          const double room = double(t->loops_) - double(to_loops);
          to_pos = static_cast<float>(ahead <= room ? left : double(to_pos) - room * d);
          to_loops = static_cast<int32_t>(double(to_loops) + std::min(ahead, room));
        }
      }
    }
    if (was_end) --to_loops;
    if (t->loops_ != -1 && to_loops >= t->loops_) to_pos = duration;
  }
  // A count held at its top would give DoGoto no completed step: it then steps up from just below, so the
  // loops of this step still fire onStepComplete once.
  if (held && to_loops <= t->complete_loops_) t->complete_loops_ = to_loops - 2;
  return t->DoGoto(to_pos, to_loops, UpdateMode::Update);
}

void TweenManager::UpdateTweens(UpdateType update_type, float delta_time) {
  ManagerState& s = S();
  if (CounterOf(s, update_type) == 0) return;
  s.is_update_tweens_ = true;
  if (s.is_need_reorganize_) ReorganizeActiveTween();
  // Read once: tweens registered by callbacks during this pass wait for the next one.
  const int32_t n = s.total_active_tween_;
  // A step of 0 or less moves nothing: then no mode can match (the kind bits are never all set).
  const uint8_t plain = delta_time > 0.0f ? PlainMode(0, update_type) : TweenHot::kKindMask;
  const uint8_t update_bits = UpdateBits(update_type);
  // Any setter or callback may destroy objects, so the epoch is read for each tween; the words it is compared
  // in are made again only when it moved.
  uint32_t raw_epoch = 0;
  uint64_t shortest = 0, plain_kinds = 0;
  auto epoch_moved = [&] {
    raw_epoch = static_cast<uint32_t>(engine::Object::DestroyEpoch());
    const uint64_t epoch = uint64_t{Epoch32()} << 32;
    shortest = epoch | plain | FloatTweener::kValueKind;
    plain_kinds = epoch | plain;
  };
  epoch_moved();
  for (int32_t i = 0; i < n; ++i) {
    // The array has kPrefetchAhead spare empty slots at its end; prefetching null is harmless. A second hot
    // line is left to the hardware, which fetches the line next to one that missed.
    __builtin_prefetch(s.hot_tweens_[static_cast<size_t>(i + kPrefetchAhead)], 1);
    // Re-read the arrays every time: a callback (or a setter) may have grown them.
    TweenHot* h = s.hot_tweens_[static_cast<size_t>(i)];
    if (!h) continue;
    bool kill;  // set on every way that reaches its test
    try {
      // The flags, and the mode, ease, snapping and check epoch as one word: the shortest float frame first,
      // then the plain frames of every kind.
      uint64_t flags, word;
      std::memcpy(&flags, &h->is_active_, sizeof(flags));
      std::memcpy(&word, &h->mode_, sizeof(word));
      if (static_cast<uint32_t>(engine::Object::DestroyEpoch()) != raw_epoch) [[unlikely]] epoch_moved();
      if (((flags ^ kSteady) | ((word & kShortestWordMask) ^ shortest)) == 0 &&
          StepShortestFloat(h, word, delta_time)) [[likely]] {
        continue;
      }
      if ((word & kPlainWordMask & ~uint64_t{TweenHot::kKindMask | 0xFF0000}) == plain_kinds &&
          StepPlainValue(h, s.active_tweens_[static_cast<size_t>(i)], static_cast<uint8_t>(word & TweenHot::kKindMask),
                         delta_time)) {
        continue;
      }
      if ((h->mode_ & TweenHot::kUpdateMask) != update_bits) continue;
      Tween* t = s.active_tweens_[static_cast<size_t>(i)].get();
      if (!h->is_active_) {
        if (!t->is_despawned_) MarkForKilling(t);
        continue;
      }
      if (delta_time <= 0.0f || !h->is_playing_) continue;
      bool stepped_kill = false;
      kill = StepInsideLoop(h, t, delta_time, stepped_kill) ? stepped_kill : Advance(t, delta_time);
    } catch (...) {
      LogFailure("UpdateTweens", std::current_exception());
      kill = true;
    }
    // Despawn refuses a second go, so a tween that its own callback killed is still despawned once.
    Tween* t = s.active_tweens_[static_cast<size_t>(i)].get();
    if (kill && t && !t->is_despawned_) MarkForKilling(t);
  }
  // Indexed: an onKill may queue more work, never more kills of this pass.
  for (size_t k = 0; k < s.kill_tweens_.size(); ++k) Despawn(s.kill_tweens_[k].get());
  s.kill_tweens_.clear();
  s.is_update_tweens_ = false;
  if (s.is_clear_pending_) ClearAllNow();
}

bool TweenManager::Pause(Tween* t) {
  if (!t->is_playing_) return false;
  t->is_playing_ = false;
  Tween::OnTweenCallback(t->onPause);
  return true;
}

bool TweenManager::Play(Tween* t) {
  if (t->is_playing_) return false;
  if (t->is_backward_ && t->complete_loops_ <= 0 && t->position_ <= 0.0f) return false;
  if (!t->is_backward_ && t->is_complete_) return false;
  t->is_playing_ = true;
  if (t->is_played_once_ && t->is_complete_delay_) Tween::OnTweenCallback(t->onPlay);
  return true;
}

bool TweenManager::PlayBackwards(Tween* t) {
  if (t->is_backward_) return Play(t);
  t->is_backward_ = true;
  Play(t);
  return true;
}

bool TweenManager::PlayForward(Tween* t) {
  if (!t->is_backward_) return Play(t);
  t->is_backward_ = false;
  Play(t);
  return true;
}

bool TweenManager::Rewind(Tween* t, bool include_delay) {
  TweenPtr<Tween> guard(t);
  const bool was_playing = t->is_playing_;
  t->is_playing_ = false;
  bool result = false;
  if (t->delay_time_ > 0.0f) {
    if (include_delay) {
      result = t->cur_delay_time_ > 0.0f;
      t->cur_delay_time_ = 0.0f;
    } else {
      result = t->cur_delay_time_ < t->delay_time_;
      t->cur_delay_time_ = t->delay_time_;
    }
    t->is_complete_delay_ = !include_delay;
  }
  if (t->position_ <= 0.0f && t->complete_loops_ <= 0 && t->is_startup_) return result;
  const bool kill = t->DoGoto(0.0f, 0, UpdateMode::Goto);
  if (!kill && was_playing) Tween::OnTweenCallback(t->onPause);
  return true;
}

bool TweenManager::Restart(Tween* t, bool include_delay, float new_delay_time) {
  TweenPtr<Tween> guard(t);
  const bool was_playing = t->is_playing_;
  t->is_backward_ = false;
  if (new_delay_time >= 0.0f) t->delay_time_ = new_delay_time;
  Rewind(t, include_delay);
  t->is_playing_ = true;
  if (!was_playing && t->is_played_once_ && t->is_complete_delay_) Tween::OnTweenCallback(t->onPlay);
  return true;
}

void TweenManager::CheckTweenComp() {
  ManagerState& s = S();
  // Also recreated when something outside (a full engine reset) destroyed the driver object.
  if (!s.is_init_ || !s.tween_comp_.IsAlive()) {
    s.tween_comp_ = TweenComponent::Create();
    s.is_init_ = true;
  }
}

void TweenManager::ClearAll() {
  ManagerState& s = S();
  if (s.is_update_tweens_) {
    // Not mid-pass: the pass holds slots. Stop everything now, clear at the end of the pass.
    for (const auto& t : s.active_tweens_) {
      if (t) t->is_active_ = false;
    }
    s.is_clear_pending_ = true;
    return;
  }
  ClearAllNow();
}

void TweenManager::ClearAllNow() {
  ManagerState& s = S();
  s.is_clear_pending_ = false;
  // An onKill may start new tweens; they are cleared too, but a handler that always starts another cannot
  // keep this going: after a few rounds the rest is dropped without callbacks.
  for (int round = 0; round < 8 && s.total_active_tween_ > 0; ++round) {
    std::vector<TweenPtr<Tween>> live;
    live.reserve(static_cast<size_t>(s.total_active_tween_));
    for (const auto& t : s.active_tweens_) {
      if (t) live.push_back(t);
    }
    for (const auto& t : live) Despawn(t.get());
  }
  for (auto& t : s.active_tweens_) {
    if (!t) continue;
    t->is_active_ = false;
    t->is_despawned_ = true;
    t.reset();
  }
  std::fill(s.hot_tweens_.begin(), s.hot_tweens_.end(), nullptr);
  s.kill_tweens_.clear();
  s.total_active_tween_ = s.total_active_tweener_ = s.total_active_sequence_ = 0;
  s.normal_tween_count_ = s.late_tween_count_ = s.fixed_tween_count_ = 0;
  s.reorganize_active_id_ = -1;
  s.max_active_id_ = -1;
  s.is_need_reorganize_ = false;
  s.is_init_ = false;
  TweenComponent::DestroyInstance();
  s.tween_comp_ = TweenTarget();
}

TweenComponent* TweenManager::tween_comp() { return S().tween_comp_.As<TweenComponent>(); }
bool TweenManager::is_init() { return S().is_init_; }
int32_t TweenManager::MAX_TWEENERS() { return S().MAX_TWEENERS; }
int32_t TweenManager::MAX_SEQUENCES() { return S().MAX_SEQUENCES; }
int32_t TweenManager::total_active_tween() { return S().total_active_tween_; }
int32_t TweenManager::total_active_tweener() { return S().total_active_tweener_; }
int32_t TweenManager::total_active_sequence() { return S().total_active_sequence_; }
int32_t TweenManager::normal_tween_count() { return S().normal_tween_count_; }
int32_t TweenManager::late_tween_count() { return S().late_tween_count_; }
int32_t TweenManager::fixed_tween_count() { return S().fixed_tween_count_; }
int32_t TweenManager::max_active_id() { return S().max_active_id_; }
int32_t TweenManager::reorganize_active_id() { return S().reorganize_active_id_; }
bool TweenManager::is_need_reorganize() { return S().is_need_reorganize_; }
const std::vector<TweenPtr<Tween>>& TweenManager::active_tweens() { return S().active_tweens_; }
const std::vector<TweenPtr<Tween>>& TweenManager::kill_tweens() { return S().kill_tweens_; }

}  // namespace Tweening
