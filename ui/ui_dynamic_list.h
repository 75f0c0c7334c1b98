#pragma once
// UIDynamicList (least form): the three callback fields.
//   onItemUpdate(item object, item id)        an item object is bound to an item
//   onItemRequest(page index)                 the next page (current + 1), not while one is pending
//   onItemSelect(item id, item object, by click)
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"

class UIDynamicList : public engine::Behaviour {
 public:
  std::function<void(engine::GameObject*, int)> onItemUpdate;
  std::function<void(int)> onItemRequest;
  std::function<void(int, engine::GameObject*, bool)> onItemSelect;
  int page_index = 0;
  bool request_pending = false;

  void BindItem(engine::GameObject* item, int id) {
    if (onItemUpdate) onItemUpdate(item, id);
  }
  void RequestNextPage() {
    if (request_pending) return;
    request_pending = true;
    if (onItemRequest) onItemRequest(page_index + 1);
  }
  // The scripts delivered the page asked for.
  void PageArrived() {
    request_pending = false;
    ++page_index;
  }
  void SelectItem(int id, engine::GameObject* item, bool by_click) {
    if (onItemSelect) onItemSelect(id, item, by_click);
  }
};
