#pragma once
// UIDragEventTrigger: drag relay. OnDragFunc(delta, pointer position, is_drag_self, object under the
// pointer) on every drag step. Least form: when is_drag_self is false the drag is first handed to
// `pass_drag_on` (where the full widget forwards it to its scroll view).
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/math/vector2.h"

class UIDragEventTrigger : public engine::Behaviour {
 public:
  std::function<void(engine::Vector2, engine::Vector2, bool, engine::GameObject*)> OnDragFunc;
  bool is_drag_self = true;
  std::function<void(engine::Vector2 delta, engine::Vector2 position)> pass_drag_on;

  void OnDrag(engine::Vector2 delta, engine::Vector2 position, engine::GameObject* under) {
    if (!is_drag_self && pass_drag_on) pass_drag_on(delta, position);
    if (OnDragFunc) OnDragFunc(delta, position, is_drag_self, under);
  }
};
