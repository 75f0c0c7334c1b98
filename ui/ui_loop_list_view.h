#pragma once
// UILoopListView (least form): OnItemSelect() when an item is selected and when the move to it ends.
#include <functional>

#include "engine/core/behaviour.h"

class UILoopListView : public engine::Behaviour {
 public:
  std::function<void()> OnItemSelect;

  void SelectItem() {
    if (OnItemSelect) OnItemSelect();
  }
  void EndMove() {
    if (OnItemSelect) OnItemSelect();
  }
};
