#pragma once
// UIDragEventTrigger: drag relay. OnDragFunc(delta, pointer position, is_drag_self, object under the
// pointer) on every drag step (GameEventMgr.RegisterUIEvent fills it: event 107). With a scroll_rect the
// drag is shared by its dominant axis, decided once at begin-drag from that frame's delta: in a vertically
// scrolling view a mainly horizontal drag (|dx| > |dy|) is this object's, otherwise a mainly vertical one
// (|dx| < |dy|) is; ties go to the scroll view. A drag that is not this object's is handed to the scroll
// view (begin, each drag, end) and still reported, with is_drag_self false. Without a scroll view every
// drag is this object's.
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
  using DragEventTriggerFunc =
      std::function<void(engine::Vector2 delta, engine::Vector2 pos, bool is_drag_self, engine::GameObject* go)>;

  DragEventTriggerFunc OnDragFunc;
  engine::Ref<engine::ScrollRect> scroll_rect;  // designer value; may be empty
  bool is_drag_self = true;

  void SetDragFunc(DragEventTriggerFunc func) { OnDragFunc = std::move(func); }

  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;
};
