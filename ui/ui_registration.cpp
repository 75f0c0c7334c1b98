/*
 * Makes the interface components known to the engine by name, together with the fields that can be
 * set on them. Each type goes to ComponentRegistry, and those with settable fields also to
 * ComponentFields under the same string. After the types listed here come the joystick hand-over
 * to the host's input relay, whose four functions are given in the order start, move, end, click,
 * and the calls that register the remaining groups.
 */
#include "ui/ui_registration.h"

#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "host/game_event_input.h"
#include "ui/custom_event_trigger.h"
#include "ui/ui_drag_event_trigger.h"
#include "ui/ui_event_binders.h"
#include "ui/ui_event_listener.h"
#include "ui/ui_event_trigger.h"
#include "ui/ui_guide_mask.h"
#include "ui/ui_hud_registration.h"
#include "ui/ui_joystick.h"
#include "ui/ui_list_registration.h"
#include "ui/ui_list_views_registration.h"
#include "ui/ui_particle_system.h"
#include "ui/ui_pass_event.h"
#include "ui/ui_polygon_image.h"
#include "ui/ui_widgets_registration.h"

void RegisterUiTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  // Registered without a field list, as this type has no fields to set here.
  ComponentRegistry::Register<CustomEventTrigger>("CustomEventTrigger");
  ComponentRegistry::Register<UIDragEventTrigger>("UIDragEventTrigger");
  // Field names are strings beside member pointers: renaming a member breaks the build here until
  // the pointer is changed, but the string does not follow by itself. The members must be
  // accessible from this free function.
  ComponentFields::Register<UIDragEventTrigger>("UIDragEventTrigger")
      .Field("scroll_rect", &UIDragEventTrigger::scroll_rect)
      .Field("is_drag_self", &UIDragEventTrigger::is_drag_self);
  ComponentRegistry::Register<UIEventTrigger>("UIEventTrigger");
  ComponentFields::Register<UIEventTrigger>("UIEventTrigger")
      .Field("_long_press_time", &UIEventTrigger::_long_press_time);
  ComponentRegistry::Register<UIEventListener>("UIEventListener");
  ComponentRegistry::Register<UIGuideMask>("UIGuideMask");
  // The field string repeats the member's spelling exactly, and Inherit refers to the base's
  // fields by name.
  ComponentFields::Register<UIGuideMask>("UIGuideMask")
      .Field("m_is_show_grphic", &UIGuideMask::m_is_show_grphic)
      .Inherit("Graphic");
  ComponentRegistry::Register<UIJoystick>("UIJoystick");
  ComponentFields::Register<UIJoystick>("UIJoystick")
      .Field("is_pos_fixed_", &UIJoystick::is_pos_fixed_)
      .Means("the pad stays where the press put it instead of following a finger that leaves it")
      .Field("canvas_", &UIJoystick::canvas_)
      .Means(
          "the canvas whose camera turns screen points into the region's points; none for a screen-overlay "
          "canvas");
  ComponentRegistry::Register<UIPassEvent>("UIPassEvent");
  ComponentFields::Register<UIPassEvent>("UIPassEvent").Field("_switch_pass", &UIPassEvent::_switch_pass);
  ComponentRegistry::Register<UIPolygonImage>("UIPolygonImage");
  // Adds no field of its own; the collider and rect references are filled by the component at run
  // time and so are not listed.
  ComponentFields::Register<UIPolygonImage>("UIPolygonImage").Inherit("Image");
  ComponentRegistry::Register<UIParticleSystem>("UIParticleSystem");
  // Only the three settings are listed; the underscore members hold run-time state.
  ComponentFields::Register<UIParticleSystem>("UIParticleSystem")
      .Field("texture", &UIParticleSystem::texture)
      .Field("sprite", &UIParticleSystem::sprite)
      .Field("useUnscaledTime", &UIParticleSystem::useUnscaledTime)
      .Inherit("MaskableGraphic");
  // The host's input relay forwards the joystick's notifications; host can't name UIJoystick itself.
  GameEventInput::SetJoystickNotifications({&UIJoystick::OnJoystickStart, &UIJoystick::OnJoystickMove,
                                            &UIJoystick::OnJoystickEnd, &UIJoystick::OnJoystickClick});
  RegisterUiListViewTypes();
  RegisterUiWidgetTypes();
  RegisterUiListTypes();
  RegisterUiHudTypes();
  RegisterUIEventBinders();
}
