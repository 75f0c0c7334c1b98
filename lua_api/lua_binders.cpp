#include "lua_api/lua_binders.h"

#include "host/lua_runtime.h"
#include "lua_api/host_entry_api.h"

void LuaBinders::Install() {
  LuaRuntime::ClearBinders();
  // One binder per folder; `order` decides, so keep the engine's below everyone else's.
  LuaRuntime::AddBinder({100, [] { return std::vector<LuaBinder::BindAction>{&RegisterHostEntryApi}; }});
}
