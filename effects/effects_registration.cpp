/*
 * Registers the component types of the effects with the engine, under their names, and describes
 * their designer fields through member pointers, many with a text for meaning and unit.
 * RegisterEffectsTypes is the entry point: it runs the two helpers above it, registers the
 * remaining components itself and finally installs the hook that ties the scripts' ghosts to
 * EffectDelayKill. Inherit links a field table to that of a base by name, so the clock fields are
 * written down once; the bases are registered before the types that name them.
 */
#include "effects/effect_anim_base.h"

#include "effects/draw_mesh.h"
#include "effects/effect_alert_area.h"
#include "effects/effect_billboard.h"
#include "effects/effect_delay_kill.h"
#include "effects/effect_delay_play.h"
#include "effects/effect_ground_decal.h"
#include "effects/effect_light_anim.h"
#include "effects/effect_line.h"
#include "effects/effect_material_anims.h"
#include "effects/effect_random_play.h"
#include "effects/effect_text_show.h"
#include "effects/effect_transform_anims.h"
#include "effects/effects_registration.h"
#include "effects/particle_space_repeater.h"
#include "effects/sector_renderer.h"
#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "host/game_object_manual_wrap.h"

namespace {

// The ground and area meshes: shapes built at run time for the object's mesh filter.
void RegisterGroundMeshes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  // Registered by name alone, without a field table here.
  ComponentRegistry::Register<DrawMesh>("DrawMesh");
  using A = EffectAlertArea;
  ComponentRegistry::Register<A>("EffectAlertArea");
  // angle_ and hole_ are fractions, not degrees or lengths: angle_ 0.25 covers 90 degrees, 45 to
  // either side of +z, and hole_ 0.5 leaves a band from half the radius outwards.
  ComponentFields::Register<A>("EffectAlertArea")
      .Field("shape_", &A::shape_)
      .Means("0: a circle (the only shape)")
      .Field("vertex_count_horizontal_", &A::vertex_count_horizontal_)
      .Means("segments for a full turn")
      .Field("vertex_count_vertical_", &A::vertex_count_vertical_)
      .Means("radial segments for a full band")
      .Field("angle_", &A::angle_)
      .Means("the part of a full turn covered (1: 360 degrees), centred on +z")
      .Field("hole_", &A::hole_)
      .Means("the inner radius, as a part of the outer radius 1")
      .Field("progress_", &A::progress_)
      .Means("the texture fill, 0 to 1")
      .Field("progress_inverse_", &A::progress_inverse_)
      .Means("the fill runs the other way")
      .Field("border_", &A::border_)
      .Means("texture margins as parts of the texture: x at the arc's start, y inner edge, z arc's end, w outer edge");
  using D = EffectGroundDecal;
  ComponentRegistry::Register<D>("EffectGroundDecal");
  // inner_circle_ratio concerns only the disc, model_shape 1; like hole_ above it is relative to a
  // radius of 1.
  ComponentFields::Register<D>("EffectGroundDecal")
      .Field("ground_offset", &D::ground_offset)
      .Means("the height above the ground hit", "world units")
      .Field("model_shape", &D::model_shape)
      .Means("0 a square, 1 a disc")
      .Field("inner_circle_ratio", &D::inner_circle_ratio)
      .Means("the disc's inner radius as a part of its radius 1");
  using S = SectorRenderer;
  ComponentRegistry::Register<S>("SectorRenderer");
  // The angles are in degrees, turned into radians by ReCalMesh, and run from +z towards +x: 0 to
  // 90 is the quarter between those axes. angle_step must be positive for an arc to be built, and
  // a smaller step gives a rounder edge with more vertices.
  ComponentFields::Register<S>("SectorRenderer")
      .Field("radius", &S::radius)
      .Field("radius_inner", &S::radius_inner)
      .Field("angle_start", &S::angle_start)
      .Field("angle_end", &S::angle_end)
      .Field("angle_step", &S::angle_step);
}

// The effect animation family: every member reads the clock fields of its bases.
void RegisterEffectAnimTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  using B = EffectAnimBase;
  ComponentRegistry::Register<B>("EffectAnimBase");
  // These clock settings reach the whole family through Inherit, but a type may read them in its
  // own way: EffectRandomPlay takes time_ / speed_ as how long a child stays shown, so time_ 3 at
  // speed_ 2 means 1.5 seconds.
  ComponentFields::Register<B>("EffectAnimBase")
      .Field("time_", &B::time_)
      .Means("the animation's duration", "seconds")
      .Field("start_time_", &B::start_time_)
      .Means("the clock value Play starts from", "seconds")
      .Field("is_loop_", &B::is_loop_)
      .Means("the clock returns to loop_start_ at the end")
      .Field("loop_start_", &B::loop_start_)
      .Means("the clock value a loop returns to", "seconds")
      .Field("auto_play_", &B::auto_play_)
      .Means("plays when the component is enabled")
      .Field("use_unscale_time", &B::use_unscale_time)
      .Means("the clock advances by the unscaled frame time")
      .Field("process_", &B::process_)
      .Means("maps the normalised time (0 to 1) to the progress handed to the animation")
      .Field("speed_", &B::speed_)
      .Means("the clock's rate");
  ComponentRegistry::Register<EffectMaterialAnimBase>("EffectMaterialAnimBase");
  // Types that inherit this entry get material_id_ and, one step further up, the clock fields;
  // they do not name EffectAnimBase themselves.
  ComponentFields::Register<EffectMaterialAnimBase>("EffectMaterialAnimBase")
      .Field("material_id_", &EffectMaterialAnimBase::material_id_)
      .Means("the one material index animated; -1: all of them")
      .Inherit("EffectAnimBase");
  ComponentRegistry::Register<EffectCanvasFadeAnim>("EffectCanvasFadeAnim");
  // canvas_group is not listed, since Awake looks it up on the object itself. Swapping the two
  // alphas turns a fade-in into a fade-out.
  ComponentFields::Register<EffectCanvasFadeAnim>("EffectCanvasFadeAnim")
      .Field("start_fade_", &EffectCanvasFadeAnim::start_fade_)
      .Means("the group alpha at progress 0")
      .Field("end_fade_", &EffectCanvasFadeAnim::end_fade_)
      .Means("the group alpha at progress 1")
      .Inherit("EffectAnimBase");
  using C = EffectColorAnim;
  ComponentRegistry::Register<C>("EffectColorAnim");
  ComponentFields::Register<C>("EffectColorAnim")
      .Field("param_name_", &C::param_name_)
      .Field("color_", &C::color_)
      .Field("use_hdr_", &C::use_hdr_)
      .Field("hdr_color_mult_", &C::hdr_color_mult_)
      .Field("hdr_alpha_mult_", &C::hdr_alpha_mult_)
      .Field("change_ui_color_", &C::change_ui_color_)
      .Inherit("EffectMaterialAnimBase");
  ComponentRegistry::Register<EffectMaterialAnim>("EffectMaterialAnim");
  // Progress is what comes out of process_, not the raw time, so a curve that ends at 0 brings the
  // parameter back to start_float_.
  ComponentFields::Register<EffectMaterialAnim>("EffectMaterialAnim")
      .Field("param_name_", &EffectMaterialAnim::param_name_)
      .Field("start_float_", &EffectMaterialAnim::start_float_)
      .Means("the float param_name_ at progress 0")
      .Field("end_float_", &EffectMaterialAnim::end_float_)
      .Means("the float param_name_ at progress 1")
      .Inherit("EffectMaterialAnimBase");
  ComponentRegistry::Register<EffectPositionAnim>("EffectPositionAnim");
  // The field names keep the members' spelling. last_pos is left out because it is running state:
  // the offset SetAnim has already added to the position.
  ComponentFields::Register<EffectPositionAnim>("EffectPositionAnim")
      .Field("start_posotion_", &EffectPositionAnim::start_posotion_)
      .Means("the offset the local position is moved by at progress 0")
      .Field("end_posotion_", &EffectPositionAnim::end_posotion_)
      .Means("the offset the local position is moved by at progress 1")
      .Inherit("EffectAnimBase");
  ComponentRegistry::Register<EffectRotationAnim>("EffectRotationAnim");
  // The angles are interpolated before they become a quaternion, so 0 to 360 is a full turn;
  // interpolating between the two rotations themselves would not move at all.
  ComponentFields::Register<EffectRotationAnim>("EffectRotationAnim")
      .Field("start_rotation_", &EffectRotationAnim::start_rotation_)
      .Means("the local Euler angles at progress 0", "degrees")
      .Field("end_rotation_", &EffectRotationAnim::end_rotation_)
      .Means("the local Euler angles at progress 1", "degrees")
      .Inherit("EffectAnimBase");
  ComponentRegistry::Register<EffectScaleAnim>("EffectScaleAnim");
  // Factors, not final sizes: an object whose scale is 2 when it wakes ends at 3 with an end
  // factor of 1.5. That captured scale, base_sacle, is run-time state and no field.
  ComponentFields::Register<EffectScaleAnim>("EffectScaleAnim")
      .Field("start_scale_", &EffectScaleAnim::start_scale_)
      .Means("times the object's own scale at progress 0")
      .Field("end_scale_", &EffectScaleAnim::end_scale_)
      .Means("times the object's own scale at progress 1")
      .Inherit("EffectAnimBase");
  using S = EffectSpriteAnim;
  ComponentRegistry::Register<S>("EffectSpriteAnim");
  // Both counts describe the grid of the sheet, so 4 across and 2 down make 8 cells.
  ComponentFields::Register<S>("EffectSpriteAnim")
      .Field("param_name_", &S::param_name_)
      .Field("x_count_", &S::x_count_)
      .Means("the sheet's cells across")
      .Field("y_count_", &S::y_count_)
      .Means("the sheet's cells down")
      .Field("support_ui_", &S::support_ui_)
      .Inherit("EffectMaterialAnimBase");
  using U = EffectUVAnim;
  ComponentRegistry::Register<U>("EffectUVAnim");
  ComponentFields::Register<U>("EffectUVAnim")
      .Field("param_name_", &U::param_name_)
      .Field("start_scale_", &U::start_scale_)
      .Field("start_offset_", &U::start_offset_)
      .Field("end_scale_", &U::end_scale_)
      .Field("end_offset_", &U::end_offset_)
      .Field("support_ui_", &U::support_ui_)
      .Inherit("EffectMaterialAnimBase");
  ComponentRegistry::Register<EffectLightAnim>("EffectLightAnim");
  // Inherits the clock base directly, so unlike the material animations it has no material_id_.
  ComponentFields::Register<EffectLightAnim>("EffectLightAnim")
      .Field("color_", &EffectLightAnim::color_)
      .Means("the light colour over the progress (event 501)")
      .Field("light_", &EffectLightAnim::light_)
      .Means("the brightness multiplier over the progress (event 501)")
      .Inherit("EffectAnimBase");
  ComponentRegistry::Register<EffectDelayKill>("EffectDelayKill");
  // The ghost hook in RegisterEffectsTypes sets fade_ and destroy_go_ from code, along with the
  // inherited time_; a change to what these members mean also changes how ghosts disappear.
  ComponentFields::Register<EffectDelayKill>("EffectDelayKill")
      .Field("fade_", &EffectDelayKill::fade_)
      .Field("param_name_", &EffectDelayKill::param_name_)
      .Field("change_ui_color_", &EffectDelayKill::change_ui_color_)
      .Field("destroy_go_", &EffectDelayKill::destroy_go_)
      .Inherit("EffectMaterialAnimBase");
  ComponentRegistry::Register<EffectRandomPlay>("EffectRandomPlay");
  // Intervals are counted on the clock scaled by speed_: with both limits at 1 and speed_ 2 a
  // child is activated every half second. Equal limits give a fixed rhythm. The counters and the
  // list of shown children are run-time state and are not listed.
  ComponentFields::Register<EffectRandomPlay>("EffectRandomPlay")
      .Field("min_time", &EffectRandomPlay::min_time)
      .Means("the shortest interval between two activations", "seconds")
      .Field("max_time", &EffectRandomPlay::max_time)
      .Means("the longest interval between two activations", "seconds")
      .Inherit("EffectAnimBase");
}

}  // namespace

// The animation family goes first, then the components that stand outside it, then the ground
// meshes. The hook comes last, when EffectDelayKill is already registered.
void RegisterEffectsTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  RegisterEffectAnimTypes();
  ComponentRegistry::Register<EffectDelayPlay>("EffectDelayPlay");
  // This delay is a field of its own and not part of the animation clock: the entry inherits
  // nothing, so speed_ and use_unscale_time do not exist here.
  ComponentFields::Register<EffectDelayPlay>("EffectDelayPlay")
      .Field("delay_time_", &EffectDelayPlay::delay_time_)
      .Means("the object shows again that long after its first frame (scaled time)", "seconds");
  ComponentRegistry::Register<EffectBillboard>("EffectBillboard");
  // offset_ is applied after the facing, so it turns the object relative to the direction it was
  // just given.
  ComponentFields::Register<EffectBillboard>("EffectBillboard")
      .Field("type_", &EffectBillboard::type_)
      .Means("0 turns with the camera's forward direction, 1 turns only about the vertical")
      .Field("offset_", &EffectBillboard::offset_)
      .Means("a rotation after the facing, Euler angles", "degrees");
  ComponentRegistry::Register<EffectLine>("EffectLine");
  // The inner points come on top of the two ends. With curve_count_ at 0 or less there is no point
  // between the ends for curve_x_ and curve_y_ to bend, and scale_ matters only while
  // scale_curve_by_dist_ is set.
  ComponentFields::Register<EffectLine>("EffectLine")
      .Field("line_from_", &EffectLine::line_from_)
      .Field("curve_count_", &EffectLine::curve_count_)
      .Means("inner points of the line; 0 or less: a straight two-point line")
      .Field("curve_x_", &EffectLine::curve_x_)
      .Means("the sideways bend along the line (t 0 to 1)")
      .Field("curve_y_", &EffectLine::curve_y_)
      .Means("the upward bend along the line (t 0 to 1)")
      .Field("scale_", &EffectLine::scale_)
      .Means("the bends' scale (x sideways, y up) with scale_curve_by_dist_")
      .Field("scale_curve_by_dist_", &EffectLine::scale_curve_by_dist_)
      .Means("the bends grow with the line's length");
  ComponentRegistry::Register<EffectTextShow>("EffectTextShow");
  // process is read in seconds, unlike process_ of the animations, which takes time normalised to
  // 0 to 1. A character is left at its full alpha once fade_time has passed, so a curve still
  // below 1 at that moment ends with a visible jump.
  ComponentFields::Register<EffectTextShow>("EffectTextShow")
      .Field("interval", &EffectTextShow::interval)
      .Means("time between the starts of two characters", "seconds")
      .Field("fade_time", &EffectTextShow::fade_time)
      .Means("how long a character fades in", "seconds")
      .Field("delay_time", &EffectTextShow::delay_time)
      .Means("time before the first character", "seconds")
      .Field("process", &EffectTextShow::process)
      .Means("a character's alpha factor over the seconds since its start");
  ComponentRegistry::Register<ParticleSpaceRepeater>("ParticleSpaceRepeater");
  // space_offset is the box's low corner relative to the emitter, not its centre: the defaults
  // span -5 to 5 in x and y and 0 to 10 in z. To centre an axis, set its offset to minus half its
  // size.
  ComponentFields::Register<ParticleSpaceRepeater>("ParticleSpaceRepeater")
      .Field("space_size", &ParticleSpaceRepeater::space_size)
      .Field("space_offset", &ParticleSpaceRepeater::space_offset);
  RegisterGroundMeshes();
  // The scripts' ghosts fade out and remove themselves with the effect's delayed removal.
  GameObjectManualWrap::SetDelayKillHook([](engine::GameObject& ghost, float lifetime) {
    // Added to the ghost when the hook is called, so a ghost needs no such component beforehand.
    // The lambda captures nothing and can outlive this function.
    auto* kill = ghost.AddComponent<EffectDelayKill>();
    // speed_ keeps the component's default here, so lifetime equals elapsed seconds only while
    // that rate is 1.
    kill->time_ = lifetime;
    kill->fade_ = true;
    kill->destroy_go_ = true;
    // Comes last so that the animation starts with the settings above instead of the defaults.
    kill->Play();
  });
}
