/*
 * Checks how registering an interface event code on a game object hooks the completion callback of
 * a tween component there, and how the completion then becomes a queued event. Completion methods
 * are called directly, so no tween time has to pass. One code chooses between two components; the
 * other three belong to one component each.
 */
#include "tween/ui_tween_event_binders.h"

#include <gtest/gtest.h>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "host/game_event_mgr.h"
#include "tween/ui_tween_alpha.h"
#include "tween/ui_tween_animation.h"
#include "tween/ui_tween_parallel.h"
#include "tween/ui_tween_position.h"
#include "tween/ui_tween_scale.h"

namespace {

using M = GameEventMgr;

class UITweenEventBindersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    M::GetInstance()->GetAllEvents();
  }
  engine::FrameLoop loop_;
};

}  // namespace

// With both components present the animation is hooked and the group's callback stays empty. The
// event carries the finished track's index, 2, as its first parameter, and unregistering empties
// the animation's callback again.
TEST_F(UITweenEventBindersTest, Code123PrefersTheAnimationAndCarriesTheTrack) {
  auto* go = engine::GameObject::Create("both");
  auto* anim = go->AddComponent<UITweenAnimation>();
  auto* par = go->AddComponent<UITweenParallel>();
  M::GetInstance()->RegisterUIEvent(go, M::ET_UITweenComplete);
  EXPECT_FALSE(par->CompleteCallBack);
  anim->TrackCompleted(2);
  auto e = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(std::get<int32_t>(e[0].params_[0]), 2);
  M::GetInstance()->UnRegisterUIEvent(go, M::ET_UITweenComplete);
  EXPECT_FALSE(anim->CompleteCallBack);
}

TEST_F(UITweenEventBindersTest, Code123FallsBackToTheParallelGroup) {
  auto* go = engine::GameObject::Create("par");
  auto* par = go->AddComponent<UITweenParallel>();
  M::GetInstance()->RegisterUIEvent(go, M::ET_UITweenComplete);
  // A completion passed false must queue nothing, so the single event found comes from the second
  // call.
  par->GroupCompleted(false);
  par->GroupCompleted(true);
  auto e = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_TRUE(e[0].params_.empty());
  EXPECT_EQ(std::get<int32_t>(e[0].event_tag_), go->GetInstanceID());
}

TEST_F(UITweenEventBindersTest, Code123WithoutEitherFailsToRegisterAndUnregistersQuietly) {
  auto* go = engine::GameObject::Create("none");
  EXPECT_THROW(M::GetInstance()->RegisterUIEvent(go, M::ET_UITweenComplete), std::runtime_error);
  EXPECT_NO_THROW(M::GetInstance()->UnRegisterUIEvent(go, M::ET_UITweenComplete));
}

TEST_F(UITweenEventBindersTest, SingleTweenComponentsReportCompletion) {
  auto* go = engine::GameObject::Create("single");
  auto* pos = go->AddComponent<UITweenPosition>();
  auto* scale = go->AddComponent<UITweenScale>();
  auto* alpha = go->AddComponent<UITweenAlpha>();
  for (int code : {M::ET_UITweenPositionComplete, M::ET_UITweenScaleComplete, M::ET_UITweenAlphaComplete})
    M::GetInstance()->RegisterUIEvent(go, code);
  // The completions run in another order than the registrations, which shows that the queue
  // follows the completions.
  alpha->TweenCompleted();
  pos->TweenCompleted();
  scale->TweenCompleted();
  auto e = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].event_type_, M::ET_UITweenAlphaComplete);
  EXPECT_EQ(e[1].event_type_, M::ET_UITweenPositionComplete);
  EXPECT_EQ(e[2].event_type_, M::ET_UITweenScaleComplete);
  // Unlike the shared code above, this one throws on unregistering when the object lacks its
  // component.
  EXPECT_THROW(M::GetInstance()->UnRegisterUIEvent(engine::GameObject::Create("x"), M::ET_UITweenScaleComplete),
               std::runtime_error);
}
