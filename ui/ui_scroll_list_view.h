#pragma once
// UIScrollListView (least form): OnViewChange(cell object, cell index) each time a cell is placed.
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"

class UIScrollListView : public engine::Behaviour {
 public:
  std::function<void(engine::GameObject*, int)> OnViewChange;

  void PlaceCell(engine::GameObject* cell, int index) {
    if (OnViewChange) OnViewChange(cell, index);
  }
};
