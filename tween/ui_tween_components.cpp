// The interface tween components: the single-property family and the parallel groups.
#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "tween/tween_extensions.h"
#include "tween/tween_setting_extensions.h"
#include "tween/ui_tween_alpha.h"
#include "tween/ui_tween_helpers.h"
#include "tween/ui_tween_parallel.h"
#include "tween/ui_tween_position.h"
#include "tween/ui_tween_rotation.h"
#include "tween/ui_tween_scale.h"

using Tweening::TweenPtr;
using Tweening::Tweener;
using X = Tweening::TweenExtensions;
using S = Tweening::TweenSettingExtensions;

namespace {

// Leaves the tweener paused, so that callers can still add a completion or turn it into a From
// tween before Restart or Play sets it going.
void Configure(Tweener* t, float delay, Tweening::Ease ease, int32_t loops, Tweening::LoopType loop_type,
               bool auto_kill) {
  S::SetDelay(t, delay);
  S::SetEase(t, ease);
  S::SetLoops(t, loops, loop_type);
  S::SetAutoKill(t, auto_kill);
  S::Pause(t);
}

}  // namespace

// --- UITweenBase ---

void UITweenBase::KillTween() {
  // Does nothing without a tweener, so GetTweener and OnDestroy call it without a test of their
  // own.
  if (tweener_) S::Kill(tweener_.get());
  tweener_.reset();
}

engine::RectTransform* UITweenBase::rect() {
  // A failed cast leaves _rect_ empty, so an object without a rectangle is looked up again on the
  // next call.
  if (!_rect_) _rect_ = dynamic_cast<engine::RectTransform*>(transform());
  return _rect_.Get();
}

void UITweenBase::OnEnable() {
  if (is_auto_play_) Play();
}

void UITweenBase::OnDestroy() { KillTween(); }

void UITweenBase::OnCloned(const engine::CloneMap&) {
  // Dropped without Kill: a handle carried over by the copy would belong to the original, whose
  // tween must go on.
  tweener_.reset();
  _rect_ = nullptr;
}

Tweener* UITweenBase::GetTweener() {
  // A reused tweener skips both MakeTweener and Configure, so a changed ease or loop count shows
  // only once a new one is made. The returned pointer is owned by tweener_ and must not be kept
  // past the next KillTween.
  if (tweener_ && !is_auto_kill_ && tweener_->is_active_) return tweener_.get();
  KillTween();
  tweener_ = MakeTweener();
  Tweener* t = tweener_.get();
  Configure(t, delay_time_, ease_type_, loops_, loop_type_, is_auto_kill_);
  if (HasCompletion()) {
    // A weak handle: a completion after the component went must not reach it.
    engine::Ref<UITweenBase> self(this);
    S::OnComplete(t, [self] {
      if (self) self->OnTweenerComplete();
    });
  }
  return t;
}

void UITweenBase::PlayFromStart(bool back) {
  // Forces GetTweener to make a new tweener, because From turns its start and end round. The flag
  // stays true, so later plays make new ones too.
  if (back) is_auto_kill_ = true;
  // Must come first: MakeTweener is given only the end value to_, and From takes the value the
  // object holds now as its end. With from_ (0, 0, 0) and to_ (100, 0, 0), playing back starts at
  // 100 and ends at 0.
  WriteFrom();
  Tweener* t = GetTweener();
  if (back) S::From(t);
  S::Restart(t);
}

// --- the single-property components ---

engine::CanvasGroup* UITweenAlpha::canvas_group() { return ui_tween::FoundOrAdded(*this, canvas_group_); }

void UITweenAlpha::SetAlpha(float alpha) { canvas_group()->SetAlpha(alpha); }

TweenPtr<Tweener> UITweenAlpha::MakeTweener() { return X::FadeTween(canvas_group(), to_, duration_); }

void UITweenAlpha::WriteFrom() { canvas_group()->SetAlpha(from_); }

TweenPtr<Tweener> UITweenPosition::MakeTweener() { return X::AnchorPos3DTween(rect(), to_, duration_); }

void UITweenPosition::WriteFrom() {
  if (auto* r = rect()) r->SetAnchoredPosition3D(from_);
}

bool UITweenPosition::SetFromAndToPosByGo(engine::GameObject* from_go, engine::GameObject* to_go,
                                          engine::Camera* canvas_camera) {
  // The cast gives null for a missing parent as well as for one that is a plain transform, so the
  // one test below covers both.
  auto* parent = dynamic_cast<engine::RectTransform*>(transform()->parent());
  if (!from_go || !to_go || !canvas_camera || !parent) {
    engine::Debug::LogError(std::string("UITweenPosition.SetFromAndToPosByGo on ") + gameObject()->name() +
                            ": needs both objects, the camera and a parent rectangle");
    return false;
  }
  from_ = ui_tween::LocalPointInRect(parent, from_go, canvas_camera);
  to_ = ui_tween::LocalPointInRect(parent, to_go, canvas_camera);
  return true;
}

TweenPtr<Tweener> UITweenRotation::MakeTweener() { return X::RotationTween(rect(), to_, duration_); }

void UITweenRotation::WriteFrom() {
  if (auto* r = rect()) r->SetLocalRotation(engine::Quaternion::Euler(from_));
}

bool UITweenRotation::SetFromAndToRotationByGo(engine::GameObject* from_go, engine::GameObject* to_go) {
  if (!to_go) {
    engine::Debug::LogError(std::string("UITweenRotation.SetFromAndToRotationByGo on ") + gameObject()->name() +
                            ": needs the object to turn to");
    return false;
  }
  // The object's own local angles are already relative to its parent, so only the other object's
  // rotation has to be converted. Both ends are then in the same frame.
  from_ = from_go ? ui_tween::AnglesUnderParent(transform(), from_go) : transform()->localEulerAngles();
  to_ = ui_tween::AnglesUnderParent(transform(), to_go);
  return true;
}

// Works on the plain transform, so scaling needs no rectangle, unlike the position and rotation
// tweens.
TweenPtr<Tweener> UITweenScale::MakeTweener() { return X::ScaleTween(transform(), to_, duration_); }

void UITweenScale::WriteFrom() { transform()->SetLocalScale(from_); }

// --- UITweenParallel ---

engine::CanvasGroup* UITweenParallel::canvas_group() { return ui_tween::FoundOrAdded(*this, canvas_group_); }

void UITweenParallel::OnEnable() {
  // OnDisable kills the running tweens, so enabling again starts group 0 afresh from its from_
  // values.
  if (is_auto_play_) Play();
}

void UITweenParallel::KillAll() {
  for (auto& t : tweener_list_) S::Kill(t.get());
  tweener_list_.clear();
}

void UITweenParallel::Play() {
  KillAll();
  if (!tween_groups_.empty()) PlayGroup(0);
}

void UITweenParallel::PlayTargetGroup(int32_t group_index) {
  // Tested before KillAll, so a wrong index leaves the running group alone. With two groups, 0 and
  // 1 play while -1 and 2 are refused.
  if (group_index < 0 || static_cast<size_t>(group_index) >= tween_groups_.size()) {
    engine::Debug::LogError(" Play Tween Group index is null ");
    return;
  }
  KillAll();
  PlayGroup(static_cast<size_t>(group_index));
}

// Appends to tweener_list_ and kills nothing itself: callers run KillAll first and pass an index
// that exists.
void UITweenParallel::PlayGroup(size_t index) {
  // A copy: a completion handler may change the groups while this one starts.
  const TweenGroup group = tween_groups_[index];
  engine::Ref<UITweenParallel> self(this);
  for (size_t i = 0; i < group.tween_data_list_.size(); ++i) {
    const TweenTypeData& d = group.tween_data_list_[i];
    const size_t need = d.tween_action_ == TweenAction::Alpha ? 1 : 3;
    // An entry with another action, such as the default 0, is passed over without a warning.
    if (d.tween_action_ != TweenAction::Scale && d.tween_action_ != TweenAction::Move &&
        d.tween_action_ != TweenAction::Alpha)
      continue;
    // A Move entry whose from_ holds 2 values is skipped, since 2 < 3; the other entries still
    // play.
    if (d.from_.size() < need || d.to_.size() < need) {
      engine::Debug::LogWarning("UITweenParallel on " + gameObject()->name() + ": group " + std::to_string(index) +
                                ", entry " + std::to_string(i) + " holds fewer values than its action needs; skipped");
      continue;
    }
    TweenPtr<Tweener> t;
    if (d.tween_action_ == TweenAction::Alpha) {
      // The start value is written at once, even when the entry has a delay. Alpha works on the
      // canvas group of this component's own object, so it needs no rect_.
      canvas_group()->SetAlpha(d.from_[0]);
      t = X::FadeTween(canvas_group(), d.to_[0], d.duration_);
    } else {
      engine::RectTransform* r = rect_.Get();
      if (!r) {
        engine::Debug::LogWarning("UITweenParallel on " + gameObject()->name() + ": group " + std::to_string(index) +
                                  ", entry " + std::to_string(i) + " has no rect_ to animate; skipped");
        continue;
      }
      const engine::Vector3 from(d.from_[0], d.from_[1], d.from_[2]);
      const engine::Vector3 to(d.to_[0], d.to_[1], d.to_[2]);
      if (d.tween_action_ == TweenAction::Scale) {
        r->SetLocalScale(from);
        t = X::ScaleTween(r, to, d.duration_);
      } else {
        r->SetAnchoredPosition3D(from);
        t = X::AnchorPos3DTween(r, to, d.duration_);
      }
    }
    Configure(t.get(), d.delay_time_, d.ease_type_, d.loops_, d.loop_type_, true);
    // Set per entry: two flagged entries in one group call the delegate twice.
    if (d.complete_callbask_) {
      S::OnComplete(t.get(), [self] {
        if (self) self->OnTweenComplete();
      });
    }
    // Listed before Play, so that a KillAll from a handler running inside Play reaches this
    // tweener too.
    tweener_list_.push_back(t);
    S::Play(t.get());
    // A handler may have destroyed the component during Play; the next turn would then touch
    // members that are gone.
    if (!self) return;
  }
}
