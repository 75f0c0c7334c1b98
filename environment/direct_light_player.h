#pragma once
// DirectLightPlayer: blends the direction and colours of the main light and the characters' lighting and
// publishes them as global shader values (names exact; the game's shaders read them):
//   "_GameLightColor"           light_color × global_env_color
//   "_GameLightDir"             −normalize(R(light_euler) · (0, 0, 1)), w = 0
//   "_GameLightRoleLight"       light_color × global_env_color × role_light_color
//   "_GameLightRoleDark"        role_dark_color
//   "_GameLightRoleDarkDir"     −normalize(R(light_euler.x, −30, light_euler.z) · (0, 0, 1)), w = 0
//   "_GameLightRoleShadow"      role_shadow_color
//   "_GameLightDynamicAmbient"  light_color × global_env_color × dynamic_ambient_color
// Products are per component, alpha included. The rotation and the five colours blend independently:
// settings in list order with a positive weight fill each channel they set until its weight sum reaches
// 1 (a setting's share is capped to what remains), and the result is taken from the default by that sum,
// so one setting of weight 0.5 gives 0.5 × default + 0.25 × value. Construction publishes the defaults.
#include "engine/math/color.h"
#include "environment/environment_base_player.h"

struct lua_State;

namespace GameEnvironment {

class DirectLightPlayer : public EnvironmentBasePlayer {
 public:
  static inline const engine::Vector3& kDefaultLightEuler = DirectLightSetting::kDefaultLightEuler;
  static inline const engine::Color& kDefaultLightColor = DirectLightSetting::kDefaultLightColor;
  static inline const engine::Color& kDefaultRoleDarkColor = DirectLightSetting::kDefaultRoleDarkColor;
  static inline const engine::Color& kDefaultRoleLightColor = DirectLightSetting::kDefaultRoleLightColor;
  static inline const engine::Color& kDefaultRoleShadowColor = DirectLightSetting::kDefaultRoleShadowColor;
  static inline const engine::Color& kDefaultDynamicAmbientColor = DirectLightSetting::kDefaultDynamicAmbientColor;
  static constexpr int kRoleDarkRotOffset = -30;

  explicit DirectLightPlayer(GameEnvironmentMgr* mgr);

  void UpdateEnvironment(engine::Camera* renderer_camera) override;
  void UpdateLightSetting();

  const DirectLightSetting& curSetting() const { return cur_setting; }
  engine::Color globalEnvColor() const { return global_env_color; }
  void SetGlobalEnvColor(const engine::Color& c);

  // Reads a "DirectLightSetting" sub-table (environment_lua.cpp).
  static void SettingByLua(lua_State* L, int idx, DirectLightSetting& setting);

 private:
  DirectLightSetting cur_setting;
  engine::Color global_env_color{1, 1, 1, 1};
};

}  // namespace GameEnvironment
