#pragma once
// What the scripts can reach of effects/: EffectLine's fields (line_from_, curve_count_, curve_x_,
// curve_y_, scale_, scale_curve_by_dist_) and its SetPosition; the effect animations (EffectAnimBase's
// Play, Stop, Resume, SetSpeed, GetSpeed, SetTime, SetAnim, UpdateAnim and every member's fields); and the
// seven operations on an effect object that "GameObject" gains (effects/effect_object_wrap.h).
// Installed as a binder by LuaBinders::Install.
#include <lua.hpp>

void RegisterEffectsApi(lua_State* L);
