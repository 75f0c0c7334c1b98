#pragma once
// The environment settings as plain data: what one setting asks of a camera's light, fog, skybox, object
// switches and post-processing. A setting comes from a script table (environment_lua.h) or from a trigger
// volume's designer data, and is shared (std::shared_ptr) by the manager's list, its fade record and
// whoever added it; players read a sub-setting only when its `use_` flag is true.
//
// Defaults are the constructor values below; DirectLightSetting's are the direct-light player's
// defaults (DirectLightPlayer::kDefault...).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture_2d.h"

namespace GameEnvironment {

struct DirectLightSetting {
  static const engine::Vector3 kDefaultLightEuler;
  static const engine::Color kDefaultLightColor, kDefaultRoleDarkColor, kDefaultRoleLightColor,
      kDefaultRoleShadowColor, kDefaultDynamicAmbientColor;

  bool use_light_euler = false;
  engine::Vector3 light_euler = kDefaultLightEuler;
  bool use_light_color = false;
  engine::Color light_color = kDefaultLightColor;
  bool use_role_light_color = false;
  engine::Color role_light_color = kDefaultRoleLightColor;
  bool use_role_dark_color = false;
  engine::Color role_dark_color = kDefaultRoleDarkColor;
  bool use_role_shadow_color = false;
  engine::Color role_shadow_color = kDefaultRoleShadowColor;
  bool use_dynamic_ambient_color = false;
  engine::Color dynamic_ambient_color = kDefaultDynamicAmbientColor;
};

struct FogSetting {
  bool is_enabled = true;
  engine::Color color{1, 1, 1, 1};
  float start_distance = 0;
  float end_distance = 0;
};

struct SkyboxSetting {
  std::string skybox_name;
};

// One object switch. `go` is set by the designer or found once from `go_path` (which is cleared when
// the path finds nothing); `default_active` is the object's own state when it was found.
struct GOActiveSetting {
  std::string go_path;
  bool is_active = false;
  engine::Ref<engine::GameObject> go;
  bool default_active = false;
};

// One bloom layer; `rt` is its working texture during one run of the chain.
struct BloomSetting {
  float radius = 0.1f;  // fraction of the image height
  float threshold = 0.5f;
  float bright = 0.5f;
  std::shared_ptr<engine::RenderTexture> rt;
  void Clear() {
    radius = threshold = bright = 0;
    rt = nullptr;
  }
};

struct DOFSetting {
  float radius = 0.05f;  // fraction of the image height
  float dist = 10;
  float start_range = 5;
  float blend_range = 5;
};

struct DirectionBlurSetting {
  engine::Vector3 dir{0, 0, 1};
};

struct LutSetting {
  std::shared_ptr<engine::Texture2D> tex;
  float offset_h = 0;  // hue rotation in turns
  float color_s = 1;
  float color_v = 1;
};

struct PostProcessSetting {
  bool use_bloom = false;
  std::vector<BloomSetting> bloom_setting_list;
  bool use_blur = false;
  float blur_radius = 0.05f;  // fraction of the image height
  bool use_direction_blur = false;
  DirectionBlurSetting direction_blur_setting;
  bool use_under_water = false;
  float under_water_distortion = 0.01f;
  bool use_dof = false;
  DOFSetting dof_setting;
  bool use_color = false;
  float color_value = 1;
  float color_saturation = 1;
  bool use_lut = false;
  LutSetting lut_setting;
  bool use_wave = false;
  float wave_time = 0;
};

struct EnvironmentSetting {
  std::string tag;
  int priority = 0;  // higher first in a manager's list
  float weight = 0;  // written by the fades (script settings) or before each cull (trigger settings)
  bool use_direct_light_setting = false;
  DirectLightSetting direct_light_setting;
  bool use_post_process_setting = false;
  PostProcessSetting post_process_setting;
  bool use_skybox_setting = false;
  SkyboxSetting skybox_setting;
  bool use_go_active_setting = false;
  std::vector<GOActiveSetting> go_active_setting;
  bool use_fog_setting = false;
  FogSetting fog_setting;
};

using EnvironmentSettingPtr = std::shared_ptr<EnvironmentSetting>;

}  // namespace GameEnvironment
