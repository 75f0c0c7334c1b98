// TweenExtensions: the shortcuts that tween one property of one engine object.
//
//   auto t = Tweening::TweenExtensions::LocalMoveTween(transform, {0, 2, 0}, 0.5f);
//   Tweening::TweenSettingExtensions::SetEase(t.get(), Tweening::Ease::OutBack);
//
// Each shortcut registers a new tween (TweenManager::To: playing, auto-kill, ease Linear, loop Restart,
// 1 loop, no delay), sets its target to the given object and returns it. Nothing is read from the target
// until the tween starts: the start value is taken on its first advancing update, after the delay.
// The getter and setter are bound to the tween's own weak reference to the object (`bound_`, the closure,
// kept inside the tween: no allocation of its own); once the object is destroyed they read a default value and
// write nothing (the tween is killed at its next application anyway). Creating a shortcut tween allocates
// nothing once the tween free lists have grown.
//
// A missing target still creates the tween; its first application kills it.
#pragma once

#include "engine/core/rect_transform.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/image.h"
#include "tween/tween_core.h"

namespace Tweening {

class TweenExtensions {
 public:
  // Transform: world position, local position, one world axis (the others follow whatever else writes them).
  static TweenPtr<Vector3Tweener> MoveTween(engine::Transform* target, engine::Vector3 end_value, float duration);
  static TweenPtr<Vector3Tweener> LocalMoveTween(engine::Transform* target, engine::Vector3 end_value,
                                                 float duration);
  static TweenPtr<Vector3Tweener> MoveXTween(engine::Transform* target, float end_value, float duration);
  static TweenPtr<Vector3Tweener> MoveYTween(engine::Transform* target, float end_value, float duration);
  static TweenPtr<Vector3Tweener> MoveZTween(engine::Transform* target, float end_value, float duration);
  // Local scale; the float form scales all three axes to the value.
  static TweenPtr<Vector3Tweener> ScaleTween(engine::Transform* target, engine::Vector3 end_value, float duration);
  static TweenPtr<Vector3Tweener> ScaleTween(engine::Transform* target, float end_value, float duration);
  // World / local rotation to euler angles (degrees); the mode decides the way round (plug_options.h).
  static TweenPtr<QuaternionTweener> RotateTween(engine::Transform* target, engine::Vector3 end_value, float duration,
                                                 RotateMode mode = RotateMode::Fast);
  static TweenPtr<QuaternionTweener> LocalRotateTween(engine::Transform* target, engine::Vector3 end_value,
                                                      float duration, RotateMode mode = RotateMode::Fast);

  // RectTransform: anchored position (2D, one axis, 3D), local rotation interpolated between the start and
  // end rotations, size delta.
  static TweenPtr<Vector2Tweener> AnchorPosTween(engine::RectTransform* target, engine::Vector2 end_value,
                                                 float duration);
  static TweenPtr<Vector2Tweener> AnchorPosXTween(engine::RectTransform* target, float end_value, float duration);
  static TweenPtr<Vector2Tweener> AnchorPosYTween(engine::RectTransform* target, float end_value, float duration);
  static TweenPtr<Vector3Tweener> AnchorPos3DTween(engine::RectTransform* target, engine::Vector3 end_value,
                                                   float duration);
  static TweenPtr<Vector3Tweener> RotationTween(engine::RectTransform* target, engine::Vector3 end_value,
                                                float duration);
  static TweenPtr<Vector2Tweener> SizeDeltaTween(engine::RectTransform* target, engine::Vector2 end_value,
                                                 float duration);

  // Interface toolkit: a canvas group's alpha, an image's fill amount (both clamped to [0, 1] by the
  // component as the tween writes them).
  static TweenPtr<FloatTweener> FadeTween(engine::CanvasGroup* target, float end_value, float duration);
  static TweenPtr<FloatTweener> FillAmountTween(engine::Image* target, float end_value, float duration);
};

}  // namespace Tweening
