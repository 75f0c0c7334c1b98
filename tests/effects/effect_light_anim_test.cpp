#include "effects/effect_light_anim.h"

#include <gtest/gtest.h>

#include "effects/effect_delay_kill.h"
#include "engine/core/frame_loop.h"
#include "host/game_event_mgr.h"

TEST(EffectLightAnim, EachStepRaisesTheLitColourAndDisablingRaisesTheIdAlone) {
  engine::FrameLoop loop;
  GameEventMgr::GetInstance()->GetAllEvents();
  auto* fx = engine::GameObject::Create("light")->AddComponent<EffectLightAnim>();
  fx->color_.SetKeys({{engine::Color(1, 1, 1, 1), 0.0f}, {engine::Color(1, 1, 1, 1), 1.0f}}, {{0.5f, 0.0f}, {0.5f, 1.0f}});
  fx->light_ = engine::AnimationCurve::Linear(0, 0, 1, 2);
  fx->time_ = 1.0f;
  fx->Play();
  loop.RunFrames(2, 0.25f);
  fx->SetEnabled(false);
  auto e = GameEventMgr::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 3u);
  const int32_t id = fx->GetInstanceID();
  EXPECT_EQ(std::get<std::string>(e[0].event_tag_), "LightAnim");
  EXPECT_EQ(std::get<int32_t>(e[0].params_[0]), id);
  const auto c = std::get<engine::Color>(e[1].params_[1]);  // progress 0.5: light 1
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.a, 0.5f);
  const auto first = std::get<engine::Color>(e[0].params_[1]);  // progress 0.25: light 0.5
  EXPECT_FLOAT_EQ(first.g, 0.5f);
  ASSERT_EQ(e[2].params_.size(), 1u);
  EXPECT_EQ(std::get<int32_t>(e[2].params_[0]), id);
}

TEST(EffectDelayKill, DestroysItsObjectAfterItsTime) {
  engine::FrameLoop loop;
  auto* go = engine::GameObject::Create("fx");
  auto* kill = go->AddComponent<EffectDelayKill>();
  kill->time_ = 0.5f;
  kill->destroy_go_ = true;
  engine::Ref<engine::GameObject> ref(go);
  loop.RunFrames(5, 0.2f);
  EXPECT_TRUE(ref);  // not started: nothing happens
  kill->Play();
  loop.RunFrames(2, 0.2f);
  EXPECT_TRUE(ref);
  loop.RunFrames(2, 0.2f);
  EXPECT_FALSE(ref);
}
