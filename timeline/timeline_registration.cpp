#include "timeline/timeline_registration.h"

#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "timeline/timeline_player.h"

void RegisterTimelineTypes() {
  engine::ComponentRegistry::Register<TL::TimelinePlayer>("TimelinePlayer");
  engine::ComponentFields::Register<TL::TimelinePlayer>("TimelinePlayer")
      .Field("duration_", &TL::TimelinePlayer::duration_);
}
