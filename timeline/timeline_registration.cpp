/*
 * Makes the timeline asset type and two component types known to the engine. Each component is
 * registered under the same name twice, once as a type and once with its fields.
 */
#include "timeline/timeline_registration.h"

#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "timeline/cutscene_handle.h"
#include "timeline/timeline.h"
#include "timeline/timeline_asset_type.h"
#include "timeline/timeline_player.h"

void RegisterTimelineTypes() {
  TimelineAssetType::Register();
  using P = TL::TimelinePlayer;
  engine::ComponentRegistry::Register<P>("TL.TimelinePlayer");
  // The strings are separate from the C++ identifiers, so renaming a member leaves its field name
  // unchanged.
  engine::ComponentFields::Register<P>("TL.TimelinePlayer")
      .Field("timeline_", &P::timeline_)
      .Field("is_playing_", &P::is_playing_)
      .Field("time_", &P::time_);
  using H = GameCutscene::CutsceneHandle;
  engine::ComponentRegistry::Register<H>("GameCutscene.CutsceneHandle");
  engine::ComponentFields::Register<H>("GameCutscene.CutsceneHandle")
      .Field("fields", &H::fields)
      .Field("display_names", &H::display_names)
      .Field("values", &H::values);
}
