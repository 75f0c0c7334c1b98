/*
 * Applies ease and vector options to tweens and passes play controls on to TweenManager. The
 * setters here need only an active tween, not an unlocked one, so they still work after it has
 * started advancing, and they return the pointer they were given even when they change nothing.
 * The play controls also skip a tween that belongs to a sequence.
 */
#include "tween/tween_setting_extensions.h"

#include <memory>

#include "tween/ease_anim_curve.h"

namespace Tweening {

Tween* TweenSettingExtensions::SetEase(Tween* t, const engine::AnimationCurve& anim_curve) {
  if (!Active(t)) return t;
  // The lambda shares ownership of this copy, so the caller's curve may change or be destroyed
  // while the tween still runs.
  auto curve = std::make_shared<const EaseAnimCurve>(anim_curve);
  t->ease_type_ = Ease::CustomEase;
  t->custom_ease_ = [curve](float time, float duration, float s, float p) {
    return curve->Evaluate(time, duration, s, p);
  };
  return t;
}

Vector3Tweener* TweenSettingExtensions::SetOptions(Vector3Tweener* t, AxisConstraint axis_constraint, bool snapping) {
  if (Active(t)) {
    t->plug_options_.axis_constraint_ = axis_constraint;
    t->plug_options_.snapping_ = snapping;
  }
  return t;
}

// Leaves the axis constraint as it was, unlike the overload that takes one.
Vector3Tweener* TweenSettingExtensions::SetOptions(Vector3Tweener* t, bool snapping) {
  if (Active(t)) t->plug_options_.snapping_ = snapping;
  return t;
}

Vector2Tweener* TweenSettingExtensions::SetOptions(Vector2Tweener* t, AxisConstraint axis_constraint, bool snapping) {
  if (Active(t)) {
    t->plug_options_.axis_constraint_ = axis_constraint;
    t->plug_options_.snapping_ = snapping;
  }
  return t;
}

Vector2Tweener* TweenSettingExtensions::SetOptions(Vector2Tweener* t, bool snapping) {
  if (Active(t)) t->plug_options_.snapping_ = snapping;
  return t;
}

void TweenSettingExtensions::PlayForward(Tween* t) {
  if (Controllable(t)) TweenManager::PlayForward(t);
}

void TweenSettingExtensions::PlayBackwards(Tween* t) {
  if (Controllable(t)) TweenManager::PlayBackwards(t);
}

void TweenSettingExtensions::Restart(Tween* t, bool include_delay, float new_delay_time) {
  if (Controllable(t)) TweenManager::Restart(t, include_delay, new_delay_time);
}

void TweenSettingExtensions::Kill(Tween* t) {
  if (!Controllable(t)) return;
  // Clearing the flag also makes later calls through this class, a second Kill included, ignore
  // the tween before it is despawned.
  if (TweenManager::IsUpdateTweens()) {
    // A pass is running: the pass that next reaches the slot despawns it.
    t->is_active_ = false;
  } else {
    TweenManager::Despawn(t);
  }
}

}  // namespace Tweening
