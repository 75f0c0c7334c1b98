/*
 * Binds effect animations, line and area mesh components, and operations on whole effect objects
 * to Lua classes. RegisterEffectsApi is the entry point: it registers the line, runs the two
 * helpers for animations and effect objects, then adds the mesh classes. Within the animations,
 * EffectAnimBase comes first, then EffectMaterialAnimBase, then the concrete classes that name one
 * of them as their base. Most members are bound directly, so a script's write lands in the C++
 * object as it is. Playback speeds are the exception: they pass through FiniteSpeed, which raises
 * a script error before the value reaches an effect.
 */
#include "lua_api/effects_api.h"

#include <cmath>
#include <string>

#include "effects/draw_mesh.h"
#include "effects/effect_alert_area.h"
#include "effects/effect_anim_base.h"
#include "effects/effect_delay_kill.h"
#include "effects/effect_light_anim.h"
#include "effects/effect_line.h"
#include "effects/effect_material_anims.h"
#include "effects/effect_object_wrap.h"
#include "effects/effect_random_play.h"
#include "effects/effect_transform_anims.h"
#include "effects/sector_renderer.h"
#include "engine/core/game_object.h"
#include "engine/lua/lua_binding.h"

namespace lua = engine::lua;

namespace {

// A speed a script writes that is not a finite number would make every clock it reaches step by it.
float FiniteSpeed(float speed, const char* where) {
  // Rejects NaN and both infinities, such as Lua's 0/0 and 1/0. Zero and negative speeds are
  // finite and pass. The where text names the entry the script used, so the error can read
  // "EffectAnimBase.speed_: the speed is not a finite number".
  if (!std::isfinite(speed)) throw lua::ScriptError(std::string(where) + ": the speed is not a finite number");
  // Handing the value back lets callers wrap the argument in place, so the check always runs
  // before the setter it feeds.
  return speed;
}

// Registers the animation family from the base outwards. A member bound with Field is written
// directly, with no setter or range check in between, so anything that has to react to a write
// needs a Property instead, as speed_ does.
void RegisterEffectAnims(lua_State* L) {
  using B = EffectAnimBase;
  // speed_ reads the member but writes through SetSpeed, so assigning it and calling SetSpeed do
  // the same thing under the same check. Bound as a plain Field, it would let NaN past FiniteSpeed
  // and skip whatever SetSpeed does with the value.
  lua::Class<B, engine::Behaviour>(L, "EffectAnimBase")
      .Method("Play", &B::Play)
      .Method("Stop", &B::Stop)
      .Method("Resume", &B::Resume)
      .Method("SetSpeed", [](B& b, float speed) { b.SetSpeed(FiniteSpeed(speed, "EffectAnimBase.SetSpeed")); })
      .Args("value")
      .Method("GetSpeed", &B::GetSpeed)
      .Method("SetTime", &B::SetTime)
      .Args("time", "sets the clock (seconds) and applies the animation at that time")
      .Method("SetAnim", &B::SetAnim)
      .Args("time, process", "applies the animation at progress process (0 to 1)")
      .Method("UpdateAnim", &B::UpdateAnim)
      .Args("process")
      .Field("time_", &B::time_)
      .Field("start_time_", &B::start_time_)
      .Field("is_loop_", &B::is_loop_)
      .Field("loop_start_", &B::loop_start_)
      .Field("auto_play_", &B::auto_play_)
      .Field("use_unscale_time", &B::use_unscale_time)
      .Field("process_", &B::process_)
      .Field("is_play_", &B::is_play_)
      .Field("cur_time_", &B::cur_time_)
      .Property("speed_", [](const B& b) { return b.speed_; },
                [](B& b, float speed) { b.SetSpeed(FiniteSpeed(speed, "EffectAnimBase.speed_")); });
  using M = EffectMaterialAnimBase;
  // renderer_ is a getter over renderer() with no setter, so scripts can look at the renderer but
  // not replace it. material_id_ is an ordinary writable field. Classes that name M as their base
  // share both.
  lua::Class<M, B>(L, "EffectMaterialAnimBase")
      .Field("material_id_", &M::material_id_)
      .Property("renderer_", [](const M& m) { return m.renderer(); });
  // Its base is B rather than M, so it gets the play controls and clock fields without
  // material_id_ or renderer_.
  lua::Class<EffectCanvasFadeAnim, B>(L, "EffectCanvasFadeAnim")
      .Field("start_fade_", &EffectCanvasFadeAnim::start_fade_)
      .Field("end_fade_", &EffectCanvasFadeAnim::end_fade_)
      .Field("canvas_group", &EffectCanvasFadeAnim::canvas_group);
  using C = EffectColorAnim;
  // param_name_ and param_id_ are separate members. Writing the name from a script stores the name
  // and does not itself recompute the id.
  lua::Class<C, M>(L, "EffectColorAnim")
      .Field("param_name_", &C::param_name_)
      .Field("color_", &C::color_)
      .Field("use_hdr_", &C::use_hdr_)
      .Field("hdr_color_mult_", &C::hdr_color_mult_)
      .Field("hdr_alpha_mult_", &C::hdr_alpha_mult_)
      .Field("change_ui_color_", &C::change_ui_color_)
      .Field("graphic_", &C::graphic_)
      .Field("use_props_", &C::use_props_)
      .Field("param_id_", &C::param_id_);
  lua::Class<EffectMaterialAnim, M>(L, "EffectMaterialAnim")
      .Field("param_name_", &EffectMaterialAnim::param_name_)
      .Field("start_float_", &EffectMaterialAnim::start_float_)
      .Field("end_float_", &EffectMaterialAnim::end_float_);
  // Script names repeat the member names letter for letter, start_posotion_ and end_posotion_
  // included. Scripts look fields up by these strings, so changing one here breaks every script
  // that uses it, and the C++ compiler gives no warning.
  lua::Class<EffectPositionAnim, B>(L, "EffectPositionAnim")
      .Field("start_posotion_", &EffectPositionAnim::start_posotion_)
      .Field("end_posotion_", &EffectPositionAnim::end_posotion_)
      .Field("last_pos", &EffectPositionAnim::last_pos);
  lua::Class<EffectRotationAnim, B>(L, "EffectRotationAnim")
      .Field("start_rotation_", &EffectRotationAnim::start_rotation_)
      .Field("end_rotation_", &EffectRotationAnim::end_rotation_);
  // base_sacle, like the names above, is the exact key scripts must use.
  lua::Class<EffectScaleAnim, B>(L, "EffectScaleAnim")
      .Field("start_scale_", &EffectScaleAnim::start_scale_)
      .Field("end_scale_", &EffectScaleAnim::end_scale_)
      .Field("base_sacle", &EffectScaleAnim::base_sacle);
  using S = EffectSpriteAnim;
  lua::Class<S, M>(L, "EffectSpriteAnim")
      .Field("param_name_", &S::param_name_)
      .Field("x_count_", &S::x_count_)
      .Field("y_count_", &S::y_count_)
      .Field("support_ui_", &S::support_ui_)
      .Field("image_", &S::image_);
  using U = EffectUVAnim;
  // As in EffectColorAnim, the parameter's name and id are written independently of each other.
  lua::Class<U, M>(L, "EffectUVAnim")
      .Field("param_name_", &U::param_name_)
      .Field("start_scale_", &U::start_scale_)
      .Field("start_offset_", &U::start_offset_)
      .Field("end_scale_", &U::end_scale_)
      .Field("end_offset_", &U::end_offset_)
      .Field("support_ui_", &U::support_ui_)
      .Field("image_", &U::image_)
      .Field("ui_mesh_renderer_", &U::ui_mesh_renderer_)
      .Field("use_props_", &U::use_props_)
      .Field("param_id_", &U::param_id_);
  lua::Class<EffectLightAnim, B>(L, "EffectLightAnim")
      .Field("color_", &EffectLightAnim::color_)
      .Field("light_", &EffectLightAnim::light_);
  using K = EffectDelayKill;
  // The running state, such as is_killing_ and org_color_, is writable along with the settings, so
  // a script can change it in the middle of a kill. The calls that begin and clear a delayed kill
  // for a whole object are on GameObject, in RegisterEffectObject.
  lua::Class<K, M>(L, "EffectDelayKill")
      .Method("Reset", &K::Reset)
      .Field("fade_", &K::fade_)
      .Field("param_name_", &K::param_name_)
      .Field("change_ui_color_", &K::change_ui_color_)
      .Field("graphic_", &K::graphic_)
      .Field("use_props_", &K::use_props_)
      .Field("is_org_enable_", &K::is_org_enable_)
      .Field("org_color_", &K::org_color_)
      .Field("is_killing_", &K::is_killing_)
      .Field("destroy_go_", &K::destroy_go_);
  using R = EffectRandomPlay;
  lua::Class<R, B>(L, "EffectRandomPlay")
      .Field("min_time", &R::min_time)
      .Field("max_time", &R::max_time)
      .Field("cur_time", &R::cur_time)
      .Field("total_time", &R::total_time);
}

// The operations on a whole effect object, added to the scripts' "GameObject".
void RegisterEffectObject(lua_State* L) {
  using engine::GameObject;
  using W = EffectObjectWrap;
  // The operations are functions that take the object as their first argument, so each is wrapped
  // in a lambda to act as a method: go:ResetEffect() becomes W::ResetEffect(go).
  // CheckParticleAlive and BeginDelayKill return their result to the script; the other five return
  // nothing.
  lua::Class<GameObject, engine::Object>(L, "GameObject")
      .Method("SetUseUnscaledTime", [](GameObject& go, bool use) { W::SetUseUnscaledTime(go, use); })
      .Args("use_unscaled_time", "every effect, particle system and animator below plays by unscaled time, or by game time")
      .Method("SetEffectPlaySpeed", [](GameObject& go, float speed) {
        // The argument is checked before the call starts, so a bad speed leaves every effect below
        // the object unchanged rather than some of them altered.
        W::SetEffectPlaySpeed(go, FiniteSpeed(speed, "GameObject.SetEffectPlaySpeed"));
      })
      .Args("speed", "the playback speed of every effect, particle system and animator below")
      .Method("ResetEffect", [](GameObject& go) { W::ResetEffect(go); })
      .Method("FastForwardEffect", [](GameObject& go, float time) { W::FastForwardEffect(go, time); })
      .Args("time", "moves every playing effect below time seconds on")
      .Method("CheckParticleAlive", [](GameObject& go) { return W::CheckParticleAlive(go); })
      .Method("BeginDelayKill", [](GameObject& go) { return W::BeginDelayKill(go); })
      .Method("ClearDelayKill", [](GameObject& go) { W::ClearDelayKill(go); });
}

}  // namespace

void RegisterEffectsApi(lua_State* L) {
  // Writing one of these fields stores a value and calls nothing. SetPosition is the one method
  // bound on the line.
  lua::Class<EffectLine, engine::Behaviour>(L, "EffectLine")
      .Method("SetPosition", &EffectLine::SetPosition)
      .Args("begin, end", "stretches the line from begin to end (world points)")
      .Field("line_from_", &EffectLine::line_from_)
      .Field("curve_count_", &EffectLine::curve_count_)
      .Field("curve_x_", &EffectLine::curve_x_)
      .Field("curve_y_", &EffectLine::curve_y_)
      .Field("scale_", &EffectLine::scale_)
      .Field("scale_curve_by_dist_", &EffectLine::scale_curve_by_dist_);
  RegisterEffectAnims(L);
  RegisterEffectObject(L);
  // Ground and area meshes.
  lua::Class<DrawMesh, engine::Behaviour>(L, "DrawMesh")
      .Method("DrawRect", &DrawMesh::DrawRect)
      .Args("pos, width, height", "a rectangle from pos running height forward (+z), width across")
      .Method("DrawLine", &DrawMesh::DrawLine)
      .Args("pos, length", "a rectangle 0.1 wide and length long")
      .Method("DrawSector", &DrawMesh::DrawSector)
      .Args("pos, long_radius, short_radius, angle", "a ring sector about +z, angle in degrees");
  // Both values go through one call, so changing them together costs a single mesh rebuild. No
  // fields are bound, so a script cannot read the angle or hole back and has to keep its own copy
  // if it needs them.
  lua::Class<EffectAlertArea, engine::Behaviour>(L, "EffectAlertArea")
      .Method("SetParam", &EffectAlertArea::SetParam)
      .Args("angle, hole", "stores both and rebuilds the mesh at once")
      .Method("SetProgress", &EffectAlertArea::SetProgress)
      .Args("progress, progress_inverse", "the texture fill (0 to 1), reversed with progress_inverse");
  // The shape is set by plain fields and ReCalMesh is a separate call. A script changing several
  // values can write them all and then call it once.
  lua::Class<SectorRenderer, engine::Behaviour>(L, "SectorRenderer")
      .Method("ReCalMesh", &SectorRenderer::ReCalMesh)
      .Field("radius", &SectorRenderer::radius)
      .Field("radius_inner", &SectorRenderer::radius_inner)
      .Field("angle_start", &SectorRenderer::angle_start)
      .Field("angle_end", &SectorRenderer::angle_end)
      .Field("angle_step", &SectorRenderer::angle_step);
}
