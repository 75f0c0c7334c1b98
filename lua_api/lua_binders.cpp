/*
 * Gives the Lua host its ordered list of registration functions. Install empties that list, then
 * adds each function wrapped as a binder: a sort number with a callable that yields the actions to
 * run. Nothing is registered on a state here, since the actions receive their lua_State when they
 * are run.
 */
#include "lua_api/lua_binders.h"

#include "host/lua_runtime.h"
#include "lua_api/assets_api.h"
#include "lua_api/assets_mgr_api.h"
#include "lua_api/effects_api.h"
#include "lua_api/environment_api.h"
#include "lua_api/host_api.h"
#include "lua_api/host_entry_api.h"
#include "lua_api/lua_api.h"
#include "lua_api/platform_api.h"
#include "lua_api/text_api.h"
#include "lua_api/timeline_api.h"
#include "lua_api/tween_api.h"
#include "lua_api/ui_api.h"
#include "lua_api/units_api.h"
#include "lua_api/world_api.h"

void LuaBinders::Install() {
  LuaRuntime::ClearBinders();
  // One binder per folder, run by `order`: the engine's classes first, since later ones extend them.
  auto binder = [](int order, LuaBinder::BindAction action) {
    // The callable outlives this call, so it holds its own copy of action.
    LuaRuntime::AddBinder({order, [action] { return std::vector<LuaBinder::BindAction>{action}; }});
  };
  binder(0, &lua_api::RegisterEngine);
  binder(100, &RegisterHostApi);
  binder(101, &RegisterHostEntryApi);
  binder(110, &RegisterTweenApi);
  binder(200, &RegisterAssetsApi);
  binder(201, &RegisterAssetsMgrApi);
  binder(300, &RegisterWorldApi);
  binder(400, &RegisterUnitsApi);
  binder(500, &RegisterTimelineApi);
  binder(510, &RegisterEffectsApi);
  binder(700, &RegisterUiApi);
  binder(800, &RegisterTextApi);
  binder(900, &RegisterEnvironmentApi);
  binder(1000, &RegisterPlatformApi);
}
