// Interface objects for the list view tests: rectangles anchored and pivoted at their parent's top-left,
// and the events the views queued.
#pragma once

#include <string>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "host/game_event_mgr.h"

namespace ui_list_test {

inline engine::RectTransform* Rect(engine::GameObject* go) { return dynamic_cast<engine::RectTransform*>(go->transform()); }

inline engine::GameObject* Box(const std::string& name, float w, float h, engine::Transform* parent = nullptr) {
  auto* go = engine::GameObject::Create(name, parent);
  auto* rt = go->AddComponent<engine::RectTransform>();
  rt->SetAnchorMin(engine::Vector2(0, 1));
  rt->SetAnchorMax(engine::Vector2(0, 1));
  rt->SetPivot(engine::Vector2(0, 1));
  rt->SetSizeDelta(engine::Vector2(w, h));
  rt->SetAnchoredPosition(engine::Vector2(0, 0));
  return go;
}

// The straight line from (0, a) to (1, b).
inline engine::AnimationCurve Line(float a, float b) { return engine::AnimationCurve::Linear(0, a, 1, b); }

// The events of one code, in order.
inline std::vector<GameEvent> Events(int code) {
  std::vector<GameEvent> out;
  for (auto& e : GameEventMgr::GetInstance()->GetAllEvents())
    if (e.event_type_ == code) out.push_back(e);
  return out;
}

inline int IntParam(const GameEvent& e, size_t i) { return std::get<int32_t>(e.params_.at(i)); }
inline int ObjParam(const GameEvent& e, size_t i) {
  return std::get<engine::Ref<engine::Object>>(e.params_.at(i)).instanceID();
}

}  // namespace ui_list_test
