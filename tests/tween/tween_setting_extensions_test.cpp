/*
 * Checks how the setting functions store, adjust or refuse values, and how the tween's state
 * decides which. Each test makes a tween in a TweenWorld, applies settings through S and reads the
 * fields back. The first update pass locks creation settings such as loops and delay, so the order
 * of settings and passes matters.
 */
#include "tween/tween_setting_extensions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/animation/animation_curve.h"
#include "tests/tween/tween_world.h"

namespace Tweening {
namespace {

using testing::TweenWorld;
using S = TweenSettingExtensions;

TEST(TweenSettingExtensions, SetLoopsNormalisesTheCount) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 1, 2);
  const struct {
    int32_t given, stored;
    float full;
  } rows[] = {{0, 1, 2}, {3, 3, 6}, {-1, -1, INFINITY}, {-5, -1, INFINITY}};
  // The full duration is the 2 s duration times the stored loops: 0 is raised to 1 and gives 2,
  // while 3 gives 6. Any negative count given here becomes -1, with an infinite length.
  for (const auto& r : rows) {
    S::SetLoops(t.get(), r.given);
    EXPECT_EQ(t->loops_, r.stored) << r.given;
    EXPECT_EQ(t->full_duration_, r.full) << r.given;
  }
  S::SetLoops(t.get(), 2, LoopType::Yoyo);
  EXPECT_EQ(t->loop_type_, LoopType::Yoyo);
}

TEST(TweenSettingExtensions, SetDelayZeroCompletesTheDelayAndLateDelayIsRefused) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 1, 1);
  S::SetDelay(t.get(), 0.5f);
  EXPECT_FALSE(t->is_complete_delay_);
  S::SetDelay(t.get(), 0);
  EXPECT_TRUE(t->is_complete_delay_);
  TweenWorld::Pass(0.1f);
  // Refused because a pass has already run, so the delay stays 0. The sequence below refuses a
  // delay even before any pass.
  S::SetDelay(t.get(), 3);
  EXPECT_EQ(t->delay_time_, 0.0f);
  auto seq = TweenManager::GetSequence();
  S::SetDelay(seq.get(), 1);
  EXPECT_EQ(seq->delay_time_, 0.0f);
}

TEST(TweenSettingExtensions, LockedTweenRefusesCreationSettingsButTakesTheOthers) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 1, 1);
  TweenWorld::Pass(0.1f);
  ASSERT_TRUE(t->is_creat_locked_);
  S::SetAutoKill(t.get(), false);
  S::SetLoops(t.get(), 4);
  S::SetRelative(t.get());
  S::From(t.get());
  EXPECT_TRUE(t->is_auto_kill_);
  EXPECT_EQ(t->loops_, 1);
  EXPECT_FALSE(t->is_relative_);
  EXPECT_FALSE(t->is_from_);
  // Ease and callbacks may still change on a running tween.
  S::SetEase(t.get(), Ease::OutQuad);
  EXPECT_EQ(t->ease_type_, Ease::OutQuad);
  int completes = 0;
  S::OnComplete(t.get(), [&] { ++completes; });
  TweenWorld::Pass(1);
  EXPECT_EQ(completes, 1);
}

TEST(TweenSettingExtensions, RelativeIsRefusedOnAFromTweenButFromAfterRelativeWorks) {
  TweenWorld w;
  float a = 1, b = 1;
  auto from = w.Float(&a, 5, 1);
  S::From(from.get());
  S::SetRelative(from.get());
  EXPECT_FALSE(from->is_relative_);
  auto rel = w.Float(&b, 5, 1);
  S::SetRelative(rel.get());
  // From has to come after SetRelative; the other way round, the relative flag is refused.
  S::From(rel.get());
  EXPECT_TRUE(rel->is_relative_);
  EXPECT_TRUE(rel->is_from_);
}

TEST(TweenSettingExtensions, MissingAndKilledTweensAreIgnored) {
  TweenWorld w;
  // A typed null pointer passes through the whole chain and comes out as null.
  FloatTweener* none = nullptr;
  EXPECT_EQ(S::SetEase(S::SetLoops(S::SetDelay(none, 1), 2), Ease::InQuad), nullptr);
  S::Kill(none);
  S::Restart(none);
  float v = 0;
  auto t = w.Float(&v, 1, 1);
  S::Kill(t.get());
  S::SetEase(t.get(), Ease::InQuad);
  // Not stored on a killed tween; if it were, the second Kill could run it and fail the test.
  S::OnKill(t.get(), [] { FAIL(); });
  S::Play(t.get());
  S::Kill(t.get());
  EXPECT_EQ(t->ease_type_, Ease::Linear);
  EXPECT_FALSE(t->is_active_);
}

TEST(TweenSettingExtensions, SequencedTweenRefusesPlayControlsAndKill) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 1, 1);
  // Set by hand, standing in for membership of a sequence.
  t->is_sequenced_ = true;
  S::Pause(t.get());
  S::Kill(t.get());
  EXPECT_TRUE(t->is_playing_);
  EXPECT_TRUE(t->is_active_);
}

TEST(TweenSettingExtensions, CurveEaseDrivesTheValue) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 10, 2);
  // The curve rises to only 0.5. Halfway through the 2 s it gives 0.25, so 2.5 of 10, and the
  // tween ends at 5 without jumping to 10.
  S::SetEase(t.get(), engine::AnimationCurve::Linear(0, 0, 1, 0.5f));
  EXPECT_EQ(t->ease_type_, Ease::CustomEase);
  TweenWorld::Pass(1);
  EXPECT_FLOAT_EQ(v, 2.5f);
  TweenWorld::Pass(1);
  EXPECT_FLOAT_EQ(v, 5);
}

TEST(TweenSettingExtensions, SettingsChainAndReturnTheTween) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 1, 1);
  FloatTweener* same = S::SetEase(S::SetLoops(S::SetDelay(S::SetAutoKill(t.get(), false), 0.2f), 2), Ease::InBack);
  EXPECT_EQ(same, t.get());
  EXPECT_EQ(t->delay_time_, 0.2f);
  EXPECT_FALSE(t->is_auto_kill_);
  EXPECT_EQ(S::SetTarget(t.get(), nullptr), t.get());
  EXPECT_FALSE(t->target_.IsSet());
}

}  // namespace
}  // namespace Tweening
