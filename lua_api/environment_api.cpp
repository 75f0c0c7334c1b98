// What the scripts can call of environment/: a camera's GameEnvironment.GameEnvironmentMgr (add, update
// and remove settings from environment setting tables, environment/environment_lua.h; the constant
// kMaxTriggerSettingPriority; targetCamera; the write-only curGlobalLightColor), the settings
// themselves (read-only tag, priority, weight), trigger volumes (their setting and squared fade
// distance) and UIBlurScene (SetRenderCam, rt, color).
//
//   mgr:AddEnvironmentSetting({tag = "rain", weight = 1, FogSetting = {is_enabled = true, color = c}}, 1, -1, 2)
//   mgr:UpdateEnvironmentSetting({tag = "rain", weight = 0.5, ...})   -- refills the setting tagged "rain"
//   mgr:RemoveEnvironmentSetting("rain", false)                       -- or a setting object
//
// Each operation returns true. A bad table (a value of the wrong kind) raises a Lua error: a failed add
// adds nothing, and a failed update leaves the setting as it was (the table is read into a copy that
// replaces the setting only once the whole table read).
#include "lua_api/environment_api.h"

#include <memory>
#include <string>

#include "engine/lua/lua_binding.h"
#include "environment/environment_lua.h"
#include "environment/environment_trigger.h"
#include "environment/game_environment_mgr.h"
#include "environment/skybox_player.h"
#include "environment/ui_blur_scene.h"

namespace lua = engine::lua;
using GameEnvironment::EnvironmentSetting;
using GameEnvironment::EnvironmentSettingPtr;
using GameEnvironment::GameEnvironmentMgr;

namespace {


float Seconds(lua_State* L, int idx, const char* what) {
  if (lua_type(L, idx) != LUA_TNUMBER) throw lua::ArgError{idx, std::string(what) + " must be a number of seconds"};
  return lua::Stack<float>::Get(L, idx);
}

int AddEnvironmentSetting(lua_State* L, GameEnvironmentMgr& self) {
  if (lua_gettop(L) != 5) throw lua::ScriptError("GameEnvironmentMgr AddEnvironmentSetting: expects a table and three times");
  GameEnvironmentMgr* mgr = &self;
  const float fade_in = Seconds(L, 3, "the fade-in");
  const float time = Seconds(L, 4, "the hold time");
  const float fade_out = Seconds(L, 5, "the fade-out");
  auto set = std::make_shared<EnvironmentSetting>();
  GameEnvironmentMgr::EnvSettingByLua(*set, L, 2);
  mgr->AddEnvironmentSetting(std::move(set), fade_in, time, fade_out);
  lua::PushSuccess(L);
  lua_pushboolean(L, 1);
  return 2;
}

int UpdateEnvironmentSetting(lua_State* L, GameEnvironmentMgr& self) {
  if (lua_gettop(L) != 2) throw lua::ScriptError("GameEnvironmentMgr UpdateEnvironmentSetting: expects a table");
  GameEnvironmentMgr* mgr = &self;
  const std::string tag = GameEnvironment::EnvSettingTagByLua(L, 2);
  if (EnvironmentSettingPtr found = mgr->GetEnvironmentSetting(tag)) {
    // Into a copy, so that a bad value leaves the setting as it was; the object switches come along.
    EnvironmentSetting fresh = *found;
    GameEnvironmentMgr::EnvSettingByLua(fresh, L, 2);
    *found = std::move(fresh);
  }
  lua::PushSuccess(L);
  lua_pushboolean(L, 1);
  return 2;
}

}  // namespace

void RegisterEnvironmentApi(lua_State* L) {
  lua::Class<EnvironmentSetting>(L, "GameEnvironment.EnvironmentSetting")
      .Property("tag", [](const EnvironmentSetting& s) { return s.tag; })
      .Property("priority", [](const EnvironmentSetting& s) { return s.priority; })
      .Property("weight", [](const EnvironmentSetting& s) { return s.weight; });
  lua::Class<GameEnvironmentMgr, engine::Behaviour>(L, "GameEnvironment.GameEnvironmentMgr")
      .Manual("AddEnvironmentSetting", &AddEnvironmentSetting)
      .Args("setting, fade_in, time, fade_out",
            "blends a setting table in over fade_in seconds, holds it time seconds (-1: until removed), then "
            "fades it out over fade_out seconds; returns true")
      .Manual("UpdateEnvironmentSetting", &UpdateEnvironmentSetting)
      .Args("setting", "refills the setting with the table's tag from the table; returns true")
      .Method("RemoveEnvironmentSetting",
              [](GameEnvironmentMgr& m, const EnvironmentSettingPtr& set, bool is_immediately) {
                m.RemoveEnvironmentSetting(set, is_immediately);
                return true;
              })
      .Args("setting, is_immediately", "fades the setting out over its fade_out, or drops it at once")
      .Method("RemoveEnvironmentSetting",
              [](GameEnvironmentMgr& m, const std::string& tag, bool is_immediately) {
                m.RemoveEnvironmentSetting(tag, is_immediately);
                return true;
              })
      .Args("tag, is_immediately", "as above, for the setting of that tag")
      .Method("GetEnvironmentSetting",
              [](const GameEnvironmentMgr& m, const std::string& tag) { return m.GetEnvironmentSetting(tag); })
      .Args("tag", "the setting of that tag, nil when none")
      .Constant("kMaxTriggerSettingPriority", GameEnvironmentMgr::kMaxTriggerSettingPriority)
      .Property("kMaxTriggerSettingPriority",
                [](const GameEnvironmentMgr&) { return GameEnvironmentMgr::kMaxTriggerSettingPriority; })
      .Property("targetCamera", [](const GameEnvironmentMgr& m) { return m.targetCamera(); })
      // Write-only: a read gives nil, which the references list as "write only (reads give nil)".
      .Property(
          "curGlobalLightColor", [](const GameEnvironmentMgr&) { return nullptr; },
          [](GameEnvironmentMgr& m, const engine::Color& c) { m.SetCurGlobalLightColor(c); });
  lua::Class<GameEnvironment::EnvironmentTrigger, engine::Behaviour>(L, "GameEnvironment.EnvironmentTrigger")
      .Property("envSetting", [](const GameEnvironment::EnvironmentTrigger& t) { return t.envSetting(); })
      .Property("worldSqrFadeDist", &GameEnvironment::EnvironmentTrigger::worldSqrFadeDist);
  lua::Class<GameEnvironment::EnvironmentSkybox, engine::Behaviour>(L, "GameEnvironment.EnvironmentSkybox")
      .Property("skyboxName", [](const GameEnvironment::EnvironmentSkybox& s) { return s.skyboxName(); })
      .Property("queueCount", &GameEnvironment::EnvironmentSkybox::queueCount);
  lua::Class<UIBlurScene, engine::Behaviour>(L, "UIBlurScene")
      .Method("SetRenderCam", [](UIBlurScene& b, engine::Camera* cam) { b.SetRenderCam(cam); })
      .Args("cam")
      .Property(
          "rt", [](const UIBlurScene& b) { return b.rt(); },
          [](UIBlurScene& b, const std::shared_ptr<engine::RenderTexture>& t) { b.SetRt(t); })
      .Property(
          "color", [](const UIBlurScene& b) { return b.color; }, [](UIBlurScene& b, const engine::Color& c) { b.color = c; })
      .Constant("kStandardRadius", UIBlurScene::kStandardRadius)
      .Constant("kMaxRadius", UIBlurScene::kMaxRadius);
}
