/*
 * Drives the static TweenManager through real update passes and checks what it keeps of slots,
 * counters, loops and kills. Each test builds a TweenWorld, makes tweens whose values live in
 * local floats, and steps time with TweenWorld::Pass. The tests then read the manager's counters
 * and slot array and the tween's own fields. Outside a pass a kill takes effect at once; inside a
 * pass the despawn waits until the pass reaches the slot. Array sizes are process-wide and outlast
 * a single test, so growth is measured from whatever size is found at the start.
 */
#include "tween/tween_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "engine/core/application.h"
#include "tests/tween/tween_world.h"
#include "tween/tween_extensions.h"

namespace Tweening {
namespace {

using testing::TweenWorld;
using S = TweenSettingExtensions;

TEST(TweenManager, RegistersPlayingAutoKilledTweensInSlotOrder) {
  TweenWorld w;
  float a = 0, b = 0;
  auto t0 = w.Float(&a, 1, 1);
  auto t1 = w.Float(&b, 1, 1);
  EXPECT_EQ(t0->active_id_, 0);
  EXPECT_EQ(t1->active_id_, 1);
  EXPECT_TRUE(t1->is_active_ && t1->is_playing_ && t1->is_auto_kill_);
  EXPECT_EQ(t1->ease_type_, Ease::Linear);
  EXPECT_EQ(t1->loop_type_, LoopType::Restart);
  EXPECT_EQ(t1->loops_, 1);
  EXPECT_EQ(t1->ease_overshoot_or_amplitude_, 1.70158f);
  EXPECT_EQ(TweenManager::total_active_tween(), 2);
  EXPECT_EQ(TweenManager::total_active_tweener(), 2);
  EXPECT_EQ(TweenManager::normal_tween_count(), 2);
  EXPECT_EQ(TweenManager::max_active_id(), 1);
  // The array index has to match the tween's own active_id_: the second tween sits in slot 1.
  EXPECT_EQ(TweenManager::active_tweens()[1].get(), t1.get());
}

TEST(TweenManager, GrowsTheArrayAsItsLastSlotIsTaken) {
  TweenWorld w;
  // An earlier test in the same process may already have grown the array, so the exact sizes below
  // hold only when the run starts from 50 tweeners and 10 sequences.
  const bool fresh = TweenManager::MAX_TWEENERS() == 50 && TweenManager::MAX_SEQUENCES() == 10;
  float v = 0;
  std::vector<TweenPtr<FloatTweener>> keep;
  for (int round = 0; round < 2; ++round) {
    const int32_t tweeners = TweenManager::MAX_TWEENERS();
    // Tweeners and sequences share one array. From the fresh sizes that is 50 + 10 = 60 slots, so
    // the loop below stops at 59 tweens with the size still 60. The 60th tween doubles the tweener
    // limit to 100, giving 110 slots. The second round fills those and ends at 200 + 10 = 210.
    const int32_t slots = tweeners + TweenManager::MAX_SEQUENCES();
    while (TweenManager::total_active_tween() < slots - 1) keep.push_back(w.Float(&v, 1, 1));
    EXPECT_EQ(TweenManager::active_tweens().size(), static_cast<size_t>(slots));
    keep.push_back(w.Float(&v, 1, 1));  // takes the last slot
    EXPECT_EQ(TweenManager::MAX_TWEENERS(), tweeners * 2);
    EXPECT_EQ(TweenManager::active_tweens().size(), static_cast<size_t>(tweeners * 2 + TweenManager::MAX_SEQUENCES()));
  }
  if (fresh) {  // the numbers of a process that has not grown the array before
    EXPECT_EQ(TweenManager::MAX_TWEENERS(), 200);
    EXPECT_EQ(TweenManager::active_tweens().size(), 210u);
  }
  // The second round left about half of the slots free, so one more entry does not trigger growth,
  // and the sequence limit stays as it was.
  const int32_t sequences = TweenManager::MAX_SEQUENCES();
  auto seq = TweenManager::GetSequence();
  EXPECT_EQ(TweenManager::total_active_sequence(), 1);
  EXPECT_EQ(TweenManager::MAX_SEQUENCES(), sequences);
}

TEST(TweenManager, ClosesHolesInOrderBeforeTheNextPass) {
  TweenWorld w;
  float v[5] = {};
  std::vector<TweenPtr<FloatTweener>> t;
  for (float& x : v) t.push_back(w.Float(&x, 1, 1));
  // Killed between passes, both tweens leave the array at once, but their slots stay empty and
  // nothing is shifted yet.
  S::Kill(t[1].get());
  S::Kill(t[3].get());
  EXPECT_TRUE(TweenManager::is_need_reorganize());
  // Still 1 after slot 3 was emptied too: closing the holes has to begin at the lowest one.
  EXPECT_EQ(TweenManager::reorganize_active_id(), 1);
  EXPECT_EQ(TweenManager::active_tweens()[1].get(), nullptr);
  EXPECT_EQ(TweenManager::total_active_tween(), 3);
  TweenWorld::Pass(0.1f);
  EXPECT_FALSE(TweenManager::is_need_reorganize());
  EXPECT_EQ(TweenManager::max_active_id(), 2);
  // The survivors from slots 0, 2 and 4 move down to 0, 1 and 2. Their order is kept, and
  // active_id_ is rewritten to match the new slot.
  const int order[3] = {0, 2, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(TweenManager::active_tweens()[i].get(), t[order[i]].get());
    EXPECT_EQ(t[order[i]]->active_id_, i);
  }
  EXPECT_EQ(TweenManager::active_tweens()[3].get(), nullptr);
  // The tween that moved from slot 4 to slot 2 was still updated in that same pass: 0.1 s of a 1 s
  // tween from 0 to 1. The killed one never wrote its value.
  EXPECT_FLOAT_EQ(v[4], 0.1f);
  EXPECT_EQ(v[3], 0.0f);
}

TEST(TweenManager, OnlyTheTopSlotFreedJustLowersTheTop) {
  TweenWorld w;
  float v = 0;
  auto a = w.Float(&v, 1, 1);
  auto b = w.Float(&v, 1, 1);
  S::Kill(b.get());
  // Called directly instead of through a pass. With slot 1 empty and nothing above it there is no
  // tween to shift, so max_active_id goes from 1 to 0 and the next tween takes slot 1 again.
  TweenManager::ReorganizeActiveTween();
  EXPECT_EQ(TweenManager::max_active_id(), 0);
  auto c = w.Float(&v, 1, 1);
  EXPECT_EQ(c->active_id_, 1);
}

TEST(TweenManager, KillFromAnotherTweensCallbackIsDeferredToThePassThatReachesIt) {
  for (bool killer_first : {true, false}) {
    TweenWorld w;
    float v = 0;
    TweenPtr<FloatTweener> first = w.Float(&v, 1, 1), second = w.Float(&v, 1, 1);
    // Slots follow creation order, so swapping the roles decides whether the pass has already gone
    // by the victim's slot when the kill happens.
    FloatTweener* killer = killer_first ? first.get() : second.get();
    FloatTweener* victim = killer_first ? second.get() : first.get();
    int victim_kills = 0;
    victim->onKill = [&] { ++victim_kills; };
    killer->onUpdate = [victim] { S::Kill(victim); };
    TweenWorld::Pass(0.1f);
    // The kill marks the victim inactive straight away in both orders; what differs is when it
    // leaves its slot and fires onKill.
    EXPECT_FALSE(victim->is_active_);
    // A victim whose slot comes later is despawned by this pass; an earlier one waits in place.
    EXPECT_EQ(victim_kills, killer_first ? 1 : 0);
    EXPECT_EQ(TweenManager::active_tweens()[victim->active_id_].get() == victim, !killer_first);
    TweenWorld::Pass(0.1f);
    // The killer's onUpdate ran again in this pass and killed an already dead tween. The count
    // must stay at 1, and the counters must have dropped once, leaving just the killer.
    EXPECT_EQ(victim_kills, 1);
    EXPECT_EQ(TweenManager::total_active_tween(), 1);
    EXPECT_EQ(TweenManager::normal_tween_count(), 1);
  }
}

TEST(TweenManager, KillingTwiceFiresOnKillOnceAndKeepsCountersRight) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 1, 1);
  // The second tween keeps the expected counters at 1, so a double decrement would show as 0
  // instead of going unnoticed at the bottom.
  auto other = w.Float(&v, 1, 1);
  int kills = 0;
  t->onKill = [&] { ++kills; };
  S::Kill(t.get());
  S::Kill(t.get());
  // Goes straight to Despawn, past the checks in Kill, to show that a tween already removed is
  // left alone there too.
  TweenManager::Despawn(t.get());
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(TweenManager::total_active_tween(), 1);
  EXPECT_EQ(TweenManager::total_active_tweener(), 1);
  EXPECT_EQ(TweenManager::normal_tween_count(), 1);
}

TEST(TweenManager, TweenCreatedDuringAPassWaitsForTheNextPass) {
  TweenWorld w;
  float v = 0, late = 0;
  TweenPtr<FloatTweener> spawned;
  auto t = w.Float(&v, 1, 1);
  // The new tween is added while the pass is running and lands in a slot above those the pass set
  // out to visit.
  t->onStart = [&] { spawned = w.Float(&late, 1, 1); };
  TweenWorld::Pass(0.25f);
  ASSERT_TRUE(spawned);
  EXPECT_FALSE(spawned->is_startup_);
  EXPECT_EQ(late, 0.0f);
  TweenWorld::Pass(0.25f);
  // 0.25 and not 0.5: the tween got the second step but no share of the pass that created it.
  EXPECT_FLOAT_EQ(late, 0.25f);
}

TEST(TweenManager, PausedTweenKeepsItsSlotAndIsSkipped) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 1, 1);
  TweenWorld::Pass(0.25f);
  S::Pause(t.get());
  // These passes add up to 0.75 s. Had they counted, the tween would have reached 1 s and been
  // killed.
  for (int i = 0; i < 3; ++i) TweenWorld::Pass(0.25f);
  EXPECT_FLOAT_EQ(v, 0.25f);
  EXPECT_EQ(t->active_id_, 0);
  S::Play(t.get());
  TweenWorld::Pass(0.25f);
  EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST(TweenManager, ForwardTweenWithTwoLoopsAdvancesAsExpected) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 1, 1);
  S::SetLoops(t.get(), 2);
  // The elapsed time is 0.6, 1.2, 1.8 and 2.4 s. 1.2 s is one finished loop plus 0.2, and 1.8 s is
  // one plus 0.8. 2.4 s lies past both loops, so the tween stops at the end: position 1.0 with 2
  // loops, after which auto-kill removes it.
  const float positions[4] = {0.6f, 0.2f, 0.8f, 1.0f};
  const int loops[4] = {0, 1, 1, 2};
  for (int i = 0; i < 4; ++i) {
    TweenWorld::Pass(0.6f);
    EXPECT_NEAR(t->position_, positions[i], 1e-5) << i;
    EXPECT_EQ(t->complete_loops_, loops[i]) << i;
  }
  EXPECT_FALSE(t->is_active_);
  EXPECT_EQ(TweenManager::total_active_tween(), 0);
}

TEST(TweenManager, InfiniteZeroDurationTweenAddsOneLoopPerPass) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 1, 0);
  // With a zero duration there is nothing to divide the step by, so a pass counts as one loop
  // whatever its length. With -1 loops the count never leads to completion.
  S::SetLoops(t.get(), -1);
  for (int i = 1; i <= 3; ++i) {
    TweenWorld::Pass(0.1f);
    EXPECT_EQ(t->complete_loops_, i);
    EXPECT_FALSE(t->is_complete_);
  }
}

// Loops far shorter than a pass, down to ones below the float precision of the position, are counted by
// division: one pass crosses them all, firing onStepComplete once. Backwards alike.
TEST(TweenManager, APassCountsTheLoopsItCrossesByDivision) {
  // The highest count complete_loops_ can hold. Endless loops stop at this value or one below it,
  // so that an even count stays even; the parity tells which way a yoyo loop runs.
  constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* what;
    float duration;
    int32_t loops;
    LoopType type;
    float step, back;  // a pass forward, then one backwards when back > 0
    int32_t loops_after;
    float position_after;
    // value_near is the tolerance. The endless case uses 5 around 5, which accepts the whole range
    // from 0 to 10, because the remainder of some 3e28 loops is not a meaningful position.
    float value_after, value_near;  // from 0 to 10, linear
    const char* calls;
  } cases[] = {
      {"three and a half loops of 0.1 s", 0.1f, 5, LoopType::Restart, 0.35f, 0, 3, 0.05f, 5, 1e-4f,
       "start play update step"},
      {"every one of 2^31 - 1 loops of 1e-30 s", 1e-30f, kMost, LoopType::Restart, 1 / 30.0f, 0, kMost, 1e-30f, 10,
       1e-4f, "start play update step complete kill"},
      {"four yoyo loops in a pass of ten: back at the start", 0.1f, 4, LoopType::Yoyo, 1, 0, 4, 0.1f, 0, 1e-4f,
       "start play update step complete kill"},
      // Some 3e28 loops, an even number: the count stays at the top, even.
      {"endless loops of 1e-30 s", 1e-30f, -1, LoopType::Restart, 1 / 30.0f, 0, kMost - 1, 0, 5, 5,
       "start play update step"},
      {"0.35 s forward, then 0.2 s back: 0.15 s in", 0.1f, -1, LoopType::Restart, 0.35f, 0.2f, 1, 0.05f, 5, 1e-4f,
       "start play update step update step"},
  };
  // First case: 0.35 s over loops of 0.1 s is 3 loops and 0.05 s, halfway, so the value is 5. In
  // the yoyo case 1 s covers ten loops but is held at 4; an even count ends at the start value 0,
  // while the position is stored as the full 0.1.
  for (const Case& c : cases) {
    TweenWorld w;
    float v = 0;
    auto t = w.Float(&v, 10, c.duration);
    S::SetLoops(t.get(), c.loops, c.type);
    w.log.Attach(t.get());
    TweenWorld::Pass(c.step);
    if (c.back > 0) {
      EXPECT_TRUE(TweenManager::PlayBackwards(t.get())) << c.what;
      // From 0.35 s back by 0.2 s leaves 0.15 s: one loop and 0.05 s, so the value is 5 again.
      // Turning a running tween round logs no callback of its own.
      TweenWorld::Pass(c.back);
    }
    EXPECT_EQ(t->complete_loops_, c.loops_after) << c.what;
    EXPECT_NEAR(t->position_, c.position_after, 1e-6) << c.what;
    EXPECT_NEAR(v, c.value_after, c.value_near) << c.what;
    EXPECT_EQ(w.log.Take(), c.calls) << c.what;
  }
}

// Infinite loops of 1e-30 s finish some 3e28 loops a frame: the count stays at the top of its range, each pass
// still fires onStepComplete once, and the value stays between its ends. Backwards, one pass runs back past
// them all to the start.
TEST(TweenManager, InfiniteLoopsFarShorterThanAPassHoldTheirCountAtTheTop) {
  for (LoopType type : {LoopType::Restart, LoopType::Yoyo}) {
    TweenWorld w;
    auto t = TweenExtensions::MoveTween(w.go->transform(), engine::Vector3(10, 0, 0), 1e-30f);
    S::SetLoops(t.get(), -1, type);
    w.log.Attach(t.get());
    for (int pass = 0; pass < 3; ++pass) {
      TweenWorld::Pass(1 / 30.0f);
      // Two values are allowed because the held count may be odd or even.
      EXPECT_GE(t->complete_loops_, std::numeric_limits<int32_t>::max() - 1) << pass;
      EXPECT_TRUE(t->position_ >= 0 && t->position_ <= 1e-30f) << t->position_;
      const float x = w.go->transform()->position().x;
      EXPECT_TRUE(x >= 0 && x <= 10) << x;
      EXPECT_FALSE(t->is_complete_);
      EXPECT_EQ(w.log.Take(), pass == 0 ? "start play update step" : "update step") << pass;
    }
    // Going backwards to the start ends in a pause and not in a kill, so the tween can still be
    // inspected afterwards.
    EXPECT_TRUE(TweenManager::PlayBackwards(t.get()));
    TweenWorld::Pass(1 / 30.0f);
    EXPECT_EQ(t->complete_loops_, 0);
    EXPECT_EQ(t->position_, 0.0f);
    EXPECT_EQ(w.go->transform()->position().x, 0.0f);
    EXPECT_EQ(w.log.Take(), "update rewind step pause");
  }
}

TEST(TweenManager, TargetDestroyedDuringTheDelayIsNeverReadAndIsKilledAtTheNextPass) {
  TweenWorld w;
  int reads = 0, writes = 0, kills = 0;
  auto t = TweenManager::To(
      [&] {
        ++reads;
        return 0.0f;
      },
      [&](float) { ++writes; }, 1, 1);
  // To is given a getter and a setter but no object, so the target is attached by hand for the
  // pass to check.
  t->target_ = w.go;
  S::SetDelay(t.get(), 1);
  t->onKill = [&] { ++kills; };
  TweenWorld::Pass(0.25f);
  // Only 0.25 s of the 1 s delay has passed, so the start value has not been read yet. The next
  // pass has to notice the dead target before it touches the getter or setter.
  engine::Object::DestroyImmediate(w.go);
  TweenWorld::Pass(0.25f);
  EXPECT_EQ(kills, 1);
  EXPECT_FALSE(t->is_active_);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(TweenManager::total_active_tween(), 0);
}

TEST(TweenManager, TweenWithoutTargetIsKilledAtItsFirstApplicationWithoutReadingIt) {
  TweenWorld w;
  int reads = 0, writes = 0;
  auto t = TweenManager::To(
      [&] {
        ++reads;
        return 0.0f;
      },
      [&](float) { ++writes; }, 1, 1);
  w.log.Attach(t.get());
  TweenWorld::Pass(0.25f);
  // There is no update in the log: the missing target is found after onStart and onPlay but before
  // the value is read or written.
  EXPECT_EQ(w.log.Take(), "start play kill");
  EXPECT_EQ(reads + writes, 0);
}

TEST(TweenManager, CallbackExceptionKillsOnlyThatTweenAndIsLogged) {
  TweenWorld w;
  std::vector<std::string> errors;
  auto token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType type) {
        // Other log types are ignored, so the count of one below concerns errors alone.
        if (type == engine::LogType::Error) errors.push_back(text);
      });
  float a = 0, b = 0;
  // The throwing tween has the lower slot, so the good one can only move if the pass carries on
  // after the exception.
  auto bad = w.Float(&a, 1, 1);
  auto good = w.Float(&b, 1, 1);
  int kills = 0;
  bad->onKill = [&] { ++kills; };
  bad->onUpdate = [] { throw std::runtime_error("boom"); };
  TweenWorld::Pass(0.5f);
  EXPECT_FALSE(bad->is_active_);
  EXPECT_EQ(kills, 1);
  EXPECT_FLOAT_EQ(b, 0.5f);
  // The pass must clear its running flag even when a callback threw.
  EXPECT_FALSE(TweenManager::IsUpdateTweens());
  EXPECT_EQ(TweenManager::total_active_tween(), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "TweenManager.UpdateTweens: boom");
  // The handler refers to the local errors vector, so it must be gone before that vector is
  // destroyed.
  engine::Application::logMessageReceived().Remove(token);
}

TEST(TweenManager, ClearAllKillsEachTweenOnceResetsCountersAndDriver) {
  TweenWorld w;
  float v = 0;
  int kills = 0;
  std::vector<TweenPtr<FloatTweener>> ts;
  for (int i = 0; i < 3; ++i) {
    ts.push_back(w.Float(&v, 1, 1));
    ts.back()->onKill = [&] { ++kills; };
  }
  // One tween is dead before ClearAll. The total of 3 is then one onKill from here and two from
  // ClearAll, with none fired twice.
  S::Kill(ts[1].get());
  ASSERT_NE(TweenManager::tween_comp(), nullptr);
  TweenManager::ClearAll();
  EXPECT_EQ(kills, 3);
  EXPECT_EQ(TweenManager::total_active_tween(), 0);
  EXPECT_EQ(TweenManager::normal_tween_count(), 0);
  // -1 means that no slot is in use.
  EXPECT_EQ(TweenManager::max_active_id(), -1);
  EXPECT_FALSE(TweenManager::is_init());
  EXPECT_EQ(TweenManager::tween_comp(), nullptr);
  EXPECT_EQ(engine::GameObject::Find("TweenGo"), nullptr);
  for (const auto& t : ts) EXPECT_FALSE(t->is_active_);
  // Creating a tween after ClearAll sets the manager up again: slots start at 0 and a new driver
  // component appears.
  auto next = w.Float(&v, 1, 1);
  EXPECT_EQ(next->active_id_, 0);
  EXPECT_NE(TweenManager::tween_comp(), nullptr);
}

TEST(TweenManager, ClearAllFromACallbackRunsAtTheEndOfThePass) {
  TweenWorld w;
  float v = 0;
  int kills = 0;
  std::vector<TweenPtr<FloatTweener>> ts;
  for (int i = 0; i < 3; ++i) {
    ts.push_back(w.Float(&v, 1, 1));
    ts.back()->onKill = [&] { ++kills; };
  }
  // The call comes from the middle slot while the pass is still walking the array. It is put off
  // to the end of the pass, and each of the three tweens is still killed once.
  ts[1]->onUpdate = [] { TweenManager::ClearAll(); };
  TweenWorld::Pass(0.1f);
  EXPECT_EQ(kills, 3);
  EXPECT_EQ(TweenManager::total_active_tween(), 0);
  EXPECT_FALSE(TweenManager::is_init());
}

TEST(TweenManager, PlayControlsReportWhetherTheyChangedSomething) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 10, 1);
  // Without auto-kill the tween survives its completion below, which the later Rewind and Restart
  // steps need.
  S::SetAutoKill(t.get(), false);
  EXPECT_FALSE(TweenManager::Play(t.get()));  // already playing
  EXPECT_TRUE(TweenManager::Pause(t.get()));
  EXPECT_FALSE(TweenManager::Pause(t.get()));
  // The return value reports the change of direction, although the tween stands at position 0 and
  // therefore stops at once.
  EXPECT_TRUE(TweenManager::PlayBackwards(t.get()));  // turned round, but nothing to play backwards
  EXPECT_FALSE(t->is_playing_);
  EXPECT_FALSE(TweenManager::Play(t.get()));  // backwards at the start
  EXPECT_TRUE(TweenManager::PlayForward(t.get()));
  TweenWorld::Pass(1);
  EXPECT_TRUE(t->is_complete_);
  EXPECT_FALSE(TweenManager::Play(t.get()));  // forward and complete
  EXPECT_TRUE(TweenManager::Rewind(t.get()));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(TweenManager::Rewind(t.get()));  // already at the start
  // The last argument replaces the stored delay, and the delay has to run again before the value
  // moves.
  EXPECT_TRUE(TweenManager::Restart(t.get(), true, 0.5f));
  EXPECT_EQ(t->delay_time_, 0.5f);
  EXPECT_FALSE(t->is_complete_delay_);
  EXPECT_TRUE(t->is_playing_);
}

TEST(TweenManager, RewindWithoutDelayLeavesTheDelayDone) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 10, 1);
  S::SetDelay(t.get(), 1);
  TweenWorld::Pass(0.5f);
  // The position is already 0, but this still returns true because the delay changes: elapsed time
  // jumps from 0.5 to the full 1.0. Passing true instead sets it back to 0, so the delay runs
  // again.
  EXPECT_TRUE(TweenManager::Rewind(t.get(), false));
  EXPECT_EQ(t->cur_delay_time_, 1.0f);
  EXPECT_TRUE(t->is_complete_delay_);
  EXPECT_TRUE(TweenManager::Rewind(t.get(), true));
  EXPECT_EQ(t->cur_delay_time_, 0.0f);
  EXPECT_FALSE(t->is_complete_delay_);
}

}  // namespace
}  // namespace Tweening
