/*
 * Checks how a player cuts a timeline into time windows and which calls each node gets from them.
 * Play makes a player and posts PlayStart; each frame then passes the window from the player's
 * time to that time plus the frame time on to the nodes, and reaching the length posts PlayFinish.
 * Results come back in two ways: recording nodes write their calls to the fixture's log, and start
 * and finish go through the shared event queue. Further tests cover lookups, destruction and
 * defaults.
 */
#include "timeline/timeline_player.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "tests/timeline/timeline_test_support.h"
#include "timeline/timeline.h"

namespace timeline_test {
namespace {

using Log = std::vector<std::string>;

class TimelineTest : public ::testing::Test {
 protected:
  void SetUp() override { GameEventMgr::GetInstance()->GetAllEvents(); }
  engine::FrameLoop loop;
  // Every node made by Node keeps a raw pointer to this one log, so it must outlive them; sharing
  // it also makes the order of calls between nodes visible.
  Log log;
  std::shared_ptr<TL::BaseNode> Node(const char* tag, float begin, float end) {
    return std::make_shared<RecordingNode>(tag, begin, end, &log);
  }
};

// The rows follow this rule: OnBegin if from <= begin < to, OnUpdate if begin <= to and end >=
// from, OnEnd if from <= end < to. The update's time is the smaller of `to` and the node's end.
// For a node from 1 to 2, window 0.5 to 1 gives only "U1", as 1 < 1 fails for the begin; window 2
// to 3 gives "U2" and the end.
TEST_F(TimelineTest, TheWindowRuleCallsBeginUpdateAndEndByItsHalfOpenAndClosedTests) {
  struct Case {
    const char* what;
    float begin, end, from, to;
    Log want;
  };
  const Case cases[] = {
      {"whole node inside", 1, 2, 0.5f, 3, {"n B", "n U2", "n E"}},
      {"begin = end inside", 1, 1, 0.5f, 3, {"n B", "n U1", "n E"}},
      {"window ends on the begin", 1, 2, 0.5f, 1, {"n U1"}},
      {"next window starts on the begin", 1, 2, 1, 1.5f, {"n B", "n U1.5"}},
      {"node across the window", 0, 5, 1, 2, {"n U2"}},
      {"window starts on the end", 1, 2, 2, 3, {"n U2", "n E"}},
      {"window of length 0 on a begin", 1, 2, 1, 1, {"n U1"}},
      {"before the node", 3, 4, 1, 2, {}},
  };
  for (const Case& c : cases) {
    log.clear();
    auto tl = OneTrack({Node("n", c.begin, c.end)});
    tl->GenEvent(c.from, c.to);
    EXPECT_EQ(log, c.want) << c.what;
  }
}

TEST_F(TimelineTest, EventsFollowGroupTrackAndNodeOrderAllThreeCallsOfANodeFirst) {
  auto tl = OneTrack({Node("a", 0, 0.1f), Node("b", 0.05f, 0.2f)});
  auto second = std::make_shared<TL::PlotGroup>();
  auto track = std::make_shared<TL::BaseTrack>();
  track->nodes_ = {Node("c", 0, 0.1f)};
  second->tracks_.push_back(track);
  tl->groups_.push_back(second);
  tl->GenEvent(0, 0.5f);
  // Node b begins at 0.05, before a ends at 0.1, but its calls wait until a has had all of its
  // own. Within one window the order is that of the lists, not of time.
  EXPECT_EQ(log, (Log{"a B", "a U0.1", "a E", "b B", "b U0.2", "b E", "c B", "c U0.1", "c E"}));
}

TEST_F(TimelineTest, ThePlayerStepsWindowsByTheFrameTimeAndFinishesAtTheLength) {
  // "early" begins before 0, so no window ever holds its begin and it gets an update and an end
  // without OnBegin.
  auto tl = OneTrack({Node("n", 0.25f, 1), Node("early", -1, 0.1f)}, 1.0f);
  TL::TimelinePlayer* p = tl->Play();
  EXPECT_EQ(p->gameObject()->name(), "TimelinePlayer");
  EXPECT_TRUE(p->is_playing_);
  EXPECT_EQ(Names(Take()), (std::vector<std::string>{"PlayStart"}));
  // Four steps fill the length; the two extra ones show that a finished player makes no more calls
  // and posts no second finish.
  loop.RunFrames(6, 0.25f);
  // Windows [0, .25) [.25, .5) [.5, .75) [.75, 1): the last lands on the length exactly, so no OnEnd.
  EXPECT_EQ(log, (Log{"n U0.25", "early U0.1", "early E", "n B", "n U0.5", "n U0.75", "n U1"}));
  EXPECT_EQ(Names(Take()), (std::vector<std::string>{"PlayFinish"}));
  EXPECT_FALSE(p->is_playing_);
  EXPECT_FLOAT_EQ(p->time_, 1);
}

TEST_F(TimelineTest, ANodeEndingOnTheLengthGetsItsEndWhenTheLastWindowReachesPast) {
  auto tl = OneTrack({Node("n", 0, 1)}, 1.0f);
  tl->Play();
  // The last window is not cut at the length, so the end at 1 lies inside [0.9, 1.2) and OnEnd
  // runs. With steps of 0.25 it would not: the frame time decides.
  loop.RunFrames(4, 0.3f);  // [0, .3) [.3, .6) [.6, .9) [.9, 1.2)
  EXPECT_EQ(log, (Log{"n B", "n U0.3", "n U0.6", "n U0.9", "n U1", "n E"}));
  Take();
}

TEST_F(TimelineTest, ALengthOfZeroFinishesOnTheFirstStepAfterItsWindow) {
  auto tl = OneTrack({Node("n", 0, 0)}, 0.0f);
  TL::TimelinePlayer* p = tl->Play();
  loop.Step(0.1f);
  EXPECT_EQ(log, (Log{"n B", "n U0", "n E"}));
  EXPECT_EQ(Names(Take()), (std::vector<std::string>{"PlayStart", "PlayFinish"}));
  EXPECT_EQ(p->time_, 0);
  // An empty timeline: only the start and the finish.
  std::make_shared<TL::Timeline>()->Play();
  auto empty = std::make_shared<TL::Timeline>();
  empty->length_ = 0.1f;
  empty->Play();
  loop.Step(0.1f);
  // The first timeline is 10 long and dies with its own statement, so only its start shows.
  // `empty` is 0.1 long and finishes in the one step.
  EXPECT_EQ(Names(Take()), (std::vector<std::string>{"PlayStart", "PlayStart", "PlayFinish"}));
}

TEST_F(TimelineTest, TwoPlaysMakeTwoIndependentPlayersAndPlayAgainRestarts) {
  auto tl = OneTrack({Node("n", 0.5f, 0.6f)});
  TL::TimelinePlayer* a = tl->Play();
  TL::TimelinePlayer* b = tl->Play();
  EXPECT_NE(a, b);
  EXPECT_NE(a->gameObject(), b->gameObject());
  EXPECT_EQ(Names(Take()), (std::vector<std::string>{"PlayStart", "PlayStart"}));
  loop.RunFrames(2, 0.25f);
  // Calling Play on the player itself reuses it: its time goes from 0.5 back to 0, while `a` runs
  // on to 0.75.
  b->Play(tl.get());
  EXPECT_EQ(b->time_, 0);
  EXPECT_EQ(Names(Take()), (std::vector<std::string>{"PlayStart"}));
  loop.Step(0.25f);
  EXPECT_FLOAT_EQ(a->time_, 0.75f);
  EXPECT_FLOAT_EQ(b->time_, 0.25f);
}

TEST_F(TimelineTest, AWrittenTimeSkipsItsSpanSilentlyAndAPausedPlayerWaits) {
  auto tl = OneTrack({Node("skipped", 1, 1.5f), Node("after", 3, 3.1f)});
  TL::TimelinePlayer* p = tl->Play();
  // The next window starts at the written time, so no window ever covers 1 to 1.5 and that node
  // gets no call.
  p->time_ = 2.9f;
  loop.Step(0.25f);  // [2.9, 3.15)
  EXPECT_EQ(log, (Log{"after B", "after U3.1", "after E"}));
  p->is_playing_ = false;
  float t = p->time_;
  loop.RunFrames(4, 0.25f);
  EXPECT_EQ(p->time_, t);
  p->is_playing_ = true;
  // Update run by hand works without a new frame and advances by the frame time of the last one,
  // 0.25.
  p->Update();  // a step the scripts ask for
  EXPECT_FLOAT_EQ(p->time_, t + 0.25f);
}

TEST_F(TimelineTest, APlayerWhoseTimelineDiedStaysPlayingAndPostsNoFinish) {
  auto tl = OneTrack({Node("n", 0, 1)}, 0.5f);
  TL::TimelinePlayer* p = tl->Play();
  Take();
  // Only marks the timeline as destroyed; `tl` still holds the memory. Four frames would take the
  // player well past the length of 0.5, yet its time stays at 0.
  engine::Object::DestroyImmediate(tl.get());
  loop.RunFrames(4, 0.25f);
  EXPECT_TRUE(p->is_playing_);
  EXPECT_EQ(p->time_, 0);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(TimelineTest, GetGroupPassesDestroyedGroupsAndDestroyingATimelineDestroysItsParts) {
  auto tl = std::make_shared<TL::Timeline>();
  auto g1 = std::make_shared<TL::CameraGroup>();
  auto g2 = std::make_shared<TL::UnitGroup>();
  auto track = std::make_shared<TL::UnitMoveTrack>();
  track->nodes_.push_back(Node("n", 0, 1));
  g2->tracks_.push_back(track);
  tl->groups_ = {g1, g2};
  EXPECT_EQ(tl->GetGroup(), g1.get());
  EXPECT_EQ(tl->GetGroup<TL::UnitGroup>(), g2.get());
  EXPECT_EQ(tl->GetGroup<TL::PlotGroup>(), nullptr);
  EXPECT_EQ(g2->GetTrack<TL::UnitMoveTrack>(), track.get());
  EXPECT_EQ(g2->GetTrack<TL::CameraPathTrack>(), nullptr);
  // g1 stays in the list, so the lookup has to pass over destroyed entries rather than return the
  // first one.
  engine::Object::DestroyImmediate(g1.get());
  EXPECT_EQ(tl->GetGroup(), g2.get());
  engine::Object::DestroyImmediate(tl.get());
  EXPECT_TRUE(g2->IsDestroyed());
  EXPECT_TRUE(track->IsDestroyed());
  EXPECT_TRUE(track->nodes_[0]->IsDestroyed());
}

TEST_F(TimelineTest, NodeLookupsByTimeBeforeAfterAndNear) {
  TL::BaseTrack track;
  EXPECT_EQ(track.FindNodeNearTime(1), nullptr);
  auto zero = Node("zero", -1, 0);
  auto a = Node("a", 1, 2);
  auto b = Node("b", 3, 4);
  auto b2 = Node("b2", 3, 4);
  track.nodes_ = {zero, a, b, b2};
  EXPECT_EQ(track.FindNodeByTime(1), a.get());  // both ends count
  EXPECT_EQ(track.FindNodeByTime(2), a.get());
  EXPECT_EQ(track.FindNodeByTime(3), b.get());  // first in list order
  EXPECT_EQ(track.FindNodeByTime(2.5f), nullptr);
  EXPECT_EQ(track.FindNodeBeforeTime(0.5f), nullptr);  // an end at exactly 0 never counts
  EXPECT_EQ(track.FindNodeBeforeTime(2.5f), a.get());
  // Both a and b end before 5, and b is found although a is listed first: the latest end wins. b2
  // ends at the same time as b, and the earlier entry is kept.
  EXPECT_EQ(track.FindNodeBeforeTime(5), b.get());
  EXPECT_EQ(track.FindNodeAfterTime(1), b.get());  // a begin at exactly t does not count
  EXPECT_EQ(track.FindNodeAfterTime(0.5f), a.get());
  EXPECT_EQ(track.FindNodeAfterTime(3), nullptr);
  EXPECT_EQ(track.FindNodeNearTime(1.5f), a.get());
  EXPECT_EQ(track.FindNodeNearTime(2.5f), a.get());  // before wins over after
  EXPECT_EQ(track.FindNodeNearTime(0.5f), a.get());  // nothing before: after
  engine::Object::DestroyImmediate(a.get());
  // With a destroyed, only "zero" ends before 2.5, and its end at 0 does not count, so the search
  // goes on to the nodes after.
  EXPECT_EQ(track.FindNodeNearTime(2.5f), b.get());
  track.nodes_ = {b, zero};
  track.SortNodes();
  EXPECT_EQ(track.nodes_[0], zero);
}

TEST_F(TimelineTest, UnitGroupsDrawGuidsInRangeThatDifferWhenMadeTogether) {
  std::set<int32_t> guids;
  for (int i = 0; i < 20; ++i) {
    TL::UnitGroup g;
    EXPECT_LE(g.unit_guid_, 0);
    EXPECT_GT(g.unit_guid_, -99999);
    guids.insert(g.unit_guid_);
  }
  // Twenty groups form 190 pairs over about 99999 values, so a chance repeat is rare but possible;
  // one is allowed to keep the test from failing at random.
  EXPECT_GE(guids.size(), 19u);
}

TEST_F(TimelineTest, ANewTimelineHasTheDefaults) {
  TL::Timeline tl;
  EXPECT_TRUE(tl.groups_.empty());
  EXPECT_EQ(tl.length_, 10);
  EXPECT_EQ(tl.title_, "中文动画名");
  EXPECT_EQ(tl.map_id_, 1);
  EXPECT_EQ(tl.end_pos_, engine::Vector3::zero);
  EXPECT_FALSE(tl.end_spell_.has_value());
  EXPECT_FLOAT_EQ(tl.in_time_, 0.2f);
  EXPECT_FLOAT_EQ(tl.out_time_, 0.2f);
  TL::TimelinePlayer p;
  EXPECT_FALSE(p.is_playing_);
  EXPECT_EQ(p.time_, 0);
  EXPECT_EQ(p.timeline_.Get(), nullptr);
}

}  // namespace
}  // namespace timeline_test
