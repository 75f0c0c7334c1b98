/*
 * Samples a gradient and a strength curve at each clock step and sends the product on as a game
 * event.
 */
#include "effects/effect_light_anim.h"

#include <string>

#include "host/game_event_mgr.h"

engine::Color EffectLightAnim::ColorAt(float progress) const {
  const engine::Color c = color_.Evaluate(progress);
  const float k = light_.Evaluate(progress);
  // Not clamped: red 0.8 at strength 2 gives 1.6.
  return engine::Color(c.r * k, c.g * k, c.b * k, c.a);
}

void EffectLightAnim::SetAnim(float, float process) {
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_EffectEvent, std::string("LightAnim"),
                                             {int32_t(GetInstanceID()), ColorAt(process)});
}

void EffectLightAnim::OnDisable() {
  // The monostate stands in the colour's place, which tells this event from a step.
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_EffectEvent, std::string("LightAnim"),
                                             {int32_t(GetInstanceID()), std::monostate{}});
}
