// The host/ folder's registration entry: its component types.
// IntValue (value), AmbientSound (sound_id_, volume_, min_distance_, max_distance_).
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterHostTypes();
