/*
 * Blends the direct-light settings of the active environments into cur_setting and publishes the
 * result as global shader values. UpdateEnvironment walks the setting list, giving the rotation
 * and each color its own weight budget of 1, then fills in from the defaults. UpdateLightSetting
 * does the publishing and also runs on construction and when the global tint changes, so shaders
 * see a new tint without waiting for the next blend.
 */
#include "environment/direct_light_player.h"

#include <algorithm>

#include "engine/math/quaternion.h"
#include "engine/math/vector4.h"
#include "engine/render/shader.h"

namespace GameEnvironment {

const engine::Vector3 DirectLightSetting::kDefaultLightEuler{45, -90, 0};
const engine::Color DirectLightSetting::kDefaultLightColor{1, 1, 1, 1};
const engine::Color DirectLightSetting::kDefaultRoleDarkColor{0.9f, 0.9f, 0.9f, 1};
const engine::Color DirectLightSetting::kDefaultRoleLightColor{1, 1, 1, 1};
const engine::Color DirectLightSetting::kDefaultRoleShadowColor{0.7f, 0.7f, 0.7f, 1};
const engine::Color DirectLightSetting::kDefaultDynamicAmbientColor{0.2f, 0.2f, 0.2f, 1};

namespace {

// Negates the rotated forward axis, so the vector points back towards the light; w is 0 because it
// is a direction.
engine::Vector4 LightDir(const engine::Quaternion& q) {
  const engine::Vector3 d = -(q * engine::Vector3(0, 0, 1)).normalized();
  return engine::Vector4(d.x, d.y, d.z, 0);
}

// Ties a color's switch, value and default together by member pointer, so one loop handles every
// row of the table below.
struct ColorChannel {
  bool DirectLightSetting::*use;
  engine::Color DirectLightSetting::*value;
  const engine::Color* default_value;
};

const ColorChannel kColorChannels[] = {
    {&DirectLightSetting::use_light_color, &DirectLightSetting::light_color, &DirectLightSetting::kDefaultLightColor},
    {&DirectLightSetting::use_role_light_color, &DirectLightSetting::role_light_color,
     &DirectLightSetting::kDefaultRoleLightColor},
    {&DirectLightSetting::use_role_dark_color, &DirectLightSetting::role_dark_color,
     &DirectLightSetting::kDefaultRoleDarkColor},
    {&DirectLightSetting::use_role_shadow_color, &DirectLightSetting::role_shadow_color,
     &DirectLightSetting::kDefaultRoleShadowColor},
    {&DirectLightSetting::use_dynamic_ambient_color, &DirectLightSetting::dynamic_ambient_color,
     &DirectLightSetting::kDefaultDynamicAmbientColor},
};

}  // namespace

DirectLightPlayer::DirectLightPlayer(GameEnvironmentMgr* mgr) : EnvironmentBasePlayer(mgr) { UpdateLightSetting(); }

void DirectLightPlayer::SetGlobalEnvColor(const engine::Color& c) {
  global_env_color = c;
  UpdateLightSetting();
}

void DirectLightPlayer::UpdateEnvironment(engine::Camera*) {
  constexpr int kColors = int(std::size(kColorChannels));
  float rot_sum = 0;
  engine::Quaternion rot = engine::Quaternion::identity;
  float sum[kColors] = {};
  engine::Color acc[kColors] = {};
  for (const auto& set : envSettingList()) {
    // Written as !(weight > 0) so that a NaN weight is skipped along with zero and negative ones.
    if (!set->use_direct_light_setting || !(set->weight > 0)) continue;
    const float w = set->weight;
    const DirectLightSetting& d = set->direct_light_setting;
    if (d.use_light_euler && rot_sum < 1) {
      // Earlier settings in the list win: weights 0.7 and 0.6 contribute 0.7 and 0.3, and later
      // ones nothing.
      const float wc = std::min(1 - rot_sum, w);
      rot_sum += wc;
      rot = rot * engine::Quaternion::Lerp(engine::Quaternion::identity, engine::Quaternion::Euler(d.light_euler), wc);
    }
    for (int c = 0; c < kColors; ++c) {
      // Budgets are separate, so a setting that leaves one color off does not use up that color's
      // share.
      if (!(d.*kColorChannels[c].use) || sum[c] >= 1) continue;
      const float wc = std::min(1 - sum[c], w);
      sum[c] += wc;
      acc[c] += (d.*kColorChannels[c].value) * wc;
    }
  }
  for (int c = 0; c < kColors; ++c) {
    const engine::Color& def = *kColorChannels[c].default_value;
    // A color nobody set has sum 0 and gives the default; at sum 1 the accumulated color stands
    // alone.
    cur_setting.*kColorChannels[c].value = def + (acc[c] - def) * sum[c];
  }
  cur_setting.light_euler =
      engine::Quaternion::Lerp(engine::Quaternion::Euler(kDefaultLightEuler), rot, rot_sum).eulerAngles();
  UpdateLightSetting();
}

void DirectLightPlayer::UpdateLightSetting() {
  using engine::Shader;
  const DirectLightSetting& s = cur_setting;
  // The global tint reaches the main, role light and ambient colors through this product; role
  // dark and shadow are published untinted.
  const engine::Color light = s.light_color * global_env_color;
  const engine::Vector3 e = s.light_euler;
  Shader::SetGlobalColor("_GameLightColor", light);
  Shader::SetGlobalVector("_GameLightDir", LightDir(engine::Quaternion::Euler(e)));
  Shader::SetGlobalColor("_GameLightRoleLight", light * s.role_light_color);
  Shader::SetGlobalColor("_GameLightRoleDark", s.role_dark_color);
  // Keeps the light's x and z angles but puts a fixed y in place of its own, so this direction
  // does not turn with the light's y angle.
  Shader::SetGlobalVector("_GameLightRoleDarkDir",
                          LightDir(engine::Quaternion::Euler(e.x, float(kRoleDarkRotOffset), e.z)));
  Shader::SetGlobalColor("_GameLightRoleShadow", s.role_shadow_color);
  Shader::SetGlobalColor("_GameLightDynamicAmbient", light * s.dynamic_ambient_color);
}

}  // namespace GameEnvironment
