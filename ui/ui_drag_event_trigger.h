#pragma once
// UIDragEventTrigger: drag relay. OnDragFunc(delta, pointer position, is_drag_self, object under the
// pointer) on every drag step. With a scroll_rect the drag is shared by its dominant axis, decided once at
// begin-drag: in a vertically scrolling view a mainly horizontal drag (|dx| > |dy|) is this object's,
// otherwise a mainly vertical one (|dx| < |dy|) is; ties go to the scroll view. A drag that is not this
// object's is handed to the scroll view (begin, each drag, end) and still reported with is_drag_self false.
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/gui/event_system.h"
#include "engine/gui/scroll_rect.h"
#include "engine/math/vector2.h"

class UIDragEventTrigger : public engine::Behaviour,
                           public engine::BeginDragHandler,
                           public engine::DragHandler,
                           public engine::EndDragHandler {
 public:
  std::function<void(engine::Vector2, engine::Vector2, bool, engine::GameObject*)> OnDragFunc;
  engine::Ref<engine::ScrollRect> scroll_rect;
  bool is_drag_self = true;

  void OnBeginDrag(engine::PointerEventData& e) override {
    engine::ScrollRect* sr = scroll_rect.Get();
    if (!sr) {
      is_drag_self = true;
      return;
    }
    const float dx = e.delta.x < 0 ? -e.delta.x : e.delta.x, dy = e.delta.y < 0 ? -e.delta.y : e.delta.y;
    is_drag_self = sr->vertical() ? dx > dy : dx < dy;
    if (!is_drag_self) sr->OnBeginDrag(e);
  }
  void OnDrag(engine::PointerEventData& e) override {
    if (!is_drag_self) {
      if (engine::ScrollRect* sr = scroll_rect.Get()) sr->OnDrag(e);
    }
    if (OnDragFunc) OnDragFunc(e.delta, e.position, is_drag_self, e.currentObject());
  }
  void OnEndDrag(engine::PointerEventData& e) override {
    if (!is_drag_self) {
      if (engine::ScrollRect* sr = scroll_rect.Get()) sr->OnEndDrag(e);
    }
  }
};
