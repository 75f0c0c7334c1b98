// What the scripts can call of units/: the dither fade of an object's renderers, the unit controller.
#include "lua_api/units_api.h"

#include "engine/lua/lua_binding.h"
#include "units/game_dither_fade_control.h"
#include "units/game_unit_controller.h"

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
  lua::Class<GameUnitController, engine::Behaviour>(L, "GameUnitController")
      .Property("unit_guid", [](const GameUnitController& c) { return c.unit_guid; },
                [](GameUnitController& c, int64_t guid) { c.unit_guid = guid; });
}
