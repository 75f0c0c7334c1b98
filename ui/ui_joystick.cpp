/*
 * Turns the pointer events of a touch region into a direction and start, move and end events. A
 * press claims its pointer, places the pad and takes a first reading; each later drag of that
 * pointer takes another, and Update sends the last direction again every frame. The presses, drags
 * and frames share _is_touching_, _is_joystick_start_ and _cur_pointer_id_, and ResetJoystick is
 * the one way back to idle. Awake has to find the parts first, because the sizes and positions are
 * read from them.
 */
#include "ui/ui_joystick.h"

#include <memory>
#include <string>

#include "engine/core/debug.h"
#include "engine/gui/rect_transform_utility.h"

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

namespace {

// A null parent gives null, so lookups can be chained: without the pad, everything below it comes
// out null too.
RectTransform* Child(RectTransform* parent, const char* name) {
  engine::Transform* t = parent ? parent->Find(name) : nullptr;
  return t ? dynamic_cast<RectTransform*>(t) : nullptr;
}

// A missing part counts as 0 wide; with no dead zone, only the exact centre is dead.
float HalfWidth(const engine::Ref<RectTransform>& rt) {
  const RectTransform* r = rt.Get();
  return r ? r->rect().width * 0.5f : 0.0f;
}

}  // namespace

void UIJoystick::Awake() {
  auto* region = dynamic_cast<RectTransform*>(transform());
  _js_region_trans_ = region;
  RectTransform* pad = Child(region, "Joystick");
  RectTransform* knob = Child(pad, "Touch");
  _js_trans_ = pad;
  _js_dead_trans_ = Child(pad, "DeadZone");
  _js_touch_trans_ = knob;
  RectTransform* still = Child(knob, "Static");
  RectTransform* moving = Child(knob, "Dynamic");
  _js_touch_static_go_ = still ? still->gameObject() : nullptr;
  _js_touch_dynamic_go_ = moving ? moving->gameObject() : nullptr;
  if (!region || !pad || !knob || !_js_dead_trans_ || !still || !moving) {
    engine::Debug::LogWarning("UIJoystick: " + gameObject()->name() +
                                  " lacks its children (a rect with Joystick, Joystick/DeadZone, Joystick/Touch, "
                                  "Touch/Static and Touch/Dynamic); the missing parts do nothing");
  }
  // Taken before any press moves the pad, since ResetJoystick returns it here.
  if (pad) _js_default_pos_ = pad->anchoredPosition();
  _CalcAllSize();
  _cur_joystick_dir_ = Vector2();
}

void UIJoystick::_CalcAllSize() {
  const RectTransform* region = _js_region_trans_.Get();
  if (!region) return;
  const engine::Rect r = region->rect();
  _region_size_ = Vector2(r.width, r.height);
  _area_radius_ = HalfWidth(_js_trans_);
  _dead_radius_ = HalfWidth(_js_dead_trans_);
  _touch_radius_ = HalfWidth(_js_touch_trans_);
}

void UIJoystick::ResetJoystick() {
  if (RectTransform* pad = _js_trans_.Get()) pad->SetAnchoredPosition(_js_default_pos_);
  if (RectTransform* knob = _js_touch_trans_.Get()) knob->SetLocalPosition(Vector3(0, 0, 0));
  _cur_joystick_dir_ = Vector2();
  _cur_pointer_id_ = -1;
  if (engine::GameObject* go = _js_touch_static_go_.Get()) go->SetActive(true);
  if (engine::GameObject* go = _js_touch_dynamic_go_.Get()) go->SetActive(false);
  // Remembered before the flags are cleared, so a second reset raises no second end event. The
  // event itself comes last: its subscribers find an idle joystick, and no member is touched
  // afterwards.
  const bool ended = _is_touching_ && _is_joystick_start_;
  _is_touching_ = false;
  _is_joystick_start_ = false;
  if (ended) OnJoystickEnd.Invoke(Vector2());
}

void UIJoystick::SetJoystickFixPos(bool is_fix_pos) {
  is_pos_fixed_ = is_fix_pos;
  ResetJoystick();
}

void UIJoystick::OnPointerDown(engine::PointerEventData& e) {
  // Ending the old touch runs subscribers that may destroy this object; the shared pointer keeps
  // its memory valid for the IsDestroyed check.
  const std::shared_ptr<UIJoystick> keep = engine::Ref<UIJoystick>(this).Lock();
  if (_is_touching_) {
    ResetJoystick();
    if (IsDestroyed()) return;
  }
  _is_touching_ = true;
  _cur_pointer_id_ = e.pointerId;
  if (engine::GameObject* go = _js_touch_static_go_.Get()) go->SetActive(false);
  if (engine::GameObject* go = _js_touch_dynamic_go_.Get()) go->SetActive(true);
  // The pad moves first, because the reading is taken from its centre. is_pos_fixed_ has no say
  // here; it only stops the pad following a drag.
  _SetAreaPos(e);
  _UpdateTouchPosAndDir(e);
}

void UIJoystick::OnPointerUp(engine::PointerEventData& e) {
  if (_is_touching_ && e.pointerId == _cur_pointer_id_) ResetJoystick();
}

void UIJoystick::OnDrag(engine::PointerEventData& e) {
  if (_is_touching_ && e.pointerId == _cur_pointer_id_) _UpdateTouchPosAndDir(e);
}

const engine::Camera* UIJoystick::EventCamera(const engine::PointerEventData& data) const {
  // Without a designer canvas, the camera the press went through is the one that sees the joystick.
  if (const engine::Canvas* c = canvas_.Get()) return c->eventCamera();
  return data.pressEventCamera();
}

void UIJoystick::_SetAreaPos(const engine::PointerEventData& data) {
  const RectTransform* region = _js_region_trans_.Get();
  Vector2 local;
  if (region &&
      engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(region, data.position, EventCamera(data), &local)) {
    _SetAreaPos(local);
  }
}

void UIJoystick::_SetAreaPos(Vector2 pos) {
  RectTransform* pad = _js_trans_.Get();
  if (!pad) return;
  // Lower bound first: a region too small for the pad ends at the lower bound.
  const float low = _area_radius_ + _touch_radius_;
  auto clamp = [low](float v, float high) { return v < low ? low : (v > high ? high : v); };
  // With a region 400 wide, pad radius 100 and knob radius 40, x stays within 140 to 300: 50
  // becomes 140. The bounds count from the region's local origin, so they fit a region whose
  // origin is its lower left corner.
  pad->SetLocalPosition(Vector3(clamp(pos.x, _region_size_.x - _area_radius_), clamp(pos.y, _region_size_.y - _area_radius_), 0));
}

void UIJoystick::_UpdateTouchPosAndDir(const engine::PointerEventData& data) {
  RectTransform* pad = _js_trans_.Get();
  Vector2 raw;
  if (!pad || !engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(pad, data.position, EventCamera(data), &raw)) {
    // The last direction stays in force, and Update goes on sending it.
    return;
  }
  _cur_touch_pos_ = raw;
  if (raw.magnitude() > _area_radius_) {
    _cur_touch_pos_ = raw.normalized() * _area_radius_;
    if (!is_pos_fixed_) {
      const Vector3 at = pad->localPosition();
      // With radius 100 and the finger at (150, 0), the knob stops at (100, 0) and the pad moves
      // by the remaining (50, 0).
      _SetAreaPos(Vector2(at.x, at.y) + (raw - _cur_touch_pos_));
    }
  }
  if (RectTransform* knob = _js_touch_trans_.Get()) knob->SetLocalPosition(Vector3(_cur_touch_pos_.x, _cur_touch_pos_.y, 0));
  // The events come last: a subscriber may destroy the joystick.
  if (_cur_touch_pos_.magnitude() <= _dead_radius_) {
    _cur_joystick_dir_ = Vector2();
    if (_is_joystick_start_) {
      _is_joystick_start_ = false;
      OnJoystickEnd.Invoke(Vector2());
    }
  } else {
    // Stored on each reading, but the start event is raised only on the first one outside the dead
    // zone.
    _cur_joystick_dir_ = _cur_touch_pos_;
    if (!_is_joystick_start_) {
      _is_joystick_start_ = true;
      OnJoystickStart.Invoke(_cur_joystick_dir_);
    }
  }
}

void UIJoystick::Update() {
  if (_is_touching_ && _is_joystick_start_) OnJoystickMove.Invoke(_cur_joystick_dir_);
}
