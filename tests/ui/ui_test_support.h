// Rectangles for the list and grid tests: anchored and pivoted at their parent's top-left corner, as the
// interface's lists lay out their entries.
#pragma once

#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"

namespace ui_test {

inline engine::RectTransform* TopLeft(engine::GameObject* go, engine::Vector2 size) {
  auto* rt = go->GetComponent<engine::RectTransform>();
  if (!rt) rt = go->AddComponent<engine::RectTransform>();
  rt->SetAnchorMin(engine::Vector2(0, 1));
  rt->SetAnchorMax(engine::Vector2(0, 1));
  rt->SetPivot(engine::Vector2(0, 1));
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(engine::Vector2(0, 0));
  return rt;
}

}  // namespace ui_test
