#pragma once
// CustomEventTrigger: a one-listener relay that carries a named string event from any component to the
// scripts. GameEventMgr.RegisterCustomEvent(go) installs the listener that queues event 201 (tag: the
// object's instance id, parameters [event name]); UnRegisterCustomEvent clears it. The floating texts, the
// colour picker and designer objects raise their events through it.
//   trigger->TriggerEvent("OpenShop");   // calls the listener when present, else nothing
// A listener may destroy the trigger's object: the call runs on a copy of the listener.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"

class CustomEventTrigger : public engine::Behaviour {
 public:
  using EventListener = std::function<void(const std::string& event_name)>;

  // The one listener; empty at construction.
  EventListener event_listerner_;

  // Replaces the listener (there is only one).
  void AddListener(EventListener ls) { event_listerner_ = std::move(ls); }
  void ClearListener() { event_listerner_ = nullptr; }
  void TriggerEvent(const std::string& event_name) {
    if (!event_listerner_) return;
    EventListener call = event_listerner_;  // survives a listener that replaces itself or destroys us
    call(event_name);
  }
};
