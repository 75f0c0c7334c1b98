/*
 * Turns a property of an engine object into a running tween by pairing a small read function with
 * a small write function. Each public method picks such a pair as template arguments of Shortcut,
 * which registers the tween, binds it to the object and hands closures to Init.
 * ConstrainedShortcut adds an axis constraint on top, and Targeted finally sets the tween's
 * target. Two weak references to the same object result: bound_ guards the reads and writes, while
 * the target decides whether the tween is killed. Options set after creation still count from the
 * first step, because a new tween is stepped by a later update pass, not by its creation.
 */
#include "tween/tween_extensions.h"

#include <memory>
#include <type_traits>

#include "tween/tween_manager.h"
#include "tween/tween_setting_extensions.h"

namespace Tweening {
namespace {

using engine::CanvasGroup;
using engine::Image;
using engine::Quaternion;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

// Together with Options this must name one of the four kinds of tween_core.h. A Quaternion is
// given its end as euler degrees, so Value<Quaternion> is Vector3, while the other types store
// themselves.
template <class V>
using Value = std::conditional_t<std::is_same_v<V, Quaternion>, Vector3, V>;
template <class V>
using Options = std::conditional_t<std::is_same_v<V, float>, FloatOptions,
                                   std::conditional_t<std::is_same_v<V, Quaternion>, QuaternionOptions, VectorOptions>>;

// Write is a template argument, so each property gets its own plain function whose address fits a
// DirectWrite. The object must have been turned into void* from a T*, not from a base pointer, or
// the cast back could yield a wrong address.
template <class T, class V, void (*Write)(T*, V)>
void WriteDirect(void* object, V v) {
  Write(static_cast<T*>(object), v);
}

// The tween's bound_ field is the shortcut's closure: the getter and setter capture only the tween (one pointer,
// so the tween keeps them inline, tween_function.h) and read and write its bound object while it is alive.
// The pass writes through WriteDirect once it has seen the object alive since the last destruction.
template <class T, class V, V (*Read)(T*), void (*Write)(T*, V), class E>
auto Shortcut(T* target, const E& end_value, float duration) {
  // Comes first so that a driver component exists to step the new tween, even after the previous
  // one was destroyed.
  TweenManager::CheckTweenComp();
  // The true asks for the second hot line, which SetDirectWrite needs.
  auto tween = TweenManager::GetTweener<V, Value<V>, Options<V>>(true);
  // A raw pointer, because the tween owns the closures that capture it: a TweenPtr here would make
  // the tween keep itself alive, and would no longer be trivially copyable, so each closure would
  // move to the heap.
  const Tween* self = tween.get();
  tween->bound_ = target;
  tween->Init(
      TweenGetter<V>([self]() -> V {
        engine::Object* o = self->bound_.Get();
        return o ? Read(static_cast<T*>(o)) : V{};
      }),
      TweenSetter<V>([self](V v) {
        if (engine::Object* o = self->bound_.Get()) Write(static_cast<T*>(o), v);
      }),
      end_value, duration);
  // The direct writer does no alive check, so it is given only when bound_ is set; without it the
  // pass uses the setter above. That setter stays needed beside it, as the float ApplyTween writes
  // through it.
  if (tween->bound_.IsSet()) tween->SetDirectWrite(&WriteDirect<T, V, Write>, target);
  return tween;
}

// The constraint keeps these tweens out of the pass's plain frames, which accept
// AxisConstraint::None only; their values are computed by the plugin instead.
template <class T, class V, V (*Read)(T*), void (*Write)(T*, V)>
auto ConstrainedShortcut(T* target, const V& end_value, float duration, AxisConstraint axis) {
  auto tween = Shortcut<T, V, Read, Write>(target, end_value, duration);
  TweenSettingExtensions::SetOptions(tween.get(), axis, false);
  return tween;
}

// Free functions of one shape, so that they can be template arguments: the closures then need to
// capture nothing but the tween.
Vector3 ReadPosition(Transform* t) { return t->position(); }
void WritePosition(Transform* t, Vector3 v) { t->SetPosition(v); }
Vector3 ReadLocalPosition(Transform* t) { return t->localPosition(); }
void WriteLocalPosition(Transform* t, Vector3 v) { t->SetLocalPosition(v); }
Vector3 ReadLocalScale(Transform* t) { return t->localScale(); }
void WriteLocalScale(Transform* t, Vector3 v) { t->SetLocalScale(v); }
Quaternion ReadRotation(Transform* t) { return t->rotation(); }
void WriteRotation(Transform* t, Quaternion q) { t->SetRotation(q); }
Quaternion ReadLocalRotation(Transform* t) { return t->localRotation(); }
void WriteLocalRotation(Transform* t, Quaternion q) { t->SetLocalRotation(q); }
Vector2 ReadAnchored(RectTransform* t) { return t->anchoredPosition(); }
void WriteAnchored(RectTransform* t, Vector2 v) { t->SetAnchoredPosition(v); }
Vector3 ReadAnchored3D(RectTransform* t) { return t->anchoredPosition3D(); }
void WriteAnchored3D(RectTransform* t, Vector3 v) { t->SetAnchoredPosition3D(v); }
// The angles are derived from the stored rotation, so they may be another triple for the same
// rotation than the one last written.
Vector3 ReadLocalEuler(RectTransform* t) { return t->localRotation().eulerAngles(); }
void WriteLocalEuler(RectTransform* t, Vector3 v) { t->SetLocalRotation(Quaternion::Euler(v)); }
Vector2 ReadSizeDelta(RectTransform* t) { return t->sizeDelta(); }
void WriteSizeDelta(RectTransform* t, Vector2 v) { t->SetSizeDelta(v); }
float ReadAlpha(CanvasGroup* g) { return g->alpha(); }
void WriteAlpha(CanvasGroup* g, float v) { g->SetAlpha(v); }
float ReadFillAmount(Image* i) { return i->fillAmount(); }
void WriteFillAmount(Image* i, float v) { i->SetFillAmount(v); }

// Advance and ApplyTween test this target, not bound_, when they ask for the kill. Without it even
// a tween on a living object would end at its first step.
template <class Ptr, class Obj>
Ptr Targeted(Ptr tween, Obj* target) {
  TweenSettingExtensions::SetTarget(tween.get(), target);
  return tween;
}

}  // namespace

TweenPtr<Vector3Tweener> TweenExtensions::MoveTween(Transform* target, Vector3 end_value, float duration) {
  return Targeted(Shortcut<Transform, Vector3, ReadPosition, WritePosition>(target, end_value, duration), target);
}

TweenPtr<Vector3Tweener> TweenExtensions::LocalMoveTween(Transform* target, Vector3 end_value, float duration) {
  return Targeted(Shortcut<Transform, Vector3, ReadLocalPosition, WriteLocalPosition>(target, end_value, duration),
                  target);
}

// The zeros only fill the vector: with an end value of 5 the end is (5, 0, 0), and constraint X
// keeps y and z from being pulled to 0.
TweenPtr<Vector3Tweener> TweenExtensions::MoveXTween(Transform* target, float end_value, float duration) {
  return Targeted(ConstrainedShortcut<Transform, Vector3, ReadPosition, WritePosition>(
                      target, Vector3(end_value, 0.0f, 0.0f), duration, AxisConstraint::X),
                  target);
}

TweenPtr<Vector3Tweener> TweenExtensions::MoveYTween(Transform* target, float end_value, float duration) {
  return Targeted(ConstrainedShortcut<Transform, Vector3, ReadPosition, WritePosition>(
                      target, Vector3(0.0f, end_value, 0.0f), duration, AxisConstraint::Y),
                  target);
}

TweenPtr<Vector3Tweener> TweenExtensions::MoveZTween(Transform* target, float end_value, float duration) {
  return Targeted(ConstrainedShortcut<Transform, Vector3, ReadPosition, WritePosition>(
                      target, Vector3(0.0f, 0.0f, end_value), duration, AxisConstraint::Z),
                  target);
}

TweenPtr<Vector3Tweener> TweenExtensions::ScaleTween(Transform* target, Vector3 end_value, float duration) {
  return Targeted(Shortcut<Transform, Vector3, ReadLocalScale, WriteLocalScale>(target, end_value, duration), target);
}

// Axes that start apart still meet at the value: from (1, 1, 3) to 2 the change is (1, 1, -1), so
// halfway through a linear tween the scale is (1.5, 1.5, 2.5).
TweenPtr<Vector3Tweener> TweenExtensions::ScaleTween(Transform* target, float end_value, float duration) {
  return ScaleTween(target, Vector3(end_value, end_value, end_value), duration);
}

TweenPtr<QuaternionTweener> TweenExtensions::RotateTween(Transform* target, Vector3 end_value, float duration,
                                                         RotateMode mode) {
  auto t = Targeted(Shortcut<Transform, Quaternion, ReadRotation, WriteRotation>(target, end_value, duration), target);
  // Set on the finished tween, before any step has run. Fast and FastBeyond360 can take the pass's
  // plain frames; other modes are evaluated by the plugin.
  t->plug_options_.rotate_mode_ = mode;
  return t;
}

TweenPtr<QuaternionTweener> TweenExtensions::LocalRotateTween(Transform* target, Vector3 end_value, float duration,
                                                              RotateMode mode) {
  auto t = Targeted(
      Shortcut<Transform, Quaternion, ReadLocalRotation, WriteLocalRotation>(target, end_value, duration), target);
  t->plug_options_.rotate_mode_ = mode;
  return t;
}

TweenPtr<Vector2Tweener> TweenExtensions::AnchorPosTween(RectTransform* target, Vector2 end_value, float duration) {
  return Targeted(Shortcut<RectTransform, Vector2, ReadAnchored, WriteAnchored>(target, end_value, duration), target);
}

TweenPtr<Vector2Tweener> TweenExtensions::AnchorPosXTween(RectTransform* target, float end_value, float duration) {
  return Targeted(ConstrainedShortcut<RectTransform, Vector2, ReadAnchored, WriteAnchored>(
                      target, Vector2(end_value, 0.0f), duration, AxisConstraint::X),
                  target);
}

TweenPtr<Vector2Tweener> TweenExtensions::AnchorPosYTween(RectTransform* target, float end_value, float duration) {
  return Targeted(ConstrainedShortcut<RectTransform, Vector2, ReadAnchored, WriteAnchored>(
                      target, Vector2(0.0f, end_value), duration, AxisConstraint::Y),
                  target);
}

TweenPtr<Vector3Tweener> TweenExtensions::AnchorPos3DTween(RectTransform* target, Vector3 end_value, float duration) {
  return Targeted(Shortcut<RectTransform, Vector3, ReadAnchored3D, WriteAnchored3D>(target, end_value, duration),
                  target);
}

// A Vector3 tween with VectorOptions, not a QuaternionTweener, so there is no RotateMode to
// choose. ROT is a constraint other than None, which keeps the pass from adding up the raw angles
// itself and leaves each value to the plugin.
TweenPtr<Vector3Tweener> TweenExtensions::RotationTween(RectTransform* target, Vector3 end_value, float duration) {
  return Targeted(ConstrainedShortcut<RectTransform, Vector3, ReadLocalEuler, WriteLocalEuler>(
                      target, end_value, duration, AxisConstraint::ROT),
                  target);
}

TweenPtr<Vector2Tweener> TweenExtensions::SizeDeltaTween(RectTransform* target, Vector2 end_value, float duration) {
  return Targeted(Shortcut<RectTransform, Vector2, ReadSizeDelta, WriteSizeDelta>(target, end_value, duration),
                  target);
}

// An end value beyond the component's range shortens the visible fade: from 0 to 2, a linear tween
// reaches alpha 1 at half its duration and stays there for the rest.
TweenPtr<FloatTweener> TweenExtensions::FadeTween(CanvasGroup* target, float end_value, float duration) {
  return Targeted(Shortcut<CanvasGroup, float, ReadAlpha, WriteAlpha>(target, end_value, duration), target);
}

// An ease that overshoots is cut off by the component's clamp: from 0 to 1, a factor of 1.1 writes
// 1.1, which is kept as 1.
TweenPtr<FloatTweener> TweenExtensions::FillAmountTween(Image* target, float end_value, float duration) {
  return Targeted(Shortcut<Image, float, ReadFillAmount, WriteFillAmount>(target, end_value, duration), target);
}

}  // namespace Tweening
