/*
 * Registers the folder's component types by name and binds designer value names to members for
 * those that have them. Most values are a plain name and member pointer; a trigger's setting
 * instead goes through a tree of struct readers, in which each nested struct has its own reader
 * that is handed to its parent's. The data is read into a copy first and then moved into the
 * setting object the trigger already shares.
 */
#include "environment/environment_registration.h"

#include <string>

#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "environment/environment_trigger.h"
#include "environment/game_environment_mgr.h"
#include "environment/skybox_player.h"
#include "environment/ui_blur_scene.h"
#include "world/struct_reader.h"

namespace {

using engine::FieldContext;
using engine::SerializedValue;
// Shorthand for the reader of one struct, so that each table below names just the struct it
// describes.
template <class S>
using StructFields = world_fields::StructReader<S>;
using namespace GameEnvironment;

// A trigger volume's setting as designer data: every field of the setting, object switches included.
const StructFields<EnvironmentSetting>& SettingFields() {
  using D = DirectLightSetting;
  using P = PostProcessSetting;
  using E = EnvironmentSetting;
  // The readers are function-local statics: built once, on the first call, and kept until the
  // program ends, so the reference returned at the end stays valid. A nested reader has to be
  // declared above the one that takes it. Here each light channel has its own flag in the data,
  // while the script reader derives the flag from the key's presence.
  static const auto direct = StructFields<D>()
                                 .Field("use_light_euler", &D::use_light_euler)
                                 .Field("light_euler", &D::light_euler)
                                 .Field("use_light_color", &D::use_light_color)
                                 .Field("light_color", &D::light_color)
                                 .Field("use_role_light_color", &D::use_role_light_color)
                                 .Field("role_light_color", &D::role_light_color)
                                 .Field("use_role_dark_color", &D::use_role_dark_color)
                                 .Field("role_dark_color", &D::role_dark_color)
                                 .Field("use_role_shadow_color", &D::use_role_shadow_color)
                                 .Field("role_shadow_color", &D::role_shadow_color)
                                 .Field("use_dynamic_ambient_color", &D::use_dynamic_ambient_color)
                                 .Field("dynamic_ambient_color", &D::dynamic_ambient_color);
  // `rt` is left out because it is a working texture of the bloom chain, not designer data.
  static const auto bloom = StructFields<BloomSetting>()
                                .Field("radius", &BloomSetting::radius)
                                .Field("threshold", &BloomSetting::threshold)
                                .Field("bright", &BloomSetting::bright);
  // The same four names are read from a script's "dof_setting" table by separate code, so a new
  // member needs a line in both places.
  static const auto dof = StructFields<DOFSetting>()
                              .Field("radius", &DOFSetting::radius)
                              .Field("dist", &DOFSetting::dist)
                              .Field("start_range", &DOFSetting::start_range)
                              .Field("blend_range", &DOFSetting::blend_range);
  static const auto direction = StructFields<DirectionBlurSetting>().Field("dir", &DirectionBlurSetting::dir);
  // Nothing here ties the texture to use_lut, which is a separate value of the parent struct. The
  // script reader sets that flag from the texture, so only designer data can have it true with a
  // null `tex`.
  static const auto lut = StructFields<LutSetting>()
                              .Field("tex", &LutSetting::tex)
                              .Field("offset_h", &LutSetting::offset_h)
                              .Field("color_s", &LutSetting::color_s)
                              .Field("color_v", &LutSetting::color_v);
  // Field binds a plain member, Struct a single nested struct and List a vector of them, the last
  // two taking the element's reader as their third argument.
  static const auto post = StructFields<P>()
                               .Field("use_bloom", &P::use_bloom)
                               .List("bloom_setting_list", &P::bloom_setting_list, bloom)
                               .Field("use_blur", &P::use_blur)
                               .Field("blur_radius", &P::blur_radius)
                               .Field("use_direction_blur", &P::use_direction_blur)
                               .Struct("direction_blur_setting", &P::direction_blur_setting, direction)
                               .Field("use_under_water", &P::use_under_water)
                               .Field("under_water_distortion", &P::under_water_distortion)
                               .Field("use_dof", &P::use_dof)
                               .Struct("dof_setting", &P::dof_setting, dof)
                               .Field("use_color", &P::use_color)
                               .Field("color_value", &P::color_value)
                               .Field("color_saturation", &P::color_saturation)
                               .Field("use_lut", &P::use_lut)
                               .Struct("lut_setting", &P::lut_setting, lut)
                               .Field("use_wave", &P::use_wave)
                               .Field("wave_time", &P::wave_time);
  static const auto skybox = StructFields<SkyboxSetting>().Field("skybox_name", &SkyboxSetting::skybox_name);
  static const auto go_active = StructFields<GOActiveSetting>()
                                    .Field("go_path", &GOActiveSetting::go_path)
                                    .Field("is_active", &GOActiveSetting::is_active)
                                    .Field("go", &GOActiveSetting::go)
                                    .Field("default_active", &GOActiveSetting::default_active);
  // These are listed without regard to is_enabled, whereas the script reader stops at disabled fog
  // and insists on a colour for enabled fog.
  static const auto fog = StructFields<FogSetting>()
                              .Field("is_enabled", &FogSetting::is_enabled)
                              .Field("color", &FogSetting::color)
                              .Field("start_distance", &FogSetting::start_distance)
                              .Field("end_distance", &FogSetting::end_distance);
  // `weight` is listed like the rest, but a trigger's OnEnable sets it to 0, so a value given here
  // does not survive enabling.
  static const auto setting = StructFields<E>()
                                  .Field("tag", &E::tag)
                                  .Field("priority", &E::priority)
                                  .Field("weight", &E::weight)
                                  .Field("use_direct_light_setting", &E::use_direct_light_setting)
                                  .Struct("direct_light_setting", &E::direct_light_setting, direct)
                                  .Field("use_post_process_setting", &E::use_post_process_setting)
                                  .Struct("post_process_setting", &E::post_process_setting, post)
                                  .Field("use_skybox_setting", &E::use_skybox_setting)
                                  .Struct("skybox_setting", &E::skybox_setting, skybox)
                                  .Field("use_go_active_setting", &E::use_go_active_setting)
                                  .List("go_active_setting", &E::go_active_setting, go_active)
                                  .Field("use_fog_setting", &E::use_fog_setting)
                                  .Struct("fog_setting", &E::fog_setting, fog);
  return setting;
}

}  // namespace

// A type's fields are registered under the same name string as the type itself, so a rename has to
// be made in both calls.
void RegisterEnvironmentTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  // No field list follows for the manager, so this function gives it no designer values.
  ComponentRegistry::Register<GameEnvironmentMgr>("GameEnvironment.GameEnvironmentMgr");
  ComponentRegistry::Register<EnvironmentTrigger>("GameEnvironment.EnvironmentTrigger");
  // `env_setting` needs a custom reader because the member is a shared pointer and the data
  // describes the struct behind it. A new `fade_dist` counts once OnEnable has squared it: 3
  // becomes 9.
  ComponentFields::Register<EnvironmentTrigger>("GameEnvironment.EnvironmentTrigger")
      .Field("fade_dist", &EnvironmentTrigger::fade_dist)
      .Custom("env_setting", [](EnvironmentTrigger& t, const SerializedValue& v, const FieldContext& ctx,
                                std::string* why) {
        // Read into a copy: a bad value leaves the volume's setting as it was.
        EnvironmentSetting set = t.env_setting ? *t.env_setting : EnvironmentSetting();
        if (!SettingFields().Read(v, ctx, &set, why)) return false;
        // In place: managers may already hold this setting object.
        if (!t.env_setting) t.env_setting = std::make_shared<EnvironmentSetting>();
        *t.env_setting = std::move(set);
        // Only the setting's content has changed by now. The volume's place in the trigger list is
        // chosen in AddTrigger, so a new priority affects that order from the next enabling on.
        return true;
      });
  ComponentRegistry::Register<EnvironmentSkybox>("GameEnvironment.EnvironmentSkybox");
  // The member pointers are checked at compile time, so renaming a member breaks the build here;
  // the name strings are not checked against anything.
  ComponentFields::Register<EnvironmentSkybox>("GameEnvironment.EnvironmentSkybox")
      .Field("skybox_name", &EnvironmentSkybox::skybox_name)
      .Field("is_follow_move", &EnvironmentSkybox::is_follow_move);
  // This name has no "GameEnvironment." prefix, unlike the three above, and both calls must use it
  // as it is.
  ComponentRegistry::Register<UIBlurScene>("UIBlurScene");
  ComponentFields::Register<UIBlurScene>("UIBlurScene").Field("color", &UIBlurScene::color);
}
