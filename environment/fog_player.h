#pragma once
// FogPlayer: the engine's linear distance fog. It takes the scene's fog when it is created (when the
// scene has fog: its colour and linear distances, and the fog mode becomes linear; otherwise colour
// (1, 1, 1, 0) and distances 0). Each step blends the settings in list order with a positive weight,
// each capped to what remains of 1; a disabled fog setting takes its share and adds nothing, pushing the
// blend towards no fog. The fog is on exactly when the blended alpha is above 0.0001; engine values are
// written only when they differ.
#include "engine/math/color.h"
#include "environment/environment_base_player.h"

struct lua_State;

namespace GameEnvironment {

class FogPlayer : public EnvironmentBasePlayer {
 public:
  explicit FogPlayer(GameEnvironmentMgr* mgr);
  void UpdateEnvironment(engine::Camera* renderer_camera) override;

  // Reads a "FogSetting" sub-table (environment_lua.cpp).
  static void SettingByLua(lua_State* L, int idx, FogSetting& setting);

  engine::Color defaultColor() const { return m_default_color; }
  float defaultStartDist() const { return m_default_start_dist; }
  float defaultEndDist() const { return m_default_end_dist; }

 private:
  engine::Color m_default_color{1, 1, 1, 0};
  float m_default_start_dist = 0;
  float m_default_end_dist = 0;
};

}  // namespace GameEnvironment
