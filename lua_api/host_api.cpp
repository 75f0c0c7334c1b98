// What the scripts can call of host/: the event queue, the native utilities, Debugger.
#include "lua_api/host_api.h"

#include "engine/lua/lua_binding.h"
#include "host/debugger.h"
#include "host/game_event_lua.h"
#include "host/game_event_mgr.h"
#include "host/native_app_utils.h"

namespace lua = engine::lua;

namespace {

const GameEventLuaPushers& Pushers() {
  static const GameEventLuaPushers pushers = [] {
    GameEventLuaPushers p;
    p.vector2 = [](lua_State* L, const engine::Vector2& v) { lua::PushValue(L, v); };
    p.vector3 = [](lua_State* L, const engine::Vector3& v) { lua::PushValue(L, v); };
    p.vector4 = [](lua_State* L, const engine::Vector4& v) { lua::PushValue(L, v); };
    p.quaternion = [](lua_State* L, const engine::Quaternion& v) { lua::PushValue(L, v); };
    p.color = [](lua_State* L, const engine::Color& v) { lua::PushValue(L, v); };
    p.object = [](lua_State* L, engine::Object& o) { lua::PushValue(L, o); };
    return p;
  }();
  return pushers;
}

// mgr:GetAllEvents(): one table of event tables (see host/game_event_lua.h); the queue is emptied.
int GetAllEvents(lua_State* L) {
  lua::PushSuccess(L);
  PushGameEventList(L, GameEventMgr::GetInstance()->GetAllEvents(), Pushers());
  return 2;
}

// NativeAppUtils.GetSize(tar_w, tar_h, cur_w, cur_h, new_w, new_h): the last two are placeholders.
int GetSize(lua_State* L) {
  if (lua_gettop(L) != 6) return lua::PushFailure(L, "No matched override function to call");
  for (int i = 1; i <= 6; ++i)
    if (!lua_isinteger(L, i)) return lua::PushFailure(L, "No matched override function to call");
  int w = 0, h = 0;
  NativeAppUtils::GetSize(static_cast<int>(lua_tointeger(L, 1)), static_cast<int>(lua_tointeger(L, 2)),
                          static_cast<int>(lua_tointeger(L, 3)), static_cast<int>(lua_tointeger(L, 4)), w, h);
  lua::PushSuccess(L);
  lua_pushinteger(L, w);
  lua_pushinteger(L, h);
  return 3;
}

}  // namespace

void RegisterHostApi(lua_State* L) {
  auto mgr = lua::Class<GameEventMgr>(L, "GameEventMgr");
  mgr.Static("GetInstance", &GameEventMgr::GetInstance)
      .Method("RegisterUIEvent", &GameEventMgr::RegisterUIEvent)
      .Method("UnRegisterUIEvent", &GameEventMgr::UnRegisterUIEvent)
      .Method("RegisterCustomEvent", &GameEventMgr::RegisterCustomEvent)
      .Method("UnRegisterCustomEvent", &GameEventMgr::UnRegisterCustomEvent)
      .Manual("GetAllEvents", &GetAllEvents, false);
  for (const auto& [name, value] : GameEventMgr::Constants()) mgr.Constant(name, value);

  lua::StaticClass(L, "NativeAppUtils")
      .Static("IsRunningIn32Bit", &NativeAppUtils::IsRunningIn32Bit)
      .Static("IsFileExists", &NativeAppUtils::IsFileExists)
      .Static("ReadFile", &NativeAppUtils::ReadFile)
      .Static("WriteFile", &NativeAppUtils::WriteFile)
      .Static("DeleteFile", &NativeAppUtils::DeleteFile)
      .Static("MoveFile", &NativeAppUtils::MoveFile)
      .Static("CopyFile", &NativeAppUtils::CopyFile)
      .Static("GetFileSize", &NativeAppUtils::GetFileSize)
      .Static("IsDirectoryExists", &NativeAppUtils::IsDirectoryExists)
      .Static("CreateDirectory", &NativeAppUtils::CreateDirectory)
      .Static("DeleteDirectory", &NativeAppUtils::DeleteDirectory)
      .Static("GetFiles", &NativeAppUtils::GetFiles)
      .Static("GetDirectories", &NativeAppUtils::GetDirectories)
      .Static("MD5File", &NativeAppUtils::MD5File)
      .Static("ToBase64hmac", &NativeAppUtils::ToBase64hmac)
      .Static("GetTimeStamp", &NativeAppUtils::GetTimeStamp)
      .Static("GetClipBoard", &NativeAppUtils::GetClipBoard)
      .Static("SetClipBoard", &NativeAppUtils::SetClipBoard)
      .Static("CheckStringVisibleInFont", &NativeAppUtils::CheckStringVisibleInFont)
      .Static("CompressImage", &NativeAppUtils::CompressImage)
      .Manual("GetSize", &GetSize, true);

  lua::StaticClass(L, "Debugger")
      .Static("Log", &Debugger::Log)
      .Static("LogWarning", &Debugger::LogWarning)
      .Static("LogError", &Debugger::LogError);
}
