/*
 * Drives the light animation and the delayed kill with a FrameLoop and checks what they leave
 * behind: queued events for the first, the renderer, its material and the life of the object for
 * the second. The tests set the fields, call Play and advance by fixed steps, so the progress at
 * each check can be worked out by hand. The event queue belongs to a singleton, so it is emptied
 * before the light test adds to it. A Ref shows whether an object still exists, which a raw
 * pointer cannot tell.
 */
#include "effects/effect_light_anim.h"

#include <gtest/gtest.h>

#include "effects/effect_delay_kill.h"
#include "engine/core/frame_loop.h"
#include "engine/render/renderer.h"
#include "host/game_event_mgr.h"

TEST(EffectLightAnim, EachStepRaisesTheLitColourAndDisablingRaisesTheIdAlone) {
  engine::FrameLoop loop;
  GameEventMgr::GetInstance()->GetAllEvents();
  auto* fx = engine::GameObject::Create("light")->AddComponent<EffectLightAnim>();
  // With white in both keys, the posted red, green and blue are the light value itself, and the
  // alpha 0.5 shows that the light leaves it alone.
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
  // Five frames make 1.0 s, twice time_, so an object that still exists proves that the clock does
  // not run before Play.
  loop.RunFrames(5, 0.2f);
  EXPECT_TRUE(ref);  // not started: nothing happens
  kill->Play();
  // 0.4 s is still short of 0.5; the next two frames reach 0.8 and the object must be gone.
  loop.RunFrames(2, 0.2f);
  EXPECT_TRUE(ref);
  loop.RunFrames(2, 0.2f);
  EXPECT_FALSE(ref);
}

TEST(EffectDelayKill, FadesItsRendererThenHidesItAndGivesTheColourBack) {
  engine::FrameLoop loop;
  auto* go = engine::GameObject::Create("ghost");
  auto* r = go->AddComponent<engine::MeshRenderer>();
  auto mat = std::make_shared<engine::Material>(engine::Shader::Create("Custom/Fade"));
  mat->SetColor("_Color", engine::Color(1, 0.5f, 0.25f, 0.8f));
  r->SetSharedMaterial(mat);
  auto* kill = go->AddComponent<EffectDelayKill>();
  kill->time_ = 1.0f;
  kill->fade_ = true;
  kill->destroy_go_ = true;
  engine::Ref<engine::GameObject> ref(go);
  kill->Play();
  loop.RunFrames(1, 0.25f);
  // Progress 0.25: alpha 0.8 x 0.75 on the renderer's own copy, the shared asset untouched.
  const engine::Color c = r->sharedMaterial()->GetColor("_Color");
  EXPECT_FLOAT_EQ(c.a, 0.6f);
  EXPECT_FLOAT_EQ(c.g, 0.5f);
  EXPECT_FLOAT_EQ(mat->GetColor("_Color").a, 0.8f);
  // Progress 0.75 leaves a quarter of the starting alpha: 0.8 x 0.25 = 0.2. The renderer must stay
  // on until the end itself.
  loop.RunFrames(2, 0.25f);
  EXPECT_FLOAT_EQ(r->sharedMaterial()->GetColor("_Color").a, 0.2f);
  EXPECT_TRUE(r->enabled());
  // The end frame: hidden with the starting colour; destroyed at the end of that frame.
  kill->destroy_go_ = false;
  loop.RunFrames(1, 0.25f);
  EXPECT_TRUE(kill->finished());
  EXPECT_FALSE(r->enabled());
  EXPECT_FLOAT_EQ(r->sharedMaterial()->GetColor("_Color").a, 0.8f);
  // Reset shows the renderer again, so the same component can be played a second time, now with
  // the destruction switched back on.
  kill->Reset();
  EXPECT_TRUE(r->enabled());
  kill->destroy_go_ = true;
  kill->Play();
  loop.RunFrames(5, 0.25f);
  EXPECT_FALSE(ref);
}
