#pragma once
// What the scripts can reach of effects/: EffectLine's fields (line_from_, curve_count_, curve_x_,
// curve_y_, scale_, scale_curve_by_dist_) and its SetPosition. Installed as a binder by LuaBinders::Install.
#include <lua.hpp>

void RegisterEffectsApi(lua_State* L);
