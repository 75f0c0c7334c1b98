#pragma once
// UISwipeView (least form): OnViewChange(cell object, cell index) each time a cell object is placed;
// OnSelectNode(cell index) when the view moves to a cell, the index clamped to the cell range.
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"

class UISwipeView : public engine::Behaviour {
 public:
  std::function<void(engine::GameObject*, int)> OnViewChange;
  std::function<void(int)> OnSelectNode;
  int cell_count = 0;

  void PlaceCell(engine::GameObject* cell, int index) {
    if (OnViewChange) OnViewChange(cell, index);
  }
  void MoveToCell(int index) {
    index = engine::Mathf::Clamp(index, 0, cell_count - 1 < 0 ? 0 : cell_count - 1);
    if (OnSelectNode) OnSelectNode(index);
  }
};
