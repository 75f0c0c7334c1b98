// What the scripts can call of ui/: CustomEventTrigger's relay (its event reaches the queue as 201 once
// GameEventMgr.RegisterCustomEvent connected it).
#include "lua_api/ui_api.h"

#include <string>

#include "engine/lua/lua_binding.h"
#include "lua_api/ui_hud_api.h"
#include "lua_api/ui_list_api.h"
#include "lua_api/ui_list_views_api.h"
#include "lua_api/ui_widgets_api.h"
#include "ui/custom_event_trigger.h"

void RegisterUiApi(lua_State* L) {
  namespace lua = engine::lua;
  lua::Class<CustomEventTrigger, engine::Behaviour>(L, "CustomEventTrigger")
      .Method("TriggerEvent", &CustomEventTrigger::TriggerEvent)
      .Method("ClearListener", &CustomEventTrigger::ClearListener);
  RegisterUiListViewsApi(L);
  RegisterUiWidgetsApi(L);
  RegisterUiListApi(L);
  RegisterUiHudApi(L);
}
