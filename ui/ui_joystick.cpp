#include "ui/ui_joystick.h"

#include "engine/gui/rect_transform_utility.h"

engine::Vector2 UIJoystick::Local(const engine::PointerEventData& e) const {
  auto* rt = dynamic_cast<engine::RectTransform*>(transform());
  engine::Vector2 local = e.position;
  if (rt) engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, e.position, e.pressEventCamera(), &local);
  return local;
}

void UIJoystick::OnPointerDown(engine::PointerEventData& e) {
  OnPointerDown(Local(e));
  pointer_id_ = e.pointerId;
}

void UIJoystick::OnDrag(engine::PointerEventData& e) {
  if (e.pointerId == pointer_id_) OnDrag(Local(e));
}

void UIJoystick::OnPointerUp(engine::PointerEventData& e) {
  if (touched_ && e.pointerId == pointer_id_) OnPointerUp();
}

void UIJoystick::OnPointerDown(engine::Vector2 local_position) {
  if (touched_) Reset();  // a second press while one is held starts over
  touched_ = true;
  Track(local_position);
}

void UIJoystick::OnDrag(engine::Vector2 local_position) {
  if (touched_) Track(local_position);
}

void UIJoystick::OnPointerUp() { Reset(); }

void UIJoystick::SetFixedPosition(bool fixed) {
  if (fixed != fixed_) Reset();
  fixed_ = fixed;
}

void UIJoystick::Update() {
  if (touched_ && started_) OnJoystickMove.Invoke(direction_);
}

void UIJoystick::Track(engine::Vector2 p) {
  const float len = p.magnitude();
  direction_ = len > area_radius ? p * (area_radius / len) : p;
  if (len > dead_radius) {
    if (!started_) {
      started_ = true;
      OnJoystickStart.Invoke(direction_);
    }
  } else if (started_) {
    started_ = false;
    OnJoystickEnd.Invoke(engine::Vector2());
  }
}

void UIJoystick::Reset() {
  const bool was_started = started_;
  touched_ = false;
  started_ = false;
  direction_ = engine::Vector2();
  if (was_started) OnJoystickEnd.Invoke(engine::Vector2());
}
