#include "effects/effect_light_anim.h"

#include "engine/core/time.h"
#include "engine/math/mathf.h"
#include "host/game_event_mgr.h"

void EffectLightAnim::Play() {
  playing_ = true;
  elapsed_ = 0.0f;
}

engine::Color EffectLightAnim::ColorAt(float progress) const {
  engine::Color c = color_.Evaluate(progress);
  const float k = light_.Evaluate(progress);
  return engine::Color(c.r * k, c.g * k, c.b * k, c.a);
}

void EffectLightAnim::Update() {
  if (!playing_) return;
  elapsed_ += engine::Time::deltaTime();
  const float progress = time_ > 0.0f ? engine::Mathf::Clamp01(elapsed_ / time_) : 1.0f;
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_EffectEvent, std::string("LightAnim"),
                                             {int32_t(GetInstanceID()), ColorAt(progress)});
  if (progress >= 1.0f) playing_ = false;
}

void EffectLightAnim::OnDisable() {
  playing_ = false;
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_EffectEvent, std::string("LightAnim"),
                                             {int32_t(GetInstanceID())});
}
