#include "effects/effects_registration.h"

#include "effects/effect_delay_kill.h"
#include "effects/effect_light_anim.h"
#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"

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
}
