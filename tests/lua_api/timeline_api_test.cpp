// Timelines from the scripts: made empty, their fields written and read, played through a player and its
// events drained from the queue, as a game does.
#include <gtest/gtest.h>

#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/lua/lua_binding.h"
#include "host/game_event_mgr.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "lua_api/timeline_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "timeline/timeline.h"
#include "timeline/timeline_nodes.h"

namespace {

using lua_test::Eval;

// Timelines need the host API as well as their own, because what they raise arrives in
// GameEventMgr's queue. That queue is shared by the process, while the frame loop and the Lua
// state are new for each test.
class TimelineApi : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    // Empties the queue of events from earlier tests; the replay in the play test, for one, ends
    // without draining it.
    GameEventMgr::GetInstance()->GetAllEvents();
    lua_api::RegisterEngine(state);
    RegisterHostApi(state);
    RegisterTimelineApi(state);
  }
  engine::FrameLoop loop;
  engine::lua::LuaState state;
};

TEST_F(TimelineApi, ANewTimelineHasItsDefaultsAndItsFieldsCanBeWritten) {
  // The part before the bar holds the defaults, read before anything is written: an unset end
  // spell is nil, there are no groups, and GetGroup then gives nil. The part after it reads back
  // the written values.
  EXPECT_EQ(Eval(state, R"(
    tl = TL.Timeline()
    local a = string.format("%g %s %g %s %s %g %g %d %s", tl.length_, tl.title_, tl.map_id_, tostring(tl.end_pos_),
                            tostring(tl.end_spell_), tl.in_time_, tl.out_time_, #tl.groups_, tostring(tl:GetGroup()))
    tl.length_ = 0.5
    tl.title_ = "Boss"
    tl.end_spell_ = "flash"
    tl.end_rot_ = Vector3(0, 90, 0)
    return a .. " | " .. string.format("%g %s %s %g", tl.length_, tl.title_, tl.end_spell_, tl.end_rot_.y))"),
            "10 中文动画名 1 (0, 0, 0) nil 0.2 0.2 0 nil | 0.5 Boss flash 90");
  // 0/0 is NaN in Lua; the write raises an error instead of storing it.
  EXPECT_NE(Eval(state, "tl.length_ = 0/0").find("not a finite number"), std::string::npos);
}

TEST_F(TimelineApi, PlayRaisesTheStartAndTheFinishAndTheFieldsFollowThePlayer) {
  EXPECT_EQ(Eval(state, R"(
    tl = TL.Timeline()
    tl.length_ = 0.5
    player = tl:Play()
    return string.format("%s %s %g %s", player.gameObject.name, tostring(player.is_playing_), player.time_,
                         tostring(player.timeline_ == tl)))"),
            "TimelinePlayer true 0 true");
  // Three frames of 0.25 s add up to 0.75 s, more than the length of 0.5. The player stops at the
  // end, so time_ reads 0.5, and the start and the finish are each raised once.
  loop.RunFrames(3, 0.25f);
  EXPECT_EQ(Eval(state, R"(
    local names = {}
    for _, e in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
      names[#names + 1] = e.event_type .. ":" .. e[1]
    end
    return table.concat(names, ",") .. string.format(" %s %g", tostring(player.is_playing_), player.time_))"),
            "801:PlayStart,801:PlayFinish false 0.5");
  // Played again from a script, stepped by hand, moved and paused.
  EXPECT_EQ(Eval(state, R"(
    player:Play(tl)
    player:Update()
    local t = player.time_
    player.time_ = 0.1
    player.is_playing_ = false
    player:Update()
    return string.format("%g %g", t, player.time_))"),
            "0.25 0.1");
  EXPECT_NE(Eval(state, "player:Play(nil)").find("no timeline"), std::string::npos);
}

// The groups are built in C++ and the script only passes them around: it compares them, and puts
// one into a new list, without reading their fields.
TEST_F(TimelineApi, GenEventAndGetGroupReachTheGroupsAsOpaqueReferences) {
  auto tl = std::make_shared<TL::Timeline>();
  auto dead = std::make_shared<TL::PlotGroup>();
  auto unit = std::make_shared<TL::UnitGroup>();
  unit->unit_guid_ = -3;
  auto track = std::make_shared<TL::UnitActionTrack>();
  auto ride = std::make_shared<TL::UnitRideNode>();
  ride->begin_time_ = 0.1f;
  ride->end_time_ = 0.2f;
  track->nodes_.push_back(ride);
  unit->tracks_.push_back(track);
  tl->groups_ = {dead, unit};
  // The destroyed group stays in groups_ as the first entry, since the shared pointer still holds
  // it. GetGroup has to pass over it and give the unit group, which Lua sees at index 2.
  engine::Object::DestroyImmediate(dead.get());
  engine::lua::PushValue(state, tl.get());
  lua_setglobal(state, "tl");
  // The range 0 to 1 covers both the node's begin at 0.1 and its end at 0.2, so one node raises
  // two events: the first with 5 values, the second with 2, each with the unit's guid -3 as its
  // second value. Assigning { g } then drops the destroyed group from the list.
  EXPECT_EQ(Eval(state, R"(
    local g = tl:GetGroup()
    local same = g == tl.groups_[2]
    tl:GenEvent(0, 1)
    local out = {}
    for _, e in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do out[#out + 1] = e[1] .. "/" .. #e .. "/" .. e[2] end
    tl.groups_ = { g }
    return tostring(same) .. " " .. table.concat(out, ",") .. " " .. #tl.groups_)"),
            "true UnitRide/5/-3,UnitRide/2/-3 1");
  EXPECT_EQ(tl->groups_.size(), 1u);
  // Compares pointers, so the list written from Lua must hold the very same group and not a copy
  // of it.
  EXPECT_EQ(tl->groups_[0], unit);
}

}  // namespace
