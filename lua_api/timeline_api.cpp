// What the scripts can call of timeline/: timelines (made empty or loaded as "TL.Timeline" assets), their
// players, and groups as opaque references.
//
//   local tl = TL.Timeline()            -- held by the engine until Object.Destroy(tl), as Material(...) is
//   local player = tl:Play()            -- a new "TimelinePlayer" object; events 801 from the next frame
//   tl:GenEvent(0, 0.5)                 -- the events of a window, now
//   player.is_playing_ = false          -- pause; player.time_ = 2 jumps (raising nothing for the gap)
#include "lua_api/timeline_api.h"

#include <cmath>
#include <string>

#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"
#include "timeline/timeline.h"
#include "timeline/timeline_player.h"

namespace lua = engine::lua;

namespace {

float Finite(float v, const char* what) {
  if (!std::isfinite(v)) throw lua::ScriptError(std::string(what) + ": " + std::to_string(v) + " is not a finite number");
  return v;
}

}  // namespace

void RegisterTimelineApi(lua_State* L) {
  using TL::Timeline;
  using TL::TimelinePlayer;
  lua::Class<TL::BaseGroup, engine::Object>(L, "TL.BaseGroup");
  lua::Class<Timeline, engine::Object>(L, "TL.Timeline")
      .Constructor([] {
        auto t = std::make_shared<Timeline>();
        lua_api::HoldScriptAsset(t);
        return t;
      })
      .Method("GetGroup", [](const Timeline& t) { return t.GetGroup(); })
      .Method("Play", [](Timeline& t) { return t.Play(); })
      .Method("GenEvent", [](Timeline& t, float from, float to) {
        t.GenEvent(Finite(from, "Timeline.GenEvent from"), Finite(to, "Timeline.GenEvent to"));
      })
      .Args("from, to", "raises the begin, update and end events of every node for the window from..to (seconds)")
      .Field("groups_", &Timeline::groups_)
      .Property("length_", [](const Timeline& t) { return t.length_; },
                [](Timeline& t, float v) { t.length_ = Finite(v, "Timeline.length_"); })
      .Field("title_", &Timeline::title_)
      .Field("map_id_", &Timeline::map_id_)
      .Field("end_pos_", &Timeline::end_pos_)
      .Field("end_rot_", &Timeline::end_rot_)
      .Field("end_spell_", &Timeline::end_spell_)
      .Field("in_time_", &Timeline::in_time_)
      .Field("out_time_", &Timeline::out_time_);
  lua::Class<TimelinePlayer, engine::Behaviour>(L, "TL.TimelinePlayer")
      .Method("Play", [](TimelinePlayer& p, Timeline* t) {
        if (!t) throw lua::ScriptError("TimelinePlayer.Play: no timeline");
        p.Play(t);
      })
      .Args("timeline", "plays timeline from 0 (posts \"PlayStart\")")
      .Method("Update", [](TimelinePlayer& p) { p.Update(); })
      .Property("timeline_", [](const TimelinePlayer& p) { return p.timeline_.Get(); },
                [](TimelinePlayer& p, Timeline* t) { p.timeline_ = t; })
      .Field("is_playing_", &TimelinePlayer::is_playing_)
      .Property("time_", [](const TimelinePlayer& p) { return p.time_; },
                [](TimelinePlayer& p, float v) { p.time_ = Finite(v, "TimelinePlayer.time_"); });
}
