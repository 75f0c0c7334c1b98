// A joystick as its object template lays it out, on a GuiFixture canvas (screen pixels): the region
// 400 x 400 at (x, y), pivoted bottom-left; the pad "Joystick" 200 wide (radius 100), centred on its rest
// position (150, 150) of the region; "DeadZone" 20 wide (radius 10) and the knob "Touch" 40 wide (radius
// 20) on the pad's centre (where the joystick puts them); the knob's looks "Static" and "Dynamic". The pad's clamp is then 120 .. 300 on
// both axes.
#pragma once

#include "engine/core/rect_transform.h"
#include "tests/engine/gui/gui_test_support.h"
#include "ui/ui_joystick.h"

namespace ui_test {

inline engine::GameObject* Centred(engine::gui_test::GuiFixture& f, const char* name, float size, engine::Transform* parent,
                                   engine::Vector2 at = {}) {
  engine::GameObject* go = f.Box(name, at.x, at.y, size, size, parent);
  go->GetComponent<engine::RectTransform>()->SetPivot(engine::Vector2(0.5f, 0.5f));
  return go;
}

inline UIJoystick* BuildJoystick(engine::gui_test::GuiFixture& f, float x = 0, float y = 0) {
  engine::GameObject* region = f.Hit("Region", x, y, 400, 400);
  engine::GameObject* pad = Centred(f, "Joystick", 200, region->transform(), engine::Vector2(150, 150));
  Centred(f, "DeadZone", 20, pad->transform());
  engine::GameObject* knob = Centred(f, "Touch", 40, pad->transform());
  f.Box("Static", 0, 0, 40, 40, knob->transform());
  f.Box("Dynamic", 0, 0, 40, 40, knob->transform());
  return region->AddComponent<UIJoystick>();
}

}  // namespace ui_test
