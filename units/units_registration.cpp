#include "units/units_registration.h"

#include "engine/core/component.h"
#include "units/game_dither_fade_control.h"
#include "world/lod_fade.h"

void RegisterUnitsTypes() {
  engine::ComponentRegistry::Register<GameDitherFadeControl>("GameDitherFadeControl");
  // The scene manager's level switches fade through the dither; a fade-out there only deactivates.
  world_lod_fade::SetHook({
      .fade_in = [](engine::GameObject* go, float t) { GameDitherFadeControl::SetGoFadeIn(go, t); },
      .fade_out = [](engine::GameObject* go, float t) { GameDitherFadeControl::SetGoFadeOut(go, t, true, false); },
  });
}
