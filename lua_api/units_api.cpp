// What the scripts can call of units/: the dither fade of an object's renderers.
#include "lua_api/units_api.h"

#include "engine/lua/lua_binding.h"
#include "units/game_dither_fade_control.h"

namespace lua = engine::lua;

void RegisterUnitsApi(lua_State* L) {
  using engine::GameObject;
  lua::Class<GameDitherFadeControl, engine::Behaviour>(L, "GameDitherFadeControl")
      .Constant("kDitherLevelCount", GameDitherFadeControl::kDitherLevelCount)
      .Static("SetGoFadeIn_s", [](GameObject* go, float time) { GameDitherFadeControl::SetGoFadeIn(go, time); })
      .Static("SetGoFadeOut_s",
              [](GameObject* go, float time, bool deactivate, bool destroy) {
                GameDitherFadeControl::SetGoFadeOut(go, time, deactivate, destroy);
              })
      .Static("IsGoFadeOut_s", [](GameObject* go) { return GameDitherFadeControl::IsGoFadeOut(go); })
      .Static("IsGoFadeIn_s", [](GameObject* go) { return GameDitherFadeControl::IsGoFadeIn(go); });
}
