// The interface animation behaviours: the curve family, the press feedback, the look switch, the timed
// animator run, the show-hide progress and the child effect scale.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/math/mathf.h"
#include "tween/ease_manager.h"
#include "tween/listener_call.h"
#include "tween/ui_anim_base.h"
#include "tween/ui_button_anim.h"
#include "tween/ui_control_anim.h"
#include "tween/ui_effect_scale.h"
#include "tween/ui_show_hide_anim.h"
#include "tween/ui_transition.h"

using engine::Vector2;
using engine::Vector3;

// --- the curve family ---

UIAnimBase::UIAnimBase(const UIAnimBase& other)
    : engine::Behaviour(other),
      time_(other.time_),
      repeat_count(other.repeat_count),
      cur_time_(other.cur_time_),
      cur_count_(other.cur_count_),
      is_finish_(other.is_finish_) {}

engine::AnimationCurve UIAnimBase::DefaultCurve() {
  // Only the tangents facing the segment, 1 and 1, shape it: a rise of 1 over a time of 1 with
  // those slopes is the straight line. The outer 0s face away from it.
  return engine::AnimationCurve({engine::Keyframe(0, 0, 0, 1), engine::Keyframe(1, 1, 1, 0)});
}

engine::RectTransform* UIAnimBase::LookUpRect() {
  // Stored before the check, so rect() returns the cached pointer, null included, until the epoch
  // moves again. A destruction elsewhere costs one pass through here, but the cast is repeated
  // only for a different transform. The id is compared too, because a new transform can sit at the
  // old one's address.
  rect_epoch_ = engine::Object::DestroyEpoch();
  engine::Transform* t = transform();
  if (t != rect_of_ || (t && t->GetInstanceID() != rect_of_id_)) {
    rect_of_ = t;
    rect_of_id_ = t ? t->GetInstanceID() : 0;
    rect_raw_ = dynamic_cast<engine::RectTransform*>(t);
    _rect_ = rect_raw_;
  }
  return rect_raw_;
}

void UIAnimBase::OnEnable() {
  // Comes before UpdateAnim(0), which already uses what it sets up: the canvas group of
  // UIAnimAlpha, the arc direction of UIAnimPosition.
  Prepare();
  is_finish_ = false;
  cur_time_ = 0;
  cur_count_ = 0;
  UpdateAnim(0);
}

void UIAnimBase::WarnNoTime() {
  engine::Debug::LogWarning("UIAnimBase on " + gameObject()->name() + ": time_ " + std::to_string(time_) +
                            " is not above 0; every frame ends a run");
}

bool UIAnimBase::EndRun() {
  cur_count_ += 1;
  // The count is compared with >=, so a repeat_count of 1.5 ends after the second run. With 2 and
  // a time_ of 0.3, the first end resets the run time and Advance yields 0 / 0.3 = 0; the second
  // leaves it at 0.3 or more, which clamps to 1.
  if (repeat_count != 0 && cur_count_ >= repeat_count) {
    // Set before the listeners run, so one that calls OnEnable to restart is not overruled
    // afterwards: Advance then finds run time 0 and yields process 0.
    is_finish_ = true;
    const engine::Ref<UIAnimBase> self(this);
    OnTriggerEvent.Invoke();
    return static_cast<bool>(self);  // a listener destroyed us: nothing left to write
  }
  // The time past the end of the run is dropped, not carried into the next one.
  cur_time_ = 0;
  return true;
}

// Inline in each Update: the usual frame is a few tests, the step and the division.
inline bool UIAnimBase::Advance(float* process) {
  if (is_finish_) return false;
  cur_time_ += engine::Time::deltaTime();
  // The test is negated so that a NaN time_ is caught as well. Such a time_ ends a run in this
  // same frame, which raises the count and keeps the warning from repeating until the next enable.
  if (!(time_ > 0) && cur_count_ == 0) WarnNoTime();
  if ((cur_time_ >= time_ || !(time_ > 0)) && !EndRun()) return false;
  *process = time_ > 0 ? engine::Mathf::Clamp01(cur_time_ / time_) : 1.0f;
  return true;
}

void UIAnimBase::Update() {
  float process;
  if (Advance(&process)) UpdateAnim(process);
}

// Looked up once per enable: a canvas group added while the component is running is picked up at
// the next enable.
void UIAnimAlpha::Prepare() { cavas_group_ = gameObject()->GetComponent<engine::CanvasGroup>(); }

void UIAnimAlpha::UpdateAnim(float process) {
  if (cavas_group_) cavas_group_->SetAlpha(curve_.Evaluate(process));
}

void UIAnimPosition::SetStartPos(const Vector3& pos) {
  start_pos_ = pos;
  // PositionAt reads the stored arc_dir_, so a position written straight to the field needs
  // UpdateDir or a new enable before the arc follows it.
  UpdateDir();
}

void UIAnimPosition::SetEndPos(const Vector3& pos) {
  end_pos_ = pos;
  UpdateDir();
}

void UIAnimPosition::UpdateDir() {
  anim_dir_ = Vector2(end_pos_.x - start_pos_.x, end_pos_.y - start_pos_.y);
  // (x, y) becomes (y, -x): a motion of (3, 4) gives (4, -3), normalised to (0.8, -0.6).
  arc_dir_ = Vector2(anim_dir_.y, -anim_dir_.x).normalized();
}

Vector3 UIAnimPosition::PositionAt(float process) const {
  Vector3 pos = Vector3::Lerp(start_pos_, end_pos_, curve_.Evaluate(process));
  if (arc_height_ < 0) {
    // An arc_pct_ of 0 or less puts the peak at the start: only the falling side applies.
    const float s = (process <= arc_pct_ && arc_pct_ > 0) ? process / arc_pct_ : (1 - process) / (1 - arc_pct_);
    // The negative factor flips arc_dir_ to the left side. Moving right, arc_dir_ is (0, -1); with
    // arc_height_ -10, arc_pct_ 0.5 and process 0.25, s is 0.5 and the offset about (0, 7.07). The
    // bulge follows the raw process, not the curve, and leaves z alone.
    const Vector2 offset = arc_dir_ * (-std::fabs(arc_height_) * std::sin(s * engine::Mathf::PI / 2));
    pos.x += offset.x;
    pos.y += offset.y;
  }
  return pos;
}

void UIAnimPosition::UpdateAnim(float process) {
  if (auto* r = rect()) r->SetAnchoredPosition3D(PositionAt(process));
}

void UIAnimPosition::Update() {
  float process;
  if (Advance(&process)) UpdateAnim(process);
}

void UIAnimScale::UpdateAnim(float process) {
  transform()->SetLocalScale(Vector3::Lerp(start_scale_, end_scale_, curve_.Evaluate(process)));
}

void UIAnimSize::UpdateAnim(float process) {
  if (auto* r = rect()) r->SetSizeDelta(Vector2::Lerp(start_size_, end_size_, curve_.Evaluate(process)));
}

// --- UIButtonAnim ---

UIButtonAnim::UIButtonAnim(const UIButtonAnim& other)
    : engine::Behaviour(other),
      use_custom_(other.use_custom_),
      start_scale_(other.start_scale_),
      end_scale_(other.end_scale_) {}

void UIButtonAnim::Awake() {
  // OnEnable writes start_scale_ back to the object, so it has to be read here first. A scale of
  // (1, 1, 1) gives an end scale of (0.9, 0.9, 0.9).
  start_scale_ = transform()->localScale();
  end_scale_ = start_scale_ * scale_;
  btn_comp_ = gameObject()->GetComponent<engine::Button>();
}

void UIButtonAnim::OnEnable() {
  is_playing_ = 0;
  cur_time_ = 0;
  transform()->SetLocalScale(start_scale_);
}

bool UIButtonAnim::Accepts() const { return !use_custom_ && btn_comp_ && btn_comp_->IsInteractable(); }

void UIButtonAnim::OnPointerDown(engine::PointerEventData&) {
  if (Accepts()) is_playing_ = 1;
}

void UIButtonAnim::OnPointerUp(engine::PointerEventData&) {
  if (Accepts()) is_playing_ = -1;
}

void UIButtonAnim::Update() {
  if (is_playing_ == 0) return;
  const float dt = engine::Time::unscaledDeltaTime();
  auto ease = [](float t) { return Tweening::EaseManager::Evaluate(ease_type_, t, duration_, 1.70158f, 0.0f, {}); };
  if (is_playing_ > 0) {
    cur_time_ += dt;
    if (cur_time_ >= duration_) {
      // Held at the full duration, so the ease ends on end_scale_ and a later release has exactly
      // 0.15 s to run back.
      cur_time_ = duration_;
      is_playing_ = 0;
    }
    transform()->SetLocalScale(Vector3::LerpUnclamped(start_scale_, end_scale_, ease(cur_time_)));
  } else {
    cur_time_ -= dt;
    if (cur_time_ <= 0) {
      cur_time_ = 0;
      is_playing_ = 0;
    }
    // The clock runs down here while the ease needs a rising time, hence the subtraction. After a
    // full press it starts at 0.15 - 0.15 = 0, on end_scale_, and reaches 0.15, on start_scale_,
    // when the clock hits 0.
    transform()->SetLocalScale(Vector3::LerpUnclamped(end_scale_, start_scale_, ease(duration_ - cur_time_)));
  }
}

// --- UITransition ---

UITransition::UITransition(const UITransition& other)
    : engine::Behaviour(other),
      m_interactable(other.m_interactable),
      img_comp(other.img_comp),
      normal_sprite(other.normal_sprite),
      disabled_sprite(other.disabled_sprite),
      text_comp(other.text_comp),
      outline_comp(other.outline_comp),
      normal_color(other.normal_color),
      disabled_color(other.disabled_color),
      normal_outline_color(other.normal_outline_color),
      disabled_outline_color(other.disabled_outline_color) {}

void UITransition::Awake() {
  // Found before Apply, which skips a null button. A SetInteractable call made earlier therefore
  // reaches the button only through the Apply below.
  button_comp = gameObject()->GetComponent<engine::Button>();
  Apply();
}

void UITransition::SetInteractable(bool value) {
  m_interactable = value;
  Apply();
}

void UITransition::Apply() {
  const bool on = m_interactable;
  if (img_comp) img_comp->SetSprite(on ? normal_sprite : disabled_sprite);
  if (text_comp) text_comp->SetColor(on ? normal_color : disabled_color);
  if (outline_comp) outline_comp->SetColor(on ? normal_outline_color : disabled_outline_color);
  if (button_comp) button_comp->SetInteractable(on);
}

// --- UIControlAnim ---

UIControlAnim::UIControlAnim(const UIControlAnim& other)
    : engine::Behaviour(other), runing_time_(other.runing_time_), anim_speed_(other.anim_speed_) {}

void UIControlAnim::Start() {
  _animator_ = gameObject()->GetComponent<engine::Animator>();
  if (!_animator_) {
    engine::Debug::LogError(gameObject()->name() + " don't have Animator component");
    engine::Object::Destroy(this);
    _is_anim_end_ = true;  // nothing more to run until it goes at the end of the frame
    return;
  }
  _animator_->SetEnabled(true);
  _is_anim_end_ = false;
  _pass_time_ = 0;
}

void UIControlAnim::Update() {
  if (_is_anim_end_) return;
  if (!_animator_) {  // destroyed while running: nothing left to stop
    _is_anim_end_ = true;
    return;
  }
  // Written on each running frame, so a change to anim_speed_ takes effect at the next Update. It
  // does not alter how long the run lasts.
  _animator_->SetSpeed(anim_speed_);
  _pass_time_ += engine::Time::deltaTime();
  if (_pass_time_ >= runing_time_) {
    _animator_->SetEnabled(false);
    _is_anim_end_ = true;
  }
}

// --- UIShowHideAnim ---

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  // The size test comes first because the unsigned subtraction would wrap for a name shorter than
  // the tail. Case matters: "panel_show" ends with "show", "PanelShow" does not.
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

UIShowHideAnim::UIShowHideAnim(const UIShowHideAnim& other)
    : engine::Behaviour(other),
      show_duration(other.show_duration),
      hide_duration(other.hide_duration),
      speed(other.speed),
      process(other.process) {}

void UIShowHideAnim::OnEnable() {
  animator = gameObject()->GetComponent<engine::Animator>();
  if (!animator) {
    engine::Debug::LogWarning("UIShowHideAnim on " + gameObject()->name() +
                              ": no Animator component; the progress runs without playing anything");
  } else if (const auto& controller = animator->runtimeAnimatorController()) {
    // When several clips match, the last one sets the duration; with no match the current value
    // stays.
    for (const auto& clip : controller->animationClips()) {
      if (!clip) continue;
      if (EndsWith(clip->name(), "show")) {
        show_duration = clip->length();
      } else if (EndsWith(clip->name(), "hide")) {
        hide_duration = clip->length();
      }
    }
  }
  // A disable in mid-show can leave speed above 0, and PlayShowAnim would then return at once.
  // Process 0 also makes it start the state from its beginning instead of cross-fading.
  speed = 0;
  process = 0;
  PlayShowAnim();
}

void UIShowHideAnim::PlayShowAnim() {
  if (speed > 0) return;
  if (animator) {
    if (process != 0) {
      // The offset is in seconds: at process 0.4 with a 2 s show, the state is entered at 0.8 s.
      animator->CrossFadeInFixedTime("show", kFadeSeconds, 0, process * show_duration);
    } else {
      animator->Play("show", 0, 0.0f);
    }
  }
  speed = 1 / show_duration;
}

void UIShowHideAnim::PlayHideAnim() {
  if (speed < 0) return;
  // Hiding runs from process 1 down to 0, so the part already hidden is 1 - process. At process
  // 0.4 with a 0.5 s hide, the state is entered at 0.3 s, and the speed of -2 covers the remaining
  // 0.4 in 0.2 s.
  const float offset = (1 - process) * hide_duration;
  if (animator) {
    if (process != 1) {
      animator->CrossFadeInFixedTime("hide", kFadeSeconds, 0, offset);
    } else {
      animator->Play("hide", 0, 0.0f);
    }
  }
  speed = -1 / hide_duration;
}

void UIShowHideAnim::Update() {
  if (speed == 0) return;
  const bool unscaled = animator && animator->updateMode() == engine::AnimatorUpdateMode::UnscaledTime;
  const float dt = unscaled ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
  const float step = dt * speed;
  // A zero duration gives an infinite speed: a frame without time moves nothing rather than to NaN.
  if (std::isnan(step)) return;
  process += step;
  if (process <= 0) {
    // Speed and process are settled before the callback, so a listener can call PlayShowAnim and
    // its new speed stays.
    speed = 0;
    process = 0;
    ui_tween::CallListener(onHideFinish);
  } else if (process >= 1) {
    speed = 0;
    process = 1;
    ui_tween::CallListener(onShowFinish);
  }
}

// --- UIEffectScale ---

UIEffectScale::UIEffectScale(const UIEffectScale& other)
    : engine::Behaviour(other), default_width_(other.default_width_), default_height_(other.default_height_) {}

void UIEffectScale::Awake() {
  rect_ = dynamic_cast<engine::RectTransform*>(transform());
  // The list is indexed by child position, so it is rebuilt from empty to keep entry i for child
  // i.
  scale_list_.clear();
  for (int i = 0; i < transform()->childCount(); ++i) scale_list_.push_back(transform()->GetChild(i)->localScale());
}

void UIEffectScale::OnRectTransformDimensionsChange() {
  if (!rect_) return;
  const engine::Rect r = rect_->rect();
  // With a default width of 100 and a current width of 150, fx is 1.5 and a recorded x of 2
  // becomes 3.
  const float fx = default_width_ > 0 ? r.width / default_width_ : 1.0f;
  const float fy = default_height_ > 0 ? r.height / default_height_ : 1.0f;
  // The child count may have changed since Awake; the smaller count keeps both the list and the
  // child index in range.
  const int n = std::min(static_cast<int>(scale_list_.size()), transform()->childCount());
  for (int i = 0; i < n; ++i) {
    // Scaling starts from the recorded value, not the child's current one, so repeated size
    // changes do not multiply up.
    const Vector3& s = scale_list_[i];
    transform()->GetChild(i)->SetLocalScale(Vector3(fx * s.x, fy * s.y, s.z));
  }
}
