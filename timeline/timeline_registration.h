// The timeline/ folder's registration entry: its component types.
// TimelinePlayer (TL::TimelinePlayer; duration_).
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterTimelineTypes();
