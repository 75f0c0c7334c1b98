// The effects/ folder's registration entry: its component types.
// EffectDelayKill (time_, fade_, destroy_go_), EffectLightAnim (color_, light_, time_); and the delayed
// removal of the scripts' ghost copies (GameObjectManualWrap).
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterEffectsTypes();
