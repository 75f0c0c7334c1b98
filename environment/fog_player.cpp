/*
 * Blends the weighted fog settings over the scene's own fog and writes the result to the engine.
 * The constructor captures that fog before a blend can overwrite it. UpdateEnvironment then
 * rebuilds the mix from nothing on each call, so the captured defaults are its only lasting state.
 */
#include "environment/fog_player.h"

#include <algorithm>

#include "engine/render/render_settings.h"

namespace GameEnvironment {

using engine::RenderSettings;

FogPlayer::FogPlayer(GameEnvironmentMgr* mgr) : EnvironmentBasePlayer(mgr) {
  if (RenderSettings::fog()) {
    m_default_color = RenderSettings::fogColor();
    m_default_start_dist = RenderSettings::fogStartDistance();
    m_default_end_dist = RenderSettings::fogEndDistance();
    RenderSettings::SetFogMode(engine::FogMode::Linear);
  }
}

void FogPlayer::UpdateEnvironment(engine::Camera*) {
  float total = 0, start = 0, end = 0;
  engine::Color acc(0, 0, 0, 0);
  for (const auto& set : envSettingList()) {
    if (!set->use_fog_setting || !(set->weight > 0)) continue;
    // Weights 0.7 and 0.6 count as 0.7 and 0.3, and the loop then ends.
    const float w = std::min(set->weight, 1 - total);
    const FogSetting& f = set->fog_setting;
    if (f.is_enabled) {
      acc += f.color * w;
      start += w * f.start_distance;
      end += w * f.end_distance;
    }
    total += w;
    if (total >= 1) break;
  }
  const engine::Color color = m_default_color + (acc - m_default_color) * total;
  const bool on = color.a > 0.0001f;
  if (RenderSettings::fog() != on) RenderSettings::SetFog(on);
  // While the fog is off, the engine keeps its last colour and distances.
  if (!on) return;
  if (RenderSettings::fogColor() != color) RenderSettings::SetFogColor(color);
  const float s = m_default_start_dist + (start - m_default_start_dist) * total;
  const float e = m_default_end_dist + (end - m_default_end_dist) * total;
  if (RenderSettings::fogStartDistance() != s) RenderSettings::SetFogStartDistance(s);
  if (RenderSettings::fogEndDistance() != e) RenderSettings::SetFogEndDistance(e);
}

}  // namespace GameEnvironment
