/*
 * Advances a timeline frame by frame and packs its notifications into events. Each step hands the
 * timeline a time window, then moves the clock to the window's end.
 */
#include "timeline/timeline_player.h"

#include <vector>

#include "engine/core/time.h"
#include "host/game_event_mgr.h"
#include "timeline/timeline.h"

namespace TL {

void RaiseTimelineEvent(std::string_view name, std::initializer_list<GameEventValue> values) {
  std::vector<GameEventValue> params;
  params.reserve(values.size() + 1);
  params.emplace_back(std::string(name));
  params.insert(params.end(), values.begin(), values.end());
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_Timeline, {}, std::move(params));
}

void TimelinePlayer::Play(Timeline* timeline) {
  timeline_ = timeline;
  time_ = 0;
  is_playing_ = true;
  RaiseTimelineEvent("PlayStart");
}

void TimelinePlayer::Update() {
  if (!is_playing_) return;
  // The shared pointer keeps the timeline alive through the step, even if a handler drops it
  // meanwhile.
  std::shared_ptr<Timeline> timeline = timeline_.Lock();
  if (!timeline) return;
  const float dt = engine::Time::deltaTime();
  timeline->GenEvent(time_, time_ + dt);
  time_ += dt;
  if (time_ >= timeline->length_) {
    time_ = timeline->length_;
    // Cleared before the event goes out, so a Play called from a "PlayFinish" handler is not
    // undone.
    is_playing_ = false;
    RaiseTimelineEvent("PlayFinish");
  }
}

}  // namespace TL
