#pragma once
// Terrain: the component that draws a height-field landscape. For now only its enabled flag (a
// Behaviour's); the data it draws comes later. Registered as "Terrain" with the designer field "enabled".
#include "engine/core/behaviour.h"

namespace engine {

class Terrain : public Behaviour {
 public:
  Terrain() = default;
  Terrain(const Terrain&) = default;
};

}  // namespace engine
