/*
 * Checks how a single tween moves through its position and loops, and which callbacks it fires on
 * the way. The first test runs a table of small scripts and compares the logged callback names;
 * later ones call DoGoto directly or read the animated float after passes. TweenWorld supplies the
 * tweens, the passes and the log, whose Take returns the names gathered since the last call and
 * empties it.
 */
#include "tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>

#include "tests/tween/tween_world.h"

namespace Tweening {
namespace {

using testing::TweenWorld;
using S = TweenSettingExtensions;

// One case: configure a 1 s float tween 0 -> 10, then run a script of passes (a number: one update pass of
// that step) and controls (pause, play, backwards, restart, kill). The expected text lists the callbacks of
// each script item, items separated by " | ".
struct OrderCase {
  const char* name;
  std::function<void(FloatTweener*)> setup;
  const char* script;
  // An item that fires nothing leaves its place empty, so a script with a silent last item ends in
  // a separator.
  const char* expected;
};

TEST(Tween, FiresCallbacksInOrderThroughLoopsDelaysModesAndControls) {
  const std::vector<OrderCase> cases = {
      {"one loop", nullptr, "0.5 0.5", "start play update | update step complete kill"},
      {"restart loops", [](FloatTweener* t) { S::SetLoops(t, 2); }, "0.6 0.6 0.6 0.6",
       "start play update | update step | update | update step complete kill"},
      {"yoyo loops", [](FloatTweener* t) { S::SetLoops(t, 2, LoopType::Yoyo); }, "0.6 0.6 0.6 0.6",
       "start play update | update step | update | update step complete kill"},
      {"infinite loops", [](FloatTweener* t) { S::SetLoops(t, -1); }, "0.6 0.6 0.6 0.6",
       "start play update | update step | update | update step"},
      {"three loops in one step fire one step", [](FloatTweener* t) { S::SetLoops(t, 3); }, "3.5",
       "start play update step complete kill"},
      {"zero duration with three loops",
       [](FloatTweener* t) {
         // SetLoops works out the full duration from duration_, so the zero has to be stored
         // first.
         t->duration_ = 0;
         S::SetLoops(t, 3);
       },
       "0.1", "start play update step complete kill"},
      {"delay", [](FloatTweener* t) { S::SetDelay(t, 0.5f); }, "0.3 0.3 0.5 0.5",
       " | start play update | update | update step complete kill"},
      {"relative", [](FloatTweener* t) { S::SetRelative(t); }, "0.5 0.5", "start play update | update step complete kill"},
      {"from", [](FloatTweener* t) { S::From(t); }, "0.5 0.5", "start play update | update step complete kill"},
      {"pause and play between passes", nullptr, "0.5 pause 0.5 play 0.5",
       "start play update | pause |  | play | update step complete kill"},
      // The pause inside onUpdate fires onPause itself, and DoGoto then sees the tween stopped.
      {"pause inside onUpdate",
       [](FloatTweener* t) { t->onUpdate.Add([t] { S::Pause(t); }); }, "0.5 0.5",
       "start play update pause pause | "},
      {"kill inside onStart stops at once", [](FloatTweener* t) { t->onStart.Add([t] { S::Kill(t); }); }, "0.5",
       "start kill"},
      {"kill inside onStepComplete waits for the next pass",
       [](FloatTweener* t) {
         // With two loops the first step does not finish the tween, so the kill seen in the next
         // pass comes from the callback and not from completion.
         S::SetLoops(t, 2);
         t->onStepComplete.Add([t] { S::Kill(t); });
       },
       "0.6 0.6 0.6", "start play update | update step | kill"},
      {"kill inside onComplete fires onKill once",
       [](FloatTweener* t) { t->onComplete.Add([t] { S::Kill(t); }); }, "1 1",
       "start play update step complete kill | "},
      {"kill between passes", nullptr, "0.5 kill 0.5", "start play update | kill | "},
      {"complete without auto-kill, then backwards to the start",
       [](FloatTweener* t) { S::SetAutoKill(t, false); }, "1 backwards 0.3 0.8 0.5",
       "start play update step complete pause | play | update step | update rewind step pause | "},
      {"restart while running", nullptr, "0.5 restart 0.5 0.5",
       "start play update | update rewind pause | update | update step complete kill"},
  };
  for (const OrderCase& c : cases) {
    TweenWorld w;
    float v = 0;
    auto t = w.Float(&v, 10, 1);
      // Attached before setup, so the log's entry is added ahead of the case's own callback. That
      // is why "start" is logged before the "kill" that onStart causes.
      w.log.Attach(t.get());
    if (c.setup) c.setup(t.get());
    std::istringstream script(c.script);
    std::string item, got;
    bool first = true;
    while (script >> item) {
      if (item == "pause") {
        S::Pause(t.get());
      } else if (item == "play") {
        S::Play(t.get());
      } else if (item == "backwards") {
        S::PlayBackwards(t.get());
      } else if (item == "restart") {
        S::Restart(t.get());
      } else if (item == "kill") {
        S::Kill(t.get());
      } else {
        TweenWorld::Pass(std::stof(item));
      }
      // Take empties the log, so each part holds just the callbacks of one script item.
      got += (first ? "" : " | ") + w.log.Take();
      first = false;
    }
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_FALSE(std::isnan(v)) << c.name;
  }
}

TEST(Tween, GotoStartOnAStartedTweenAppliesStartAndRewindsWithoutStartOrStep) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 10, 1);
  TweenWorld::Pass(0.5f);
  ASSERT_FLOAT_EQ(v, 5);
  w.log.Attach(t.get());
  // The arguments are the position, the completed loops and the mode. Going to 0 and 0 writes the
  // start value and fires onRewind.
  EXPECT_FALSE(t->DoGoto(0, 0, UpdateMode::Goto));
  EXPECT_EQ(w.log.Take(), "update rewind");
  EXPECT_EQ(v, 0);
}

TEST(Tween, IgnoreOnCompleteCompletesSilently) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 10, 1);
  w.log.Attach(t.get());
  t->DoGoto(1, 1, UpdateMode::IgnoreOnComplete);
  EXPECT_TRUE(t->is_complete_);
  EXPECT_EQ(w.log.Take(), "update");
  // The silent call did not use up onStart and onPlay, so they fire now. Step and complete stay
  // quiet because the loop count is already 1.
  t->DoGoto(1, 1, UpdateMode::Update);
  EXPECT_EQ(w.log.Take(), "start play update");
}

TEST(Tween, EndOfAFinishedLoopIsStoredAsTheFullDuration) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 10, 1);
  S::SetLoops(t.get(), 2);
  t->DoGoto(0, 1, UpdateMode::Goto);
  // Position 0 with one finished loop is the same instant as the end of that loop, and it is kept
  // as 1.0 with count 1.
  EXPECT_EQ(t->position_, 1.0f);
  EXPECT_EQ(t->complete_loops_, 1);
  EXPECT_FALSE(t->is_complete_);
}

TEST(Tween, YoyoRunsBackDuringTheSecondLoopAndEndsAtTheStart) {
  TweenWorld w;
  float v = 2;
  auto t = w.Float(&v, 10, 1);
  S::SetLoops(t.get(), 2, LoopType::Yoyo);
  std::vector<float> seen;
  for (int i = 0; i < 4; ++i) {
    TweenWorld::Pass(0.5f);
    seen.push_back(v);
  }
  // The start value 2 is read from v, so half a loop covers 4: up through 6 to 10, then back
  // through 6 to 2.
  EXPECT_EQ(seen, (std::vector<float>{6, 10, 6, 2}));
}

TEST(Tween, InfiniteLoopsNeverComplete) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 10, 1);
  S::SetLoops(t.get(), -1);
  for (int loops : {1, 5, 1000}) {
    t->DoGoto(0.5f, loops, UpdateMode::Update);
    EXPECT_FALSE(t->is_complete_);
  }
  EXPECT_TRUE(t->is_active_);
}

// A script may write any completed-loop count: counts a whole int32 range apart still make a step.
TEST(Tween, CountsAWholeRangeApartStillMakeOneStep) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 10, 1);
  S::SetLoops(t.get(), -1);
  TweenWorld::Pass(0.1f);
  w.log.Attach(t.get());
  // The distance between the two counts is 2^32 - 1, which does not fit in int32_t, so a plain
  // 32-bit subtraction could not tell that a loop was crossed.
  t->complete_loops_ = std::numeric_limits<int32_t>::min();
  t->DoGoto(0.5f, std::numeric_limits<int32_t>::max(), UpdateMode::Update);
  EXPECT_EQ(w.log.Take(), "update step");
  // Running backwards, a falling count is what makes a step.
  t->is_backward_ = true;
  t->DoGoto(0.5f, std::numeric_limits<int32_t>::min(), UpdateMode::Update);
  EXPECT_EQ(w.log.Take(), "update step");
}

TEST(Tween, ZeroDurationWritesTheEndValueForEveryEase) {
  for (int e = 0; e <= 30; ++e) {
    TweenWorld w;
    float v = 3;
    auto t = w.Float(&v, 7, 0);
    S::SetEase(t.get(), static_cast<Ease>(e));
    TweenWorld::Pass(0.016f);
    // Dividing position by duration would be 0 / 0 here, so the exact end value must be written
    // whatever the ease.
    EXPECT_EQ(v, 7.0f) << "ease " << e;
    EXPECT_FALSE(t->is_active_);
  }
}

TEST(Tween, RelativeEndIsAnOffsetAndFromRunsBackToTheCurrentValue) {
  TweenWorld w;
  float a = 5, b = 5, c = 5;
  auto rel = w.Float(&a, 10, 1);
  S::SetRelative(rel.get());
  auto from = w.Float(&b, 10, 1);
  S::From(from.get());
  EXPECT_EQ(b, 10);  // jumps to the from value at once
  auto from_rel = w.Float(&c, 10, 1);
  S::From(from_rel.get(), true);
  EXPECT_EQ(c, 15);
  // Halfway, a is between 5 and 5 + 10, so 10. b runs from 10 back to 5 and is at 7.5. c runs from
  // 15 back to 5 and is at 10.
  TweenWorld::Pass(0.5f);
  EXPECT_FLOAT_EQ(a, 10);
  EXPECT_FLOAT_EQ(b, 7.5f);
  EXPECT_FLOAT_EQ(c, 10);
  TweenWorld::Pass(0.5f);
  EXPECT_FLOAT_EQ(a, 15);
  EXPECT_FLOAT_EQ(b, 5);
  EXPECT_FLOAT_EQ(c, 5);
}

TEST(Tween, StaticCallbackHelperIgnoresAnEmptyCallback) {
  int calls = 0;
  Tween::OnTweenCallback(TweenCallback());
  // A filled callback must still run, so the empty case is not passed by a helper that does
  // nothing.
  Tween::OnTweenCallback(TweenCallback([&] { ++calls; }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace Tweening
