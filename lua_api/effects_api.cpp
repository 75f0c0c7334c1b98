#include "lua_api/effects_api.h"

#include "effects/effect_line.h"
#include "engine/lua/lua_binding.h"

namespace lua = engine::lua;

void RegisterEffectsApi(lua_State* L) {
  lua::Class<EffectLine, engine::Behaviour>(L, "EffectLine")
      .Method("SetPosition", &EffectLine::SetPosition)
      .Field("line_from_", &EffectLine::line_from_)
      .Field("curve_count_", &EffectLine::curve_count_)
      .Field("curve_x_", &EffectLine::curve_x_)
      .Field("curve_y_", &EffectLine::curve_y_)
      .Field("scale_", &EffectLine::scale_)
      .Field("scale_curve_by_dist_", &EffectLine::scale_curve_by_dist_);
}
