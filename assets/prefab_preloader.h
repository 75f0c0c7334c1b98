// PrefabPreloader: a component without behaviour whose list of object templates makes a scene or
// template that carries it reference those templates, so the engine loads them together with it.
// Nothing reads the list at run time.
//
//   PrefabPreloader::RegisterType();   // once at start-up: scenes and templates can then carry it
#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

class PrefabPreloader final : public engine::Component {
 public:
  std::vector<std::shared_ptr<engine::GameObject>> preload_prefabs_;

  // Registers the component and its field with the content layer (repeating it does no harm).
  static void RegisterType();
};
