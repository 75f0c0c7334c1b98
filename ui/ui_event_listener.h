#pragma once
// UIEventListener: click and drag relay to plain delegates, for other components to assign. A click calls
// onClick, every drag step calls onDrag, each with the listener's own object and only when set.
#include <functional>
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/gui/event_system.h"

class UIEventListener : public engine::Behaviour, public engine::PointerClickHandler, public engine::DragHandler {
 public:
  using EventDelegate = std::function<void(engine::GameObject* go)>;

  EventDelegate onClick;
  EventDelegate onDrag;

  void ClearAll() {
    onClick = nullptr;
    onDrag = nullptr;
  }
  void OnPointerClick(engine::PointerEventData&) override { Call(onClick); }
  void OnDrag(engine::PointerEventData&) override { Call(onDrag); }

 private:
  void Call(const EventDelegate& d) {
    if (!d) return;
    const std::shared_ptr<UIEventListener> keep = engine::Ref<UIEventListener>(this).Lock();
    EventDelegate copy = d;  // the delegate may clear itself or destroy the object
    copy(gameObject());
  }
};
