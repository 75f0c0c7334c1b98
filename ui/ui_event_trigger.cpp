#include "ui/ui_event_trigger.h"

#include "engine/core/time.h"

void UIEventTrigger::OnPointerDown(engine::Vector2 position, engine::GameObject* under) {
  pressed_ = true;
  long_pressed_ = false;
  held_ = 0.0f;
  if (OnPressFunc) OnPressFunc(position, under);
}

void UIEventTrigger::OnPointerUp(engine::GameObject* under) {
  pressed_ = false;
  if (OnReleaseFunc) OnReleaseFunc(under);
}

void UIEventTrigger::OnPointerEnter() {
  if (OnEnterFunc) OnEnterFunc();
}

void UIEventTrigger::OnPointerExit() {
  if (OnExitFunc) OnExitFunc();
}

void UIEventTrigger::OnPointerClick(int click_count) {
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
