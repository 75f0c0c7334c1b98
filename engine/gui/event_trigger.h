// EventTrigger: pointer events on an object as a list of entries, each an event kind and the callbacks
// it calls, for code and scripts that want events on an object without writing a component.
//
//   auto entry = std::make_shared<EventTrigger::Entry>();
//   entry->eventID = EventTriggerType::PointerClick;
//   entry->callback.Add([](PointerEventData& e) { ... });
//   trigger->triggers().Add(entry);
//   trigger->Listeners(EventTriggerType::PointerDown).Add(...);   // the first entry of a kind (made when none)
//
// Each pointer event runs, in list order, the callbacks (in the order added) of every entry of its kind
// with the event's pointer record. Entries added or removed by a callback count from the next event. The
// same entry may sit in several triggers' lists. Copies start with an empty list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
  struct Entry {
    EventTriggerType eventID = EventTriggerType::PointerClick;
    Listeners_t callback;
  };
  // The entry list; shared so that a script holding it never outlives it.
  class EntryList {
   public:
    void Add(std::shared_ptr<Entry> e) {
      if (e) entries_.push_back(std::move(e));
    }
    // Removes the first occurrence; false when absent.
    bool Remove(const std::shared_ptr<Entry>& e);
    void Clear() { entries_.clear(); }
    int Count() const { return static_cast<int>(entries_.size()); }
    // Null outside 0..Count-1.
    std::shared_ptr<Entry> Get(int i) const;
    const std::vector<std::shared_ptr<Entry>>& entries() const { return entries_; }

   private:
    std::vector<std::shared_ptr<Entry>> entries_;
  };

  EventTrigger() = default;
  EventTrigger(const EventTrigger& other) : Behaviour(other) {}

  EntryList& triggers() { return *list_; }
  const std::shared_ptr<EntryList>& triggerList() const { return list_; }
  // The callbacks of the first entry of a kind, appending an entry when there is none; an unknown kind
  // (not an EventTriggerType value) gets a list that is never raised.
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
  void Raise(EventTriggerType t, PointerEventData& e);
  std::shared_ptr<EntryList> list_ = std::make_shared<EntryList>();
  Listeners_t unknown_;
};

inline bool EventTrigger::EntryList::Remove(const std::shared_ptr<Entry>& e) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (*it == e) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

inline std::shared_ptr<EventTrigger::Entry> EventTrigger::EntryList::Get(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return entries_[static_cast<size_t>(i)];
}

inline EventTrigger::Listeners_t& EventTrigger::Listeners(EventTriggerType type) {
  const int i = static_cast<int>(type);
  if (i < 0 || i > 14 || (i > 7 && i < 12)) {
    unknown_ = {};
    return unknown_;
  }
  for (const auto& e : list_->entries()) {
    if (e->eventID == type) return e->callback;
  }
  auto entry = std::make_shared<Entry>();
  entry->eventID = type;
  list_->Add(entry);
  return entry->callback;
}

inline void EventTrigger::Raise(EventTriggerType t, PointerEventData& e) {
  // A snapshot: callbacks may change the list; the entries stay alive for the call.
  const std::vector<std::shared_ptr<Entry>> entries = list_->entries();
  for (const auto& entry : entries) {
    if (entry->eventID == t) entry->callback.Invoke(e);
  }
}

}  // namespace engine
