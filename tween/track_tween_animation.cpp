// The track animations: the shared track player and its interface and scene forms.
#include <algorithm>
#include <string>

#include "engine/core/debug.h"
#include "tween/tween_animation.h"
#include "tween/tween_extensions.h"
#include "tween/tween_setting_extensions.h"
#include "tween/ui_tween_animation.h"
#include "tween/ui_tween_helpers.h"

using Tweening::TweenPtr;
using Tweening::Tweener;
using X = Tweening::TweenExtensions;
using S = Tweening::TweenSettingExtensions;

// --- the shared track player ---

template <class Track>
Tweener* TrackTweenAnimation<Track>::GetTweener(int32_t index) {
  // Tweeners are made on first use and cached by track index. A null entry is a valid cache hit:
  // it marks a track that had nothing to animate, so the warning below is not logged again on
  // every call. KillTween drops such entries too, which allows a new attempt.
  auto it = tweener_dict_.find(index);
  // A cached tweener killed from outside (its object went, every tween was cleared) is made again.
  if (it != tweener_dict_.end() && (!it->second || it->second->is_active_)) return it->second.get();
  // The index is not checked here; ForEachTweener keeps it inside the list.
  const Track& track = anim_list_[static_cast<size_t>(index)];
  TweenPtr<Tweener> t;
  // CreateTween passes on only the end value, so the from value reaches the tween through the
  // object itself and has to be written first. When WriteStart returns false, CreateTween is
  // skipped and need not handle a missing component.
  if (WriteStart(track)) t = CreateTween(track);
  if (t) {
    // A custom ease is defined by the track's curve, so the enum value alone would not be enough.
    if (track.ease_type_ == Tweening::Ease::CustomEase) {
      S::SetEase(t.get(), track.ease_curve_);
    } else {
      S::SetEase(t.get(), track.ease_type_);
    }
    S::SetDelay(t.get(), track.delay_time_);
    S::SetLoops(t.get(), track.loops_, track.loop_type_);
    // The cache hands the same tweener out again for a later Restart or PlayBack, so completing
    // must not kill it.
    S::SetAutoKill(t.get(), false);
    // A weak handle: a completion after the component went must not reach it; held while the listener
    // runs, which may destroy the object.
    engine::Ref<TrackTweenAnimation> self(this);
    // The listener carries the index, not a reference to the track, because the list may change
    // before the tween completes.
    S::OnComplete(t.get(), [self, index] {
      if (auto a = self.Lock()) a->TrackCompleted(index);
    });
  } else {
    engine::Debug::LogWarning(std::string(TypeName()) + " on " + gameObject()->name() + ": track " +
                              std::to_string(index) + " (type " + std::to_string(int32_t(track.anim_type_)) +
                              ") has nothing to animate; skipped");
  }
  // Taken before the move, after which t can no longer be relied on. The map entry keeps the
  // tweener alive for the caller, and a null result is stored as well.
  Tweener* raw = t.get();
  tweener_dict_[index] = std::move(t);
  return raw;
}

template <class Track>
template <class F>
void TrackTweenAnimation<Track>::ForEachTweener(F&& f) {
  // Until the component is awake, no tweener is built and no start value is written.
  if (!is_awake_) return;
  // A completion handler run from here may edit the list or destroy the component: held until the end.
  const auto keep = engine::Ref<TrackTweenAnimation>(this).Lock();
  if (!keep) return;
  // The destroyed flag and the list size are read again on each pass, because f may have run a
  // handler that changed either. For the same reason the loop counts an index and holds no
  // iterator.
  for (int32_t i = 0; !keep->IsDestroyed() && static_cast<size_t>(i) < anim_list_.size(); ++i) {
    if (Tweener* t = GetTweener(i)) f(t);
  }
}

template <class Track>
void TrackTweenAnimation<Track>::Play() {
  ForEachTweener([](Tweener* t) { S::Play(t); });
}

template <class Track>
void TrackTweenAnimation<Track>::Pause() {
  // Pausing also goes through GetTweener, so on a component that has not played yet it builds the
  // tweeners and puts the object at its from values.
  ForEachTweener([](Tweener* t) { S::Pause(t); });
}

template <class Track>
void TrackTweenAnimation<Track>::PlayForward() {
  ForEachTweener([](Tweener* t) { S::PlayForward(t); });
}

template <class Track>
void TrackTweenAnimation<Track>::PlayBack() {
  ForEachTweener([](Tweener* t) { S::PlayBackwards(t); });
}

template <class Track>
void TrackTweenAnimation<Track>::Restart() {
  // Reuses the live cached tweeners, so changes made to a track after its tweener was built are
  // not picked up. The overload with a flag rebuilds them.
  ForEachTweener([](Tweener* t) { S::Restart(t); });
}

template <class Track>
void TrackTweenAnimation<Track>::Restart(bool is_from) {
  if (!is_awake_) return;
  // Dropping the cache makes GetTweener build every tweener anew from the current track data and
  // write the from values again. It also means From is applied to a fresh tweener, not to one that
  // an earlier call has already reversed.
  KillTween();
  ForEachTweener([is_from](Tweener* t) {
    if (is_from) S::From(t);
    S::Restart(t);
  });
}

template <class Track>
void TrackTweenAnimation<Track>::KillTween() {
  // Moved out first: a kill handler may touch the component.
  auto dict = std::move(tweener_dict_);
  // A moved-from map is valid but its content is unspecified; clearing makes sure that a handler
  // calling back in finds no old entries.
  tweener_dict_.clear();
  for (auto& [index, t] : dict) {
    // Entries are null for tracks that had nothing to animate.
    if (t) S::Kill(t.get());
  }
}

template <class Track>
void TrackTweenAnimation<Track>::ClearAnim() {
  // The list is emptied before the kill, so a kill handler that starts playback again finds no
  // tracks to build tweeners from.
  anim_list_.clear();
  KillTween();
}

template <class Track>
bool TrackTweenAnimation<Track>::SetFromAndToByGo(engine::GameObject* from_go, engine::GameObject* to_go,
                                                  engine::Camera* canvas_camera, int32_t index) {
  const std::string where = std::string(TypeName()) + ".SetFromAndToByGo on " + gameObject()->name();
  if (index < 0 || static_cast<size_t>(index) >= anim_list_.size()) {
    engine::Debug::LogWarning(where + ": no track " + std::to_string(index));
    return false;
  }
  Track& track = anim_list_[static_cast<size_t>(index)];
  // Rotate is handled here for both forms; the other types go to the derived class, which returns
  // true without changes for types it does not place. Only track data is edited, and a live cached
  // tweener is not rebuilt, so call this before the first play or follow it with Restart(bool).
  if (track.anim_type_ != Type::Rotate) return PlacesByGo(track, from_go, to_go, canvas_camera);
  if (!to_go) {
    engine::Debug::LogError(where + ": needs the object to turn to");
    return false;
  }
  // The from object is optional for a rotation: without it the turn starts at the present local
  // angles. The target object is required.
  track.from_vector3_ =
      from_go ? ui_tween::AnglesUnderParent(transform(), from_go) : transform()->localEulerAngles();
  track.to_vector3_ = ui_tween::AnglesUnderParent(transform(), to_go);
  return true;
}

template <class Track>
void TrackTweenAnimation<Track>::ResetStartValue() {
  // Writes in list order, so when two tracks drive the same property the later one wins. Tracks
  // that cannot be written are passed over, and tweeners are neither made nor stopped.
  for (size_t i = 0; i < anim_list_.size(); ++i) WriteStart(anim_list_[i]);
}

template <class Track>
float TrackTweenAnimation<Track>::GetCompleteTime() const {
  // Tracks run side by side, so the longest one decides: 0.3 with a delay of 0.2 and 0.4 without
  // delay give 0.5. Each track counts for a single pass, whatever its loop count. An empty list
  // gives 0.
  float longest = 0.0f;
  for (const Track& t : anim_list_) longest = std::max(longest, t.duration_ + t.delay_time_);
  return longest;
}

template <class Track>
void TrackTweenAnimation<Track>::OnEnable() {
  // Enabling again replays the cached tweeners from the start. Before the component is awake this
  // does nothing, because ForEachTweener returns at once.
  if (is_auto_play_) Restart();
}

template <class Track>
void TrackTweenAnimation<Track>::OnCloned(const engine::CloneMap&) {
  // Cleared without a kill: entries that came along with the copy stand for the source's tweeners,
  // which have to keep running. The copy builds its own once it is awake, and looks its components
  // up anew so that it does not drive those of the source.
  tweener_dict_.clear();
  CompleteCallBack = nullptr;
  is_awake_ = false;
  ForgetComponents();
}

// Appends a track with the settings shared by all types and returns it, so that the caller can
// fill in the from and to fields its type uses. Use the reference at once, since adding another
// track may move the list's storage. No tweener is made here; that happens when a playback call
// next reaches the new index.
template <class Track>
Track& TrackTweenAnimation<Track>::AddTrack(typename TrackTweenAnimation<Track>::Type type, float duration, float delay_time,
                                            int32_t loops, Tweening::LoopType loop_type, Tweening::Ease ease_type) {
  Track& t = anim_list_.emplace_back();
  t.anim_type_ = type;
  t.duration_ = duration;
  t.delay_time_ = delay_time;
  t.loops_ = loops;
  t.loop_type_ = loop_type;
  t.ease_type_ = ease_type;
  return t;
}

template <class Track>
void TrackTweenAnimation<Track>::AddTrack(typename TrackTweenAnimation<Track>::Type type, float duration, float delay_time,
                                          int32_t loops, Tweening::LoopType loop_type, Tweening::Ease ease_type,
                                          engine::Vector3 from_vector3, engine::Vector3 to_vector3) {
  Track& t = AddTrack(type, duration, delay_time, loops, loop_type, ease_type);
  t.from_vector3_ = from_vector3;
  t.to_vector3_ = to_vector3;
}

template <class Track>
void TrackTweenAnimation<Track>::WriteWorldAngles(const Track& track) {
  transform()->SetEulerAngles(track.from_vector3_);
}

template <class Track>
TweenPtr<Tweener> TrackTweenAnimation<Track>::LocalRotate(const Track& track) {
  // FastBeyond360 keeps whole turns: a track from 0 to 720 degrees turns twice, while Fast would
  // cut 720 to 0 and not move.
  return X::LocalRotateTween(transform(), track.to_vector3_, track.duration_, Tweening::RotateMode::FastBeyond360);
}

// The template's members are defined in this source file, so every track type used elsewhere has
// to be instantiated here; a new one without such a line fails to link.
template class TrackTweenAnimation<TweenAnim>;
template class TrackTweenAnimation<TweenTrack<SceneAnimType>>;

// --- UITweenAnimation ---

engine::RectTransform* UITweenAnimation::rect() {
  // The cast gives null on an object without a rectangle transform. The lookup is then repeated on
  // each call, and WriteStart has to test the result.
  if (!_rect_) _rect_ = dynamic_cast<engine::RectTransform*>(transform());
  return _rect_.Get();
}

// WriteStart and CreateTween use this result without a null check, unlike that of rect(), so it
// has to yield a component.
engine::CanvasGroup* UITweenAnimation::canvas_group() { return ui_tween::FoundOrAdded(*this, _canvas_group_); }

engine::Image* UITweenAnimation::fill_image() { return ui_tween::FoundOrAdded(*this, _fill_image_); }

// Puts the object at the track's from value and reports whether the track can be animated. A new
// type needs a case both here and in CreateTween, otherwise GetTweener stores a null entry for it.
bool UITweenAnimation::WriteStart(const TweenAnim& track) {
  switch (track.anim_type_) {
    case AnimType::AnchorPos:
      if (!rect()) return false;
      rect()->SetAnchoredPosition3D(track.from_vector3_);
      return true;
    case AnimType::Rotate:
      WriteWorldAngles(track);
      return true;
    case AnimType::Scale:
      transform()->SetLocalScale(track.from_vector3_);
      return true;
    case AnimType::Fade:
      canvas_group()->SetAlpha(track.from_float_);
      return true;
    case AnimType::SizeDelta:
      if (!rect()) return false;
      rect()->SetSizeDelta(track.from_vector2_);
      return true;
    case AnimType::FillAmount:
      fill_image()->SetFillAmount(track.from_float_);
      return true;
  }
  // Reached only by a value outside the listed types.
  return false;
}

// GetTweener calls this only after WriteStart succeeded for the same track, which is why rect() is
// not tested again.
TweenPtr<Tweener> UITweenAnimation::CreateTween(const TweenAnim& track) {
  switch (track.anim_type_) {
    case AnimType::AnchorPos:
      return X::AnchorPos3DTween(rect(), track.to_vector3_, track.duration_);
    case AnimType::Rotate:
      return LocalRotate(track);
    case AnimType::Scale:
      return X::ScaleTween(transform(), track.to_vector3_, track.duration_);
    case AnimType::Fade:
      return X::FadeTween(canvas_group(), track.to_float_, track.duration_);
    case AnimType::SizeDelta:
      return X::SizeDeltaTween(rect(), track.to_vector2_, track.duration_);
    case AnimType::FillAmount:
      return X::FillAmountTween(fill_image(), track.to_float_, track.duration_);
  }
  return nullptr;
}

bool UITweenAnimation::PlacesByGo(TweenAnim& track, engine::GameObject* from_go, engine::GameObject* to_go,
                                  engine::Camera* canvas_camera) {
  // Other types have no place to take from the objects, so leaving them unchanged counts as
  // success.
  if (track.anim_type_ != AnimType::AnchorPos) return true;
  auto* parent = dynamic_cast<engine::RectTransform*>(transform()->parent());
  if (!from_go || !to_go || !canvas_camera || !parent) {
    engine::Debug::LogError("UITweenAnimation.SetFromAndToByGo on " + gameObject()->name() +
                            ": an AnchorPos track needs both objects, the camera and a parent rectangle");
    return false;
  }
  // Both points are converted into the parent's rectangle, so two objects from different branches
  // of the hierarchy end up in one common space.
  track.from_vector3_ = ui_tween::LocalPointInRect(parent, from_go, canvas_camera);
  track.to_vector3_ = ui_tween::LocalPointInRect(parent, to_go, canvas_camera);
  return true;
}

float UITweenAnimation::IsPopupAnim() const {
  if (!is_auto_play_ || anim_list_.size() != 2) return -1.0f;
  const TweenAnim& scale = anim_list_[0];
  const TweenAnim& fade = anim_list_[1];
  if (scale.anim_type_ != AnimType::Scale || scale.loops_ != 1 || fade.anim_type_ != AnimType::Fade) return -1.0f;
  return std::max(scale.duration_, fade.duration_);
}

void UITweenAnimation::AddAnchorPosAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                                        Tweening::Ease ease_type, engine::Vector3 from_vector3,
                                        engine::Vector3 to_vector3) {
  AddTrack(AnimType::AnchorPos, duration, delay_time, loop, loop_type, ease_type, from_vector3, to_vector3);
}

void UITweenAnimation::AddFadeAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                                   Tweening::Ease ease_type, float from_float, float to_float) {
  // Fade ends are floats, so they are filled in through the returned track and its vector fields
  // stay as they were created.
  TweenAnim& t = AddTrack(AnimType::Fade, duration, delay_time, loop, loop_type, ease_type);
  t.from_float_ = from_float;
  t.to_float_ = to_float;
}

void UITweenAnimation::AddFillAmountAnim(float duration, float delay_time, int32_t loop,
                                         Tweening::LoopType loop_type, Tweening::Ease ease_type, float from_float,
                                         float to_float) {
  TweenAnim& t = AddTrack(AnimType::FillAmount, duration, delay_time, loop, loop_type, ease_type);
  t.from_float_ = from_float;
  t.to_float_ = to_float;
}

void UITweenAnimation::AddSizeDeltaAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                                        Tweening::Ease ease_type, engine::Vector2 from_vector2,
                                        engine::Vector2 to_vector2) {
  TweenAnim& t = AddTrack(AnimType::SizeDelta, duration, delay_time, loop, loop_type, ease_type);
  t.from_vector2_ = from_vector2;
  t.to_vector2_ = to_vector2;
}

// --- TweenAnimation ---

engine::Transform* TweenAnimation::rect() {
  // Any transform will do for a scene object, so there is no cast and no missing rectangle to
  // handle.
  if (!_rect_) _rect_ = transform();
  return _rect_.Get();
}

// Position writes world space and LocalPosition the parent's space. CreateTween has to choose the
// tween of the same space, or the motion would not begin at the from value.
bool TweenAnimation::WriteStart(const TweenAnim& track) {
  switch (track.anim_type_) {
    case AnimType::Position:
      rect()->SetPosition(track.from_vector3_);
      return true;
    case AnimType::Rotate:
      WriteWorldAngles(track);
      return true;
    case AnimType::Scale:
      rect()->SetLocalScale(track.from_vector3_);
      return true;
    case AnimType::LocalPosition:
      rect()->SetLocalPosition(track.from_vector3_);
      return true;
  }
  return false;
}

TweenPtr<Tweener> TweenAnimation::CreateTween(const TweenAnim& track) {
  switch (track.anim_type_) {
    case AnimType::Position:
      return X::MoveTween(rect(), track.to_vector3_, track.duration_);
    case AnimType::Rotate:
      return LocalRotate(track);
    case AnimType::Scale:
      return X::ScaleTween(rect(), track.to_vector3_, track.duration_);
    case AnimType::LocalPosition:
      return X::LocalMoveTween(rect(), track.to_vector3_, track.duration_);
  }
  return nullptr;
}

bool TweenAnimation::PlacesByGo(TweenAnim& track, engine::GameObject* from_go, engine::GameObject* to_go,
                                engine::Camera*) {
  // Only world positions are taken from objects; a LocalPosition track keeps the ends it was
  // given.
  if (track.anim_type_ != AnimType::Position) return true;
  if (!from_go || !to_go) {
    engine::Debug::LogError("TweenAnimation.SetFromAndToByGo on " + gameObject()->name() +
                            ": a Position track needs both objects");
    return false;
  }
  // The positions are read once, so the track does not follow the objects if they move later. They
  // are already in world space, which is why the camera is not needed.
  track.from_vector3_ = from_go->transform()->position();
  track.to_vector3_ = to_go->transform()->position();
  return true;
}

void TweenAnimation::AddPosAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                                Tweening::Ease ease_type, engine::Vector3 from_vector3, engine::Vector3 to_vector3) {
  AddTrack(AnimType::Position, duration, delay_time, loop, loop_type, ease_type, from_vector3, to_vector3);
}

void TweenAnimation::AddLocalPosAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                                     Tweening::Ease ease_type, engine::Vector3 from_vector3,
                                     engine::Vector3 to_vector3) {
  AddTrack(AnimType::LocalPosition, duration, delay_time, loop, loop_type, ease_type, from_vector3, to_vector3);
}

