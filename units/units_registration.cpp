#include "units/units_registration.h"

#include "engine/animation/animation_bindings.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "units/game_dither_fade_control.h"
#include "units/game_unit_controller.h"
#include "units/playable_animator.h"
#include "world/lod_fade.h"

void RegisterUnitsTypes() {
  using PlayableAnimation::PlayableAnimator;
  PlayableAnimation::AssetPlayableAnimator::RegisterAssetType();
  engine::ComponentRegistry::Register<PlayableAnimator>("PlayableAnimator");
  engine::ComponentFields::Register<PlayableAnimator>("PlayableAnimator")
      .Field("asset_playable_animator", &PlayableAnimator::asset_playable_animator);
  engine::ComponentRegistry::Register<GameDitherFadeControl>("GameDitherFadeControl");
  engine::ComponentRegistry::Register<GameUnitController>("GameUnitController");
  engine::ComponentFields::Register<GameUnitController>("GameUnitController").Field("unit_guid", &GameUnitController::unit_guid);
  engine::AnimationEventHandlers::Register<GameUnitController>(
      "OnCustomAnimEvent", [](GameUnitController& c, const engine::AnimationEvent& e) { c.OnCustomAnimEvent(e); });
  // The scene manager's level switches fade through the dither; a fade-out there only deactivates.
  world_lod_fade::SetHook({
      .fade_in = [](engine::GameObject* go, float t) { GameDitherFadeControl::SetGoFadeIn(go, t); },
      .fade_out = [](engine::GameObject* go, float t) { GameDitherFadeControl::SetGoFadeOut(go, t, true, false); },
  });
}
