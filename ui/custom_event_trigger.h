#pragma once
// CustomEventTrigger: a one-listener relay that carries a string event to the scripts.
//   trigger->TriggerEvent("OpenShop");   // calls the listener when present
#include <functional>
#include <string>

#include "engine/core/behaviour.h"

class CustomEventTrigger : public engine::Behaviour {
 public:
  std::function<void(const std::string&)> event_listerner_;

  void TriggerEvent(const std::string& event_name) {
    if (event_listerner_) event_listerner_(event_name);
  }
  void ClearListener() { event_listerner_ = nullptr; }
};
