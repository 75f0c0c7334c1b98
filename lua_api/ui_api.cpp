// What the scripts can call of ui/: CustomEventTrigger's relay (its event reaches the queue as 201 once
// GameEventMgr.RegisterCustomEvent connected it); the pointer relays UIEventTrigger and UIPassEvent and
// the joystick UIJoystick: their constructors (a new object named after the type, carrying the component)
// and handlers, which take a pointer record or nil (an empty one). The delegates are filled by
// GameEventMgr.RegisterUIEvent; the joystick reports through GameEventInput (event 701). The wave fill's
// level and the object switch's times.
// The tutorial mask UIGuideMask (its holes report as 130) constructs as the relays do.
#include "lua_api/ui_api.h"

#include <optional>
#include <string>

#include "engine/core/game_object.h"
#include "engine/gui/canvas.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/camera.h"
#include "lua_api/ui_drag_handler.h"
#include "lua_api/ui_hud_api.h"
#include "lua_api/ui_list_api.h"
#include "lua_api/ui_list_views_api.h"
#include "lua_api/ui_widgets_api.h"
#include "ui/custom_event_trigger.h"
#include "ui/ui_event_trigger.h"
#include "ui/ui_guide_mask.h"
#include "ui/ui_joystick.h"
#include "ui/ui_object_switch.h"
#include "ui/ui_pass_event.h"
#include "ui/ui_wave_controller.h"

namespace {

// Makes a fresh object for a widget a script constructs, puts the component on it and hands back
// that component. The callers pass the type's name as a literal because the template does not
// derive it from C, so the string and the type argument must be kept in step by hand:
// Construct<ET>("UIEventTrigger").
template <class C>
C* Construct(const char* name) {
  // The component comes back as a plain pointer, so this function gives the script no share in its
  // ownership, unlike the std::make_shared constructors of the hud and tree records.
  return engine::GameObject::Create(name)->AddComponent<C>();
}

}  // namespace

// In the chains below, an .Args or .Means belongs to the entry registered just before it, so the
// pair has to be moved or removed together. An empty first string in .Args stands for a method
// without parameters. The second template argument of lua::Class is the base, which is why the
// engine's classes have to be on the state first.
void RegisterUiApi(lua_State* L) {
  namespace lua = engine::lua;
  lua::Class<CustomEventTrigger, engine::Behaviour>(L, "CustomEventTrigger")
      .Method("TriggerEvent", &CustomEventTrigger::TriggerEvent)
      .Args("event_name")
      .Method("ClearListener", &CustomEventTrigger::ClearListener);
  using lua_api::PointerHandler;
  using ET = UIEventTrigger;
  // The handlers go through PointerHandler because the widget takes its record by non-const
  // reference. The wrapper makes a local copy and passes that, so a field the widget writes into
  // the record is gone once the call returns and is not seen by the script.
  lua::Class<ET, engine::Behaviour>(L, "UIEventTrigger")
      .Constructor([] { return Construct<ET>("UIEventTrigger"); })
      .Method("OnPointerDown", PointerHandler<ET, &ET::OnPointerDown>())
      .Args("eventData", "runs the widget's OnPointerDown with that pointer record (an empty one for nil)")
      .Method("OnPointerUp", PointerHandler<ET, &ET::OnPointerUp>())
      .Args("eventData", "runs the widget's OnPointerUp with that pointer record (an empty one for nil)")
      .Method("OnPointerEnter", PointerHandler<ET, &ET::OnPointerEnter>())
      .Args("eventData", "runs the widget's OnPointerEnter with that pointer record (an empty one for nil)")
      .Method("OnPointerExit", PointerHandler<ET, &ET::OnPointerExit>())
      .Args("eventData", "runs the widget's OnPointerExit with that pointer record (an empty one for nil)")
      .Method("OnPointerClick", PointerHandler<ET, &ET::OnPointerClick>())
      .Args("eventData", "runs the widget's OnPointerClick with that pointer record (an empty one for nil)")
      .Method("SetLongPressTime", &ET::SetLongPressTime)
      .Args("time");
  using PE = UIPassEvent;
  // A write to switch_pass runs SetSwitchPass, while a read takes the member directly. Binding it
  // as a plain .Field would skip the setter.
  lua::Class<PE, engine::Behaviour>(L, "UIPassEvent")
      .Constructor([] { return Construct<PE>("UIPassEvent"); })
      .Property("switch_pass", &PE::switch_pass, &PE::SetSwitchPass)
      .Method("OnPointerDown", PointerHandler<PE, &PE::OnPointerDown>())
      .Args("eventData", "runs the widget's OnPointerDown with that pointer record (an empty one for nil)")
      .Method("OnPointerUp", PointerHandler<PE, &PE::OnPointerUp>())
      .Args("eventData", "runs the widget's OnPointerUp with that pointer record (an empty one for nil)")
      .Method("OnPointerEnter", PointerHandler<PE, &PE::OnPointerEnter>())
      .Args("eventData", "runs the widget's OnPointerEnter with that pointer record (an empty one for nil)")
      .Method("OnPointerExit", PointerHandler<PE, &PE::OnPointerExit>())
      .Args("eventData", "runs the widget's OnPointerExit with that pointer record (an empty one for nil)")
      .Method("OnPointerClick", PointerHandler<PE, &PE::OnPointerClick>())
      .Args("eventData", "runs the widget's OnPointerClick with that pointer record (an empty one for nil)")
      .Method("OnDrag", PointerHandler<PE, &PE::OnDrag>())
      .Args("eventData", "runs the widget's OnDrag with that pointer record (an empty one for nil)");
  using JS = UIJoystick;
  // SetJoystickFixPos and the field is_pos_fixed_ are not interchangeable: the method also resets
  // the joystick, whereas writing the field changes only the flag and leaves a push in progress as
  // it is. For canvas_, nil arrives as an empty optional and is stored as a null canvas, so a
  // script can unset it.
  lua::Class<JS, engine::Behaviour>(L, "UIJoystick")
      .Constructor([] { return Construct<JS>("UIJoystick"); })
      .Method("OnDrag", PointerHandler<JS, &JS::OnDrag>())
      .Args("eventData", "runs the widget's OnDrag with that pointer record (an empty one for nil)")
      .Method("OnPointerDown", PointerHandler<JS, &JS::OnPointerDown>())
      .Args("eventData", "runs the widget's OnPointerDown with that pointer record (an empty one for nil)")
      .Method("OnPointerUp", PointerHandler<JS, &JS::OnPointerUp>())
      .Args("eventData", "runs the widget's OnPointerUp with that pointer record (an empty one for nil)")
      .Method("ResetJoystick", &JS::ResetJoystick)
      .Args("", "puts the pad back at rest; a started push reports its end")
      .Method("SetJoystickFixPos", &JS::SetJoystickFixPos)
      .Args("is_fix_pos", "sets is_pos_fixed_ and resets the joystick")
      .Field("is_pos_fixed_", &JS::is_pos_fixed_)
      .Means("the pad stays where the press put it instead of following a finger that leaves it")
      .Property(
          "canvas_", [](const JS& j) { return j.canvas_.Get(); },
          [](JS& j, std::optional<engine::Canvas*> c) { j.canvas_ = c.value_or(nullptr); });
  // The level is written through SetProcessValue, so the widget can act on the new value; reading
  // returns the stored number.
  lua::Class<UIWaveController, engine::Behaviour>(L, "UIWaveController")
      .Property("processValue", &UIWaveController::processValue, &UIWaveController::SetProcessValue);
  // Both times are read straight from the members but written through setters that answer whether
  // they took the value.
  lua::Class<UIObjectSwitch, engine::Behaviour>(L, "UIObjectSwitch")
      .Method("ResetSwitch", &UIObjectSwitch::ResetSwitch)
      .Property("continue_time", [](const UIObjectSwitch& s) { return s.continue_time; },
                [](UIObjectSwitch& s, float v) {
                  // A false from the setter becomes a script error, so a script learns of a
                  // refused time at the line that wrote it instead of going on with the old one.
                  if (!s.SetContinueTime(v)) throw lua::ScriptError("UIObjectSwitch.continue_time: seconds >= 0 expected");
                })
      .Property("alpha_time", [](const UIObjectSwitch& s) { return s.alpha_time; },
                [](UIObjectSwitch& s, float v) {
                  // Handled as continue_time is. The message names the property, since both
                  // setters refuse for the same reason and the script's author has to tell them
                  // apart.
                  if (!s.SetAlphaTime(v)) throw lua::ScriptError("UIObjectSwitch.alpha_time: seconds >= 0 expected");
                });
  using G = UIGuideMask;
  // Registered on engine::Graphic, not engine::Behaviour as the other widgets here, so scripts
  // also get what that base offers. isShowGraphic and maskColor are written through setters for
  // the same reason as switch_pass.
  lua::Class<G, engine::Graphic>(L, "UIGuideMask")
      .Constructor([] { return Construct<G>("UIGuideMask"); })
      .Method("AddMaskGo", &G::AddMaskGo)
      .Args("ui_go, render_camera, evt_type")
      .Method("RemoveMaskGo", &G::RemoveMaskGo)
      .Args("ui_go")
      .Method("RemoveAllMaskGo", &G::RemoveAllMaskGo)
      .Property("isShowGraphic", &G::isShowGraphic, &G::SetIsShowGraphic)
      .Property("maskColor", &G::maskColor, &G::SetMaskColor)
      .Constant("kClickEvent", G::kClickEvent)
      .Constant("kDragEvent", G::kDragEvent)
      .Constant("kPressEvent", G::kPressEvent);
  // Besides its classes, this call installs the pusher that game events use for tree nodes, so
  // events 108 and 109 depend on it as well.
  RegisterUiListViewsApi(L);
  RegisterUiWidgetsApi(L);
  RegisterUiListApi(L);
  RegisterUiHudApi(L);
}
