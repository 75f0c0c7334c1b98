// EventTrigger: every pointer handler kind as a list of callbacks, for code and scripts that want events
// on an object without writing a component.
//
//   trigger->Listeners(EventTriggerType::PointerClick).Add([](PointerEventData& e) { ... });
//
// Each kind calls its callbacks (in the order added) with the event's pointer record. Copies start empty.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/gui/event_system.h"

namespace engine {

enum class EventTriggerType : int32_t {
  PointerEnter = 0, PointerExit = 1, PointerDown = 2, PointerUp = 3, PointerClick = 4, Drag = 5, Drop = 6,
  Scroll = 7, InitializePotentialDrag = 12, BeginDrag = 13, EndDrag = 14
};

class EventTrigger : public Behaviour,
                     public PointerEnterHandler,
                     public PointerExitHandler,
                     public PointerDownHandler,
                     public PointerUpHandler,
                     public PointerClickHandler,
                     public InitializePotentialDragHandler,
                     public BeginDragHandler,
                     public DragHandler,
                     public EndDragHandler,
                     public DropHandler,
                     public ScrollHandler {
 public:
  using Listeners_t = Event<PointerEventData&>;
  EventTrigger() = default;
  EventTrigger(const EventTrigger& other) : Behaviour(other) {}

  // The callbacks of one kind; an unknown kind (from a script's integer) gets a list that is never raised.
  Listeners_t& Listeners(EventTriggerType type);

  void OnPointerEnter(PointerEventData& e) override { Raise(EventTriggerType::PointerEnter, e); }
  void OnPointerExit(PointerEventData& e) override { Raise(EventTriggerType::PointerExit, e); }
  void OnPointerDown(PointerEventData& e) override { Raise(EventTriggerType::PointerDown, e); }
  void OnPointerUp(PointerEventData& e) override { Raise(EventTriggerType::PointerUp, e); }
  void OnPointerClick(PointerEventData& e) override { Raise(EventTriggerType::PointerClick, e); }
  void OnInitializePotentialDrag(PointerEventData& e) override { Raise(EventTriggerType::InitializePotentialDrag, e); }
  void OnBeginDrag(PointerEventData& e) override { Raise(EventTriggerType::BeginDrag, e); }
  void OnDrag(PointerEventData& e) override { Raise(EventTriggerType::Drag, e); }
  void OnEndDrag(PointerEventData& e) override { Raise(EventTriggerType::EndDrag, e); }
  void OnDrop(PointerEventData& e) override { Raise(EventTriggerType::Drop, e); }
  void OnScroll(PointerEventData& e) override { Raise(EventTriggerType::Scroll, e); }

 private:
  void Raise(EventTriggerType t, PointerEventData& e) { Listeners(t).Invoke(e); }
  std::array<Listeners_t, 16> lists_;
  Listeners_t unknown_;
};

inline EventTrigger::Listeners_t& EventTrigger::Listeners(EventTriggerType type) {
  const int i = static_cast<int>(type);
  if (i < 0 || i >= static_cast<int>(lists_.size())) {
    unknown_ = {};
    return unknown_;
  }
  return lists_[static_cast<size_t>(i)];
}

}  // namespace engine
