#pragma once
// TL::TimelinePlayer (least form) and the helper the timeline nodes raise their steps with.
//
// Every timeline notification is event 801 (ET_Timeline) with no tag and the step name first:
//   TL::RaiseTimelineEvent("UnitMove", {guid, position, rotation, duration, false});
// TimelinePlayer raises "PlayStart" on Play() and "PlayFinish" when `duration_` seconds of
// playback have passed (Update) or Stop() ends a running playback.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "host/game_event.h"

namespace TL {

// The unit a node acts on.
struct UnitGroup {
  int unit_guid_ = 0;
  int unit_id_ = 0;
};

void RaiseTimelineEvent(const std::string& step, std::vector<GameEventValue> values = {});

class TimelinePlayer : public engine::Behaviour {
 public:
  float duration_ = 0.0f;

  void Play();
  void Stop();
  bool playing() const { return playing_; }
  float time() const { return time_; }

  void Update() override;

 private:
  bool playing_ = false;
  float time_ = 0.0f;
};

}  // namespace TL
