#pragma once
// TL::TimelinePlayer: steps one timeline (timeline.h) by the frame's scaled time step, and the helper
// every timeline notification is raised with.
//
//   TL::TimelinePlayer* p = timeline->Play();   // or player->Play(timeline) on a player of a template
//   // each frame: the nodes' events of [time_, time_ + dt), then time_ += dt
//
// Every timeline notification is event 801 (ET_Timeline) with no tag and its name first:
//   TL::RaiseTimelineEvent("UnitTurn", {guid, rotation, duration});
// The player raises "PlayStart" on Play and "PlayFinish" on the step whose time reaches the length
// (after that step's window; the time is then held at the length and playing stops). The scripts may
// pause by writing is_playing_ and move by writing time_ (a skipped span raises nothing). A player whose
// timeline was destroyed stays playing and does nothing, with no "PlayFinish". It never loads or releases
// its timeline. Main thread only.
#include <initializer_list>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "host/game_event.h"

namespace TL {

class Timeline;

// Posts 801 with no tag and [name, values...]: one array of exactly that length.
void RaiseTimelineEvent(std::string_view name, std::initializer_list<GameEventValue> values = {});

class TimelinePlayer : public engine::Behaviour {
 public:
  engine::Ref<Timeline> timeline_;
  bool is_playing_ = false;
  float time_ = 0;

  // From 0, playing, "PlayStart"; again while playing restarts.
  void Play(Timeline* timeline);
  // The per-frame step (the scripts may call it too: one more step by this frame's time step).
  void Update() override;
};

}  // namespace TL
