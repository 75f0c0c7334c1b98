// The host/ folder's registration entry: its component types, and the event binders of the engine's
// own widgets and video player (gui_event_binders.h).
// IntValue (value), AmbientSound (sound_id_, volume_, min_distance_, max_distance_), GameEventInput.
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterHostTypes();
