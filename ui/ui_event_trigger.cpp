#include "ui/ui_event_trigger.h"

#include "engine/core/time.h"

void UIEventTrigger::OnPointerDown(engine::PointerEventData& e) {
  pressed_ = true;
  long_pressed_ = false;
  held_ = 0.0f;
  if (OnPressFunc) OnPressFunc(e.pressPosition, e.currentObject());
}

void UIEventTrigger::OnPointerUp(engine::PointerEventData& e) {
  pressed_ = false;
  if (OnReleaseFunc) OnReleaseFunc(e.currentObject());
}

void UIEventTrigger::OnPointerEnter(engine::PointerEventData&) {
  if (OnEnterFunc) OnEnterFunc();
}

void UIEventTrigger::OnPointerExit(engine::PointerEventData&) {
  if (OnExitFunc) OnExitFunc();
}

void UIEventTrigger::OnPointerClick(engine::PointerEventData& e) {
  const int click_count = e.clickCount;
  // The click that ends a long press belongs to the long press.
  if (long_pressed_) {
    long_pressed_ = false;
    return;
  }
  if (OnPointerClickFunc) OnPointerClickFunc(click_count);
}

void UIEventTrigger::Update() {
  if (!pressed_ || long_pressed_) return;
  held_ += engine::Time::unscaledDeltaTime();
  if (held_ >= _long_press_time) {
    long_pressed_ = true;
    if (OnLongPressFunc) OnLongPressFunc();
  }
}
