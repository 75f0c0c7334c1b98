#include "ui/ui_event_trigger.h"

#include "engine/core/time.h"

namespace {

// Runs a copy of the delegate while the relay's memory is held: the delegate may replace itself or destroy
// the object. False when the relay is gone afterwards.
template <class F, class... A>
bool Call(UIEventTrigger* self, const F& f, A&&... args) {
  if (!f) return true;
  const std::shared_ptr<UIEventTrigger> keep = engine::Ref<UIEventTrigger>(self).Lock();
  F copy = f;
  copy(std::forward<A>(args)...);
  return !self->IsDestroyed();
}

}  // namespace

void UIEventTrigger::OnPointerDown(engine::PointerEventData& e) {
  if (!Call(this, OnPressFunc, e.pressPosition, e.currentObject())) return;
  if (!OnLongPressFunc) return;
  _press_flag = true;
  _long_press_flag = false;
  _press_time = 0.0f;
}

void UIEventTrigger::OnPointerUp(engine::PointerEventData& e) {
  _press_flag = false;
  Call(this, OnReleaseFunc, e.currentObject());
}

void UIEventTrigger::OnPointerEnter(engine::PointerEventData&) {
  _press_on_go = true;
  Call(this, OnEnterFunc);
}

void UIEventTrigger::OnPointerExit(engine::PointerEventData&) {
  _press_on_go = false;
  _press_time = 0.0f;
  Call(this, OnExitFunc);
}

void UIEventTrigger::OnPointerClick(engine::PointerEventData& e) {
  if (_long_press_flag) return;
  Call(this, OnPointerClickFunc, e.clickCount);
}

void UIEventTrigger::Update() {
  if (!_press_flag || !_press_on_go) return;
  _press_time += engine::Time::deltaTime();
  if (_press_time >= _long_press_time && !_long_press_flag) {
    _long_press_flag = true;
    Call(this, OnLongPressFunc);
  }
}
