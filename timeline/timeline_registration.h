// The timeline/ folder's registration entry: its component types and asset type.
// TimelinePlayer (TL.TimelinePlayer: timeline_, is_playing_, time_), CutsceneHandle
// (GameCutscene.CutsceneHandle: fields, display_names, values), and the asset type "TL.Timeline"
// (timeline_asset_type.h).
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterTimelineTypes();
