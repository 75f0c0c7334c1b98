#include "ui/ui_guide_mask.h"

#include "host/game_event_mgr.h"

void UIGuideMask::AddMaskGo(engine::GameObject* target, engine::Component* camera, int event_kind) {
  if (!target) return;
  targets_.push_back({target, camera, event_kind});
}

void UIGuideMask::OnTargetEvent(engine::GameObject* target, int event_kind) {
  for (const auto& t : targets_) {
    if (t.go.Get() == target && target && t.kind == event_kind) {
      GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_UIGuideMask, int32_t(gameObject()->GetInstanceID()),
                                                 {EventObject(target), int32_t(event_kind)});
      return;
    }
  }
}
