// TweenSettingExtensions: configuring and controlling a tween after it was created.
//
//   using S = Tweening::TweenSettingExtensions;
//   S::SetEase(S::SetLoops(S::SetDelay(t, 0.2f), 2, LoopType::Yoyo), Ease::OutQuad);
//   S::OnComplete(t, [] { ... });
//
// Every operation takes the tween first and returns it, so calls chain. Each ignores, without a report, a
// missing (null) tween and one that is inactive (killed); the settings of delay, loops, auto-kill, relative
// and from mode are also refused once the tween is locked (its first advancing update pass has run), and
// the play controls refuse a tween that belongs to a sequence.
//
// Kill: outside an update pass the tween is despawned at once (onKill fires); during a pass (that is, from
// a tween callback) it only turns inactive and is despawned when a pass next reaches its slot.
#pragma once

#include <functional>

#include <limits>

#include "tween/sequence.h"
#include "tween/tween_core.h"
#include "tween/tween_manager.h"

namespace engine {
class AnimationCurve;
}

namespace Tweening {

class TweenSettingExtensions {
 public:
  // --- settings ---
  template <class T>
  static T* SetAutoKill(T* t, bool is_auto_kill = true) {
    if (Unlocked(t)) t->is_auto_kill_ = is_auto_kill;
    return t;
  }
  // A delay of 0 or less marks the delay complete at once; the elapsed delay is kept. Not for sequences.
  template <class T>
  static T* SetDelay(T* t, float delay) {
    if (Unlocked(t) && t->tween_type_ != TweenType::Sequence) {
      t->delay_time_ = delay;
      t->is_complete_delay_ = delay <= 0.0f;
    }
    return t;
  }
  // 0 loops is stored as 1, anything below -1 as -1 (infinite).
  template <class T>
  static T* SetLoops(T* t, int32_t loops) {
    if (!Unlocked(t)) return t;
    t->loops_ = loops < -1 ? -1 : (loops == 0 ? 1 : loops);
    if (t->tween_type_ == TweenType::Tweener) {
      t->full_duration_ =
          t->loops_ < 0 ? std::numeric_limits<float>::infinity() : t->duration_ * static_cast<float>(t->loops_);
    }
    return t;
  }
  template <class T>
  static T* SetLoops(T* t, int32_t loops, LoopType loop_type) {
    if (!Unlocked(t)) return t;
    SetLoops(t, loops);
    t->loop_type_ = loop_type;
    return t;
  }
  template <class T>
  static T* SetEase(T* t, Ease ease) {
    if (Active(t)) t->ease_type_ = ease;
    return t;
  }
  // A keyframe curve as the ease: the factor is the curve's value at (time / duration) × its last key time.
  // The tween keeps its own copy of the curve.
  static Tween* SetEase(Tween* t, const engine::AnimationCurve& anim_curve);
  template <class T>
  static T* SetEase(T* t, const engine::AnimationCurve& anim_curve) {
    SetEase(static_cast<Tween*>(t), anim_curve);
    return t;
  }
  // Refused on a From tween.
  template <class T>
  static T* SetRelative(T* t, bool is_relative = true) {
    if (Unlocked(t) && !t->is_from_) t->is_relative_ = is_relative;
    return t;
  }
  // The property jumps to the end value now (end + current value when relative) and the tween runs back to
  // the value it had. Rotation tweens follow their own relative flag instead of the argument.
  template <class T>
  static T* From(T* t, bool is_relative = false) {
    if (Unlocked(t)) t->SetFrom(is_relative);
    return t;
  }
  template <class T>
  static T* SetTarget(T* t, TweenTarget target) {
    if (Active(t)) t->target_ = std::move(target);
    return t;
  }

  // Each replaces the callback of that name (every handler of it) with `action`.
  template <class T>
  static T* OnStart(T* t, TweenCallback action) {
    return Assign(t, &Tween::onStart, std::move(action));
  }
  template <class T>
  static T* OnPlay(T* t, TweenCallback action) {
    return Assign(t, &Tween::onPlay, std::move(action));
  }
  template <class T>
  static T* OnPause(T* t, TweenCallback action) {
    return Assign(t, &Tween::onPause, std::move(action));
  }
  template <class T>
  static T* OnRewind(T* t, TweenCallback action) {
    return Assign(t, &Tween::onRewind, std::move(action));
  }
  template <class T>
  static T* OnUpdate(T* t, TweenCallback action) {
    return Assign(t, [](Tween& w) -> TweenCallback& { return w.onUpdate; }, std::move(action));
  }
  template <class T>
  static T* OnStepComplete(T* t, TweenCallback action) {
    return Assign(t, &Tween::onStepComplete, std::move(action));
  }
  template <class T>
  static T* OnComplete(T* t, TweenCallback action) {
    return Assign(t, &Tween::onComplete, std::move(action));
  }
  template <class T>
  static T* OnKill(T* t, TweenCallback action) {
    return Assign(t, &Tween::onKill, std::move(action));
  }

  // Vector tweens (2D and 3D): animate one component, and/or round to integers.
  static Vector3Tweener* SetOptions(Vector3Tweener* t, AxisConstraint axis_constraint, bool snapping);
  static Vector3Tweener* SetOptions(Vector3Tweener* t, bool snapping);
  static Vector2Tweener* SetOptions(Vector2Tweener* t, AxisConstraint axis_constraint, bool snapping);
  static Vector2Tweener* SetOptions(Vector2Tweener* t, bool snapping);

  // --- play controls ---
  template <class T>
  static T* Play(T* t) {
    if (Controllable(t)) TweenManager::Play(t);
    return t;
  }
  template <class T>
  static T* Pause(T* t) {
    if (Controllable(t)) TweenManager::Pause(t);
    return t;
  }
  static void PlayForward(Tween* t);
  static void PlayBackwards(Tween* t);
  // With the delay, keeping the delay time.
  static void Restart(Tween* t) { Restart(t, true, -1.0f); }
  // A new delay time below 0 keeps the old one.
  static void Restart(Tween* t, bool include_delay, float new_delay_time);
  static void Kill(Tween* t);

 private:
  static bool Active(const Tween* t) { return t && t->is_active_; }
  static bool Unlocked(const Tween* t) { return Active(t) && !t->is_creat_locked_; }
  static bool Controllable(const Tween* t) { return Active(t) && !t->is_sequenced_; }
  // `field` is a member pointer or, for a field kept on the tween's TweenHot line, an accessor.
  template <class T, class Field>
  static T* Assign(T* t, Field field, TweenCallback action) {
    if (Active(t)) std::invoke(field, *static_cast<Tween*>(t)) = std::move(action);
    return t;
  }
};

}  // namespace Tweening
