#include "lua_api/host_api.h"

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/lua/lua_binding.h"
#include "host/game_event_mgr.h"

namespace {

std::string RunLua(lua_State* L, const char* chunk) {
  if (luaL_dostring(L, chunk) != LUA_OK) {
    std::string err = std::string("error: ") + lua_tostring(L, -1);
    lua_settop(L, 0);
    return err;
  }
  std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_settop(L, 0);
  return out;
}

}  // namespace

TEST(HostApi, ScriptsDrainTheQueueAsOneTable) {
  engine::FrameLoop loop;
  engine::lua::LuaState state;
  RegisterHostApi(state.handle());
  auto* mgr = GameEventMgr::GetInstance();
  mgr->GetAllEvents();
  auto* go = engine::GameObject::Create("cell");
  mgr->GenerateEvent(GameEventMgr::ET_UISwipeViewChange, int32_t(5), {EventObject(go), int32_t(2)});
  mgr->GenerateEvent(GameEventMgr::ET_Timeline, {}, {});
  EXPECT_EQ(RunLua(state.handle(), R"(
    local mgr = GameEventMgr.GetInstance()
    local ev = mgr:GetAllEvents()
    local again = mgr:GetAllEvents()
    return table.concat({#ev, ev[1].event_type, ev[1].event_tag, type(ev[1][1]), ev[1][2], ev[1].n,
                         tostring(ev[2].event_tag), ev[2].n, #again, GameEventMgr.ET_UIOnClicked}, " "))"),
            "2 110 5 userdata 2 2 nil 0 0 101");
}

TEST(HostApi, NativeAppUtilsGetSizeTakesSixIntegers) {
  engine::FrameLoop loop;
  engine::lua::LuaState state;
  RegisterHostApi(state.handle());
  EXPECT_EQ(RunLua(state.handle(), "local w, h = NativeAppUtils.GetSize(100, 40, 400, 200, 0, 0) return w .. 'x' .. h"),
            "80x40");
  EXPECT_NE(RunLua(state.handle(), "return NativeAppUtils.GetSize(1, 2, 3)").find("No matched override function to call"),
            std::string::npos);
  EXPECT_EQ(RunLua(state.handle(), "return NativeAppUtils.ToBase64hmac('', 'key')"), "9Cuw7rAY671Fl65yE3EexgdghD8=");
}
