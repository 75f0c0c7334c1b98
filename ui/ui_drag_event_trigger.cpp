/*
 * Settles at the start of a drag who owns it and keeps the answer in is_drag_self, so that the
 * later steps and the end are routed the same way.
 */
#include "ui/ui_drag_event_trigger.h"

#include <cmath>
#include <memory>

void UIDragEventTrigger::OnBeginDrag(engine::PointerEventData& e) {
  engine::ScrollRect* sr = scroll_rect.Get();
  if (!sr) {
    is_drag_self = true;
    return;
  }
  const float dx = std::fabs(e.delta.x), dy = std::fabs(e.delta.y);
  // A view that scrolls vertically is judged by that axis even if it also scrolls sideways. There
  // a delta of (5, -3) gives 5 > 3, so the drag is this object's.
  is_drag_self = sr->vertical() ? dx > dy : dx < dy;
  if (!is_drag_self) sr->OnBeginDrag(e);
}

void UIDragEventTrigger::OnDrag(engine::PointerEventData& e) {
  if (!is_drag_self) {
    if (engine::ScrollRect* sr = scroll_rect.Get()) sr->OnDrag(e);
  }
  if (!OnDragFunc) return;
  const std::shared_ptr<UIDragEventTrigger> keep = engine::Ref<UIDragEventTrigger>(this).Lock();
  DragEventTriggerFunc call = OnDragFunc;  // the delegate may replace itself or destroy the object
  call(e.delta, e.position, is_drag_self, e.currentObject());
}

void UIDragEventTrigger::OnEndDrag(engine::PointerEventData& e) {
  if (!is_drag_self) {
    if (engine::ScrollRect* sr = scroll_rect.Get()) sr->OnEndDrag(e);
  }
}
