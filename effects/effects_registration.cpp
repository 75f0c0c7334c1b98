#include "effects/effects_registration.h"

#include "effects/effect_delay_kill.h"
#include "effects/effect_light_anim.h"
#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "host/game_object_manual_wrap.h"

void RegisterEffectsTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  ComponentRegistry::Register<EffectDelayKill>("EffectDelayKill");
  ComponentFields::Register<EffectDelayKill>("EffectDelayKill")
      .Field("time_", &EffectDelayKill::time_)
      .Field("fade_", &EffectDelayKill::fade_)
      .Field("destroy_go_", &EffectDelayKill::destroy_go_);
  ComponentRegistry::Register<EffectLightAnim>("EffectLightAnim");
  ComponentFields::Register<EffectLightAnim>("EffectLightAnim")
      .Field("color_", &EffectLightAnim::color_)
      .Field("light_", &EffectLightAnim::light_)
      .Field("time_", &EffectLightAnim::time_);
  // The scripts' ghosts fade out and remove themselves with the effect's delayed removal.
  GameObjectManualWrap::SetDelayKillHook([](engine::GameObject& ghost, float lifetime) {
    auto* kill = ghost.AddComponent<EffectDelayKill>();
    kill->time_ = lifetime;
    kill->fade_ = true;
    kill->destroy_go_ = true;
    kill->Play();
  });
}
