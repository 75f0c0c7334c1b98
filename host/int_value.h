#pragma once
// IntValue: a component that carries one integer for designers and scripts (the framework itself
// never reads it). Registered as "IntValue" (field "value") by RegisterType(), from the host entry.
#include <cstdint>

#include "engine/core/behaviour.h"

class IntValue : public engine::Behaviour {
 public:
  int32_t value = 0;

  static void RegisterType();
};
