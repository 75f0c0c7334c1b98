#pragma once
// Registers the entry's script-facing table "GameEntry" (GameEntryManualWrap) on a state prepared with
// engine::lua::OpenBinding. Every member is static and acts on the running entry (GameEntry::Instance()):
//
//   GameEntry.Restart([type])            restart at the next frame; type -1 without an argument
//   GameEntry.Reload()                   event 901 for each changed override script
//   GameEntry.QuitApplication()          allow the quit and ask the engine to quit
//   GameEntry.SendQualitySettingChanged()
//   GameEntry.restart_type               read and write
//   GameEntry.loading_ui                 read only
//
// Without a running entry each member fails with a script error naming it.
#include <lua.hpp>

void RegisterHostEntryApi(lua_State* L);
