#include "ui/ui_registration.h"

#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "host/game_event_input.h"
#include "ui/custom_event_trigger.h"
#include "ui/ui_drag_event_trigger.h"
#include "ui/ui_event_binders.h"
#include "ui/ui_event_trigger.h"
#include "ui/ui_guide_mask.h"
#include "ui/ui_hud_registration.h"
#include "ui/ui_joystick.h"
#include "ui/ui_list_registration.h"
#include "ui/ui_list_views_registration.h"
#include "ui/ui_widgets_registration.h"

void RegisterUiTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  ComponentRegistry::Register<CustomEventTrigger>("CustomEventTrigger");
  ComponentRegistry::Register<UIDragEventTrigger>("UIDragEventTrigger");
  ComponentFields::Register<UIDragEventTrigger>("UIDragEventTrigger")
      .Field("is_drag_self", &UIDragEventTrigger::is_drag_self);
  ComponentRegistry::Register<UIEventTrigger>("UIEventTrigger");
  ComponentFields::Register<UIEventTrigger>("UIEventTrigger")
      .Field("_long_press_time", &UIEventTrigger::_long_press_time);
  ComponentRegistry::Register<UIGuideMask>("UIGuideMask");
  ComponentRegistry::Register<UIJoystick>("UIJoystick");
  ComponentFields::Register<UIJoystick>("UIJoystick")
      .Field("dead_radius", &UIJoystick::dead_radius)
      .Field("area_radius", &UIJoystick::area_radius);
  // The host's input relay forwards the joystick's notifications; host can't name UIJoystick itself.
  GameEventInput::SetJoystickNotifications({&UIJoystick::OnJoystickStart, &UIJoystick::OnJoystickMove,
                                            &UIJoystick::OnJoystickEnd, &UIJoystick::OnJoystickClick});
  RegisterUiListViewTypes();
  RegisterUiWidgetTypes();
  RegisterUiListTypes();
  RegisterUiHudTypes();
  RegisterUIEventBinders();
}
