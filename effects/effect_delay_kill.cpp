#include "effects/effect_delay_kill.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/math/mathf.h"

void EffectDelayKill::Play() {
  playing_ = true;
  finished_ = false;
  elapsed_ = 0.0f;
}

float EffectDelayKill::progress() const {
  return time_ > 0.0f ? engine::Mathf::Clamp01(elapsed_ / time_) : 1.0f;
}

void EffectDelayKill::Update() {
  if (!playing_) return;
  elapsed_ += engine::Time::deltaTime();
  if (progress() < 1.0f && elapsed_ < time_) return;
  playing_ = false;
  finished_ = true;
  if (destroy_go_) engine::Object::Destroy(gameObject());
}
