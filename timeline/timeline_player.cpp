#include "timeline/timeline_player.h"

#include "engine/core/time.h"
#include "host/game_event_mgr.h"

namespace TL {

void RaiseTimelineEvent(const std::string& step, std::vector<GameEventValue> values) {
  values.insert(values.begin(), step);
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_Timeline, {}, std::move(values));
}

void TimelinePlayer::Play() {
  playing_ = true;
  time_ = 0.0f;
  RaiseTimelineEvent("PlayStart");
}

void TimelinePlayer::Stop() {
  if (!playing_) return;
  playing_ = false;
  RaiseTimelineEvent("PlayFinish");
}

void TimelinePlayer::Update() {
  if (!playing_) return;
  time_ += engine::Time::deltaTime();
  if (time_ >= duration_) Stop();
}

}  // namespace TL
