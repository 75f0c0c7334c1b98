/*
 * Makes the interface animation components known to the engine by name and binds their designer
 * fields to C++ members. Each concrete type is entered twice under one name: in ComponentRegistry
 * as a component, and in ComponentFields with its fields. The four curve animations also take the
 * shared timing fields through Inherit. State that the components compute or look up while running
 * is left out, so a new member needs a line here only when it is a designer value.
 */
#include "tween/ui_anim_registration.h"

#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "tween/ui_anim_base.h"
#include "tween/ui_button_anim.h"
#include "tween/ui_control_anim.h"
#include "tween/ui_effect_scale.h"
#include "tween/ui_show_hide_anim.h"
#include "tween/ui_transition.h"

void RegisterUIAnimTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  // Has fields but no ComponentRegistry entry, as it serves only as the parent named by Inherit.
  // It is registered ahead of the types that name it.
  ComponentFields::Register<UIAnimBase>("UIAnimBase")
      .Field("time_", &UIAnimBase::time_)
      .Field("repeat_count", &UIAnimBase::repeat_count);
  ComponentRegistry::Register<UIAnimAlpha>("UIAnimAlpha");
  ComponentFields::Register<UIAnimAlpha>("UIAnimAlpha").Field("curve_", &UIAnimAlpha::curve_).Inherit("UIAnimBase");
  ComponentRegistry::Register<UIAnimPosition>("UIAnimPosition");
  // arc_dir_ and anim_dir_ are not listed because Prepare derives them from the two positions on
  // each enable.
  ComponentFields::Register<UIAnimPosition>("UIAnimPosition")
      .Field("start_pos_", &UIAnimPosition::start_pos_)
      .Field("end_pos_", &UIAnimPosition::end_pos_)
      .Field("curve_", &UIAnimPosition::curve_)
      .Field("arc_height_", &UIAnimPosition::arc_height_)
      .Field("arc_pct_", &UIAnimPosition::arc_pct_)
      .Inherit("UIAnimBase");
  ComponentRegistry::Register<UIAnimScale>("UIAnimScale");
  ComponentFields::Register<UIAnimScale>("UIAnimScale")
      .Field("start_scale_", &UIAnimScale::start_scale_)
      .Field("end_scale_", &UIAnimScale::end_scale_)
      .Field("curve_", &UIAnimScale::curve_)
      .Inherit("UIAnimBase");
  ComponentRegistry::Register<UIAnimSize>("UIAnimSize");
  ComponentFields::Register<UIAnimSize>("UIAnimSize")
      .Field("start_size_", &UIAnimSize::start_size_)
      .Field("end_size_", &UIAnimSize::end_size_)
      .Field("curve_", &UIAnimSize::curve_)
      .Inherit("UIAnimBase");
  ComponentRegistry::Register<UIButtonAnim>("UIButtonAnim");
  // The two scales are left out: Awake overwrites them from the object's own scale.
  ComponentFields::Register<UIButtonAnim>("UIButtonAnim").Field("use_custom_", &UIButtonAnim::use_custom_);
  ComponentRegistry::Register<UITransition>("UITransition");
  // button_comp is absent because Awake looks it up on the object itself.
  ComponentFields::Register<UITransition>("UITransition")
      .Field("m_interactable", &UITransition::m_interactable)
      .Field("img_comp", &UITransition::img_comp)
      .Field("normal_sprite", &UITransition::normal_sprite)
      .Field("disabled_sprite", &UITransition::disabled_sprite)
      .Field("text_comp", &UITransition::text_comp)
      .Field("outline_comp", &UITransition::outline_comp)
      .Field("normal_color", &UITransition::normal_color)
      .Field("disabled_color", &UITransition::disabled_color)
      .Field("normal_outline_color", &UITransition::normal_outline_color)
      .Field("disabled_outline_color", &UITransition::disabled_outline_color);
  ComponentRegistry::Register<UIControlAnim>("UIControlAnim");
  ComponentFields::Register<UIControlAnim>("UIControlAnim")
      .Field("runing_time_", &UIControlAnim::runing_time_)
      .Field("anim_speed_", &UIControlAnim::anim_speed_);
  ComponentRegistry::Register<UIShowHideAnim>("UIShowHideAnim");
  // These serve as fallbacks: on enable, a clip with a matching name replaces the value.
  ComponentFields::Register<UIShowHideAnim>("UIShowHideAnim")
      .Field("show_duration", &UIShowHideAnim::show_duration)
      .Field("hide_duration", &UIShowHideAnim::hide_duration);
  ComponentRegistry::Register<UIEffectScale>("UIEffectScale");
  ComponentFields::Register<UIEffectScale>("UIEffectScale")
      .Field("default_width_", &UIEffectScale::default_width_)
      .Field("default_height_", &UIEffectScale::default_height_);
}
