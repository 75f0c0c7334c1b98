#include "effects/effects_registration.h"

#include "effects/effect_billboard.h"
#include "effects/effect_delay_kill.h"
#include "effects/effect_delay_play.h"
#include "effects/effect_line.h"
#include "effects/effect_light_anim.h"
#include "effects/effect_text_show.h"
#include "effects/particle_space_repeater.h"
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
  ComponentRegistry::Register<EffectDelayPlay>("EffectDelayPlay");
  ComponentFields::Register<EffectDelayPlay>("EffectDelayPlay").Field("delay_time_", &EffectDelayPlay::delay_time_);
  ComponentRegistry::Register<EffectBillboard>("EffectBillboard");
  ComponentFields::Register<EffectBillboard>("EffectBillboard")
      .Field("type_", &EffectBillboard::type_)
      .Field("offset_", &EffectBillboard::offset_);
  ComponentRegistry::Register<EffectLine>("EffectLine");
  ComponentFields::Register<EffectLine>("EffectLine")
      .Field("line_from_", &EffectLine::line_from_)
      .Field("curve_count_", &EffectLine::curve_count_)
      .Field("curve_x_", &EffectLine::curve_x_)
      .Field("curve_y_", &EffectLine::curve_y_)
      .Field("scale_", &EffectLine::scale_)
      .Field("scale_curve_by_dist_", &EffectLine::scale_curve_by_dist_);
  ComponentRegistry::Register<EffectTextShow>("EffectTextShow");
  ComponentFields::Register<EffectTextShow>("EffectTextShow")
      .Field("interval", &EffectTextShow::interval)
      .Field("fade_time", &EffectTextShow::fade_time)
      .Field("delay_time", &EffectTextShow::delay_time)
      .Field("process", &EffectTextShow::process);
  ComponentRegistry::Register<ParticleSpaceRepeater>("ParticleSpaceRepeater");
  ComponentFields::Register<ParticleSpaceRepeater>("ParticleSpaceRepeater")
      .Field("space_size", &ParticleSpaceRepeater::space_size)
      .Field("space_offset", &ParticleSpaceRepeater::space_offset);
  // The scripts' ghosts fade out and remove themselves with the effect's delayed removal.
  GameObjectManualWrap::SetDelayKillHook([](engine::GameObject& ghost, float lifetime) {
    auto* kill = ghost.AddComponent<EffectDelayKill>();
    kill->time_ = lifetime;
    kill->fade_ = true;
    kill->destroy_go_ = true;
    kill->Play();
  });
}
