#include "host/gui_event_binders.h"

#include <string>
#include <vector>

#include "engine/gui/dropdown.h"
#include "engine/gui/input_field.h"
#include "host/game_event_mgr.h"

void RegisterGuiEventBinders() {
  using M = GameEventMgr;
  using ui_event_binding::Listener;
  auto text = [](std::string t) { return std::vector<GameEventValue>{std::move(t)}; };
  M::SetUIEventBinder(M::ET_UIInputFieldValueChange, Listener("InputField", &engine::InputField::onValueChanged, text));
  M::SetUIEventBinder(M::ET_UIInputFieldEndEdit, Listener("InputField", &engine::InputField::onEndEdit, text));
  M::SetUIEventBinder(M::ET_UIDropdownValueChange,
                      Listener("Dropdown", &engine::Dropdown::onValueChanged,
                               [](int index) { return std::vector<GameEventValue>{int32_t(index)}; }));
}
