// The end-of-life fade and the operations on a whole effect object.
#include <gtest/gtest.h>

#include <memory>

#include "apps/registration/registration.h"
#include "effects/effect_delay_kill.h"
#include "effects/effect_object_wrap.h"
#include "effects/effect_transform_anims.h"
#include "engine/animation/animator.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gui/image.h"
#include "engine/particles/particle_system.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/sdks/skeletal_animation_graphic.h"
#include "host/game_object_manual_wrap.h"
#include "ui/ui_particle_system.h"
#include "units/playable_animator.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector3;

// The operations on an effect work on everything below its root, so the tests build small trees
// with this.
GameObject* Child(GameObject* parent, const char* name) {
  auto* go = GameObject::Create(name);
  go->transform()->SetParent(parent->transform(), false);
  return go;
}

// Makes a new material on each call, so a fade on one object cannot change the colour that another
// object starts from.
std::shared_ptr<engine::Material> Mat(const Color& c) {
  auto m = std::make_shared<engine::Material>(engine::Shader::Create("Fx/Fade"));
  m->SetColor("_Color", c);
  return m;
}

}  // namespace

TEST(EffectDelayKill, FadesItsRendererThenHidesItGivesTheColourBackAndDestroysItsObject) {
  engine::FrameLoop loop;
  auto* go = GameObject::Create("ghost");
  auto* r = go->AddComponent<engine::MeshRenderer>();
  auto mat = Mat(Color(1, 0.5f, 0.25f, 0.8f));
  r->SetSharedMaterial(mat);
  auto* kill = go->AddComponent<EffectDelayKill>();
  // A removal differs from the other animations in its defaults: it neither loops nor starts on
  // its own, so adding it to an object changes nothing until Play.
  EXPECT_FALSE(kill->is_loop_);
  EXPECT_FALSE(kill->auto_play_);
  EXPECT_FALSE(kill->is_play_);
  kill->fade_ = true;
  kill->destroy_go_ = true;
  // The Ref turns false once the object is destroyed, so the test can ask about it without
  // touching the dead pointer.
  engine::Ref<GameObject> ref(go);
  kill->Play();
  EXPECT_TRUE(kill->is_killing_);
  EXPECT_TRUE(kill->use_props_);
  loop.RunFrames(1, 0.25f);
  // Progress 0.25: the material's colour with alpha 0.8 x 0.75, drawn through the property block; read in
  // linear space and written in gamma space, the colour itself comes back unchanged.
  engine::MaterialPropertyBlock block;
  r->GetPropertyBlock(block);
  const Color c = block.GetColor("_Color");
  EXPECT_NEAR(c.a, 0.6f, 1e-5f);
  EXPECT_NEAR(c.g, 0.5f, 1e-5f);
  EXPECT_NEAR(c.b, 0.25f, 1e-5f);
  // The shared material still has its full alpha, so other objects drawn with it do not fade
  // along.
  EXPECT_EQ(mat->GetColor("_Color"), Color(1, 0.5f, 0.25f, 0.8f));
  // Progress 0.75 is not the end yet: the renderer is still on and the object still exists.
  loop.RunFrames(2, 0.25f);
  EXPECT_TRUE(r->enabled());
  EXPECT_TRUE(ref);
  loop.RunFrames(1, 0.25f);  // the end: hidden with the starting colour, then destroyed
  EXPECT_FALSE(ref);
}

TEST(EffectDelayKill, WithoutARendererItFadesTheGraphicAndResetGivesEverythingBack) {
  engine::FrameLoop loop;
  auto* go = GameObject::Create("icon");
  auto* image = go->AddComponent<engine::Image>();
  image->SetColor(Color(0.2f, 0.4f, 0.6f, 1.0f));
  auto* kill = go->AddComponent<EffectDelayKill>();
  kill->fade_ = true;
  kill->time_ = 2.0f;
  kill->Play();
  // 0.5 s of 2 s is progress 0.25, so the alpha is 1 x 0.75.
  loop.RunFrames(2, 0.25f);
  EXPECT_NEAR(image->color().a, 0.75f, 1e-6f);
  // Reset in the middle of a fade stops the clock and puts back the colour that was there at Play,
  // not the half-faded one.
  kill->Reset();
  EXPECT_FALSE(kill->is_killing_);
  EXPECT_FALSE(kill->is_play_);
  EXPECT_EQ(image->color(), Color(0.2f, 0.4f, 0.6f, 1.0f));
  EXPECT_TRUE(image->enabled());
  kill->Play();
  // Nine frames make 2.25 s, past the 2 s, so the fade has ended and hidden the image. Its colour
  // is already back to the start, which is why showing it again needs no further repair.
  loop.RunFrames(9, 0.25f);
  EXPECT_FALSE(image->enabled());
  EXPECT_EQ(image->color(), Color(0.2f, 0.4f, 0.6f, 1.0f));
  kill->Reset();
  EXPECT_TRUE(image->enabled());
  kill->Reset();  // not killing: nothing
  EXPECT_TRUE(image->enabled());
}

// A part with its own fade plays it, while the other mesh renderers and active graphics are
// switched off at once. Clearing has to undo both, so that the effect object can be used again.
TEST(EffectObjectWrap, BeginDelayKillWaitsForTheLongestFadeAndClearDelayKillRestoresAll) {
  engine::FrameLoop loop;
  auto* fx = GameObject::Create("fx");
  auto* body = Child(fx, "body");
  auto* body_r = body->AddComponent<engine::MeshRenderer>();
  body_r->SetSharedMaterial(Mat(Color(1, 1, 1, 1)));
  auto* fade = body->AddComponent<EffectDelayKill>();
  fade->time_ = 2.0f;
  fade->speed_ = 0.5f;
  fade->fade_ = true;
  auto* spark = Child(fx, "spark");
  auto* spark_r = spark->AddComponent<engine::MeshRenderer>();
  auto* hidden = Child(fx, "hidden");  // inactive: its renderer still counts, its graphic does not
  auto* hidden_r = hidden->AddComponent<engine::MeshRenderer>();
  auto* hidden_g = hidden->AddComponent<engine::Image>();
  hidden->SetActive(false);
  auto* label = Child(fx, "label");
  auto* label_g = label->AddComponent<engine::Image>();

  // time_ x speed_: 2 x 0.5.
  EXPECT_FLOAT_EQ(EffectObjectWrap::BeginDelayKill(*fx), 1.0f);
  EXPECT_TRUE(fade->is_killing_);
  EXPECT_TRUE(fade->is_play_);
  // This part has no EffectDelayKill, so nothing would fade it out and it is hidden straight away.
  EXPECT_FALSE(spark_r->enabled());
  EXPECT_FALSE(hidden_r->enabled());
  EXPECT_TRUE(hidden_g->enabled());
  EXPECT_FALSE(label_g->enabled());
  EXPECT_TRUE(body_r->enabled());
  loop.RunFrames(4, 0.25f);  // at speed 0.5, clock 0.5 of 2: alpha 0.75
  engine::MaterialPropertyBlock block;
  body_r->GetPropertyBlock(block);
  EXPECT_NEAR(block.GetColor("_Color").a, 0.75f, 1e-5f);

  EffectObjectWrap::ClearDelayKill(*fx);
  EXPECT_FALSE(fade->is_killing_);
  EXPECT_FALSE(fade->is_play_);
  EXPECT_TRUE(spark_r->enabled());
  // Clearing must reach inactive children as well, since the renderer of this one was switched off
  // along with the rest.
  EXPECT_TRUE(hidden_r->enabled());
  EXPECT_TRUE(label_g->enabled());
  EXPECT_TRUE(body_r->enabled());
  // The block is read again because it holds a copy of the values. It must now carry the starting
  // colour; left at alpha 0.75, the body would stay half faded.
  body_r->GetPropertyBlock(block);
  EXPECT_NEAR(block.GetColor("_Color").a, 1.0f, 1e-5f);
  EXPECT_NEAR(block.GetColor("_Color").r, 1.0f, 1e-5f);

  // Nothing to fade: no wait.
  auto* bare = GameObject::Create("bare");
  EXPECT_FLOAT_EQ(EffectObjectWrap::BeginDelayKill(*bare), 0.0f);
}

TEST(EffectObjectWrap, FastForwardEndsAPlayingOneSecondAnimationAndLeavesStoppedOnesAlone) {
  engine::FrameLoop loop;
  auto* fx = GameObject::Create("fx");
  auto* grow = Child(fx, "grow")->AddComponent<EffectScaleAnim>();
  // The loop is off so that 1.5 s runs into the end at 1.0; a looping clock would wrap to 0.5 and
  // go on playing.
  grow->is_loop_ = false;
  grow->Play();
  auto* idle = Child(fx, "idle")->AddComponent<EffectScaleAnim>();
  // The animation is stopped and set to time 0 by hand, so its scale is known to be 1 and any
  // change could come only from the fast-forward.
  idle->Stop();
  idle->SetTime(0.0f);
  EffectObjectWrap::FastForwardEffect(*fx, 1.5f);
  EXPECT_FALSE(grow->is_play_);
  EXPECT_FLOAT_EQ(grow->cur_time_, 1.0f);
  EXPECT_EQ(grow->transform()->localScale(), Vector3(2, 2, 2));
  EXPECT_EQ(idle->transform()->localScale(), Vector3(1, 1, 1));
}

// An effect mixes several kinds of clock, and a kind left out would run at its own speed or freeze
// in a paused game. The inactive child is there because it has to have the right settings when it
// is shown later.
TEST(EffectObjectWrap, SpeedAndUnscaledTimeReachEveryKindOfClockBelowTheObject) {
  engine::FrameLoop loop;
  auto* fx = GameObject::Create("fx");
  auto* anim = Child(fx, "anim")->AddComponent<EffectScaleAnim>();
  auto* sleeping = Child(fx, "sleeping");
  auto* asleep_anim = sleeping->AddComponent<EffectScaleAnim>();
  sleeping->SetActive(false);
  auto* unit = Child(fx, "unit");
  auto* animator = unit->AddComponent<engine::Animator>();
  auto* playable = unit->AddComponent<PlayableAnimation::PlayableAnimator>();
  auto* skeletal = Child(fx, "skeletal")->AddComponent<engine::SkeletalAnimationGraphic>();

  EffectObjectWrap::SetUseUnscaledTime(*fx, true);
  EXPECT_TRUE(anim->use_unscale_time);
  EXPECT_TRUE(asleep_anim->use_unscale_time);
  EXPECT_EQ(animator->updateMode(), engine::AnimatorUpdateMode::UnscaledTime);
  EXPECT_EQ(playable->graph.GetTimeUpdateMode(), engine::DirectorUpdateMode::UnscaledGameTime);
  EXPECT_TRUE(skeletal->unscaledTime);
  EffectObjectWrap::SetUseUnscaledTime(*fx, false);
  EXPECT_EQ(animator->updateMode(), engine::AnimatorUpdateMode::Normal);
  EXPECT_FALSE(skeletal->unscaledTime);

  EffectObjectWrap::SetEffectPlaySpeed(*fx, 0.5f);
  EXPECT_FLOAT_EQ(anim->GetSpeed(), 0.5f);
  EXPECT_FLOAT_EQ(asleep_anim->speed_, 0.5f);
  EXPECT_FLOAT_EQ(animator->speed(), 0.5f);
  // These two checks stop the test before the loop looks into a missing controller or passes
  // without having looked at a layer list.
  ASSERT_TRUE(playable->controller);
  ASSERT_FALSE(playable->controller->state_layers.empty());
  // The speed is held by the mixer of each layer, so all of them are checked; an entry without a
  // layer is passed over.
  for (const auto& layer : playable->controller->state_layers)
    if (layer) EXPECT_FLOAT_EQ(layer->mixer().GetSpeed(), 0.5f);
}

TEST(EffectObjectWrap, ResetClearsTrailsAndCheckParticleAliveLooksForActiveMeshRenderers) {
  engine::FrameLoop loop;
  auto* fx = GameObject::Create("fx");
  auto* trail = Child(fx, "trail")->AddComponent<engine::TrailRenderer>();
  trail->AddPosition(Vector3(0, 0, 0));
  trail->AddPosition(Vector3(1, 0, 0));
  // Makes sure that the trail has points first, since an empty one would pass the check after the
  // reset without proving anything.
  ASSERT_EQ(trail->positionCount(), 2);
  EffectObjectWrap::ResetEffect(*fx);
  EXPECT_EQ(trail->positionCount(), 0);

  EXPECT_FALSE(EffectObjectWrap::CheckParticleAlive(*fx));  // a trail is not a mesh
  auto* body = Child(fx, "body");
  auto* mr = body->AddComponent<engine::MeshRenderer>();
  EXPECT_TRUE(EffectObjectWrap::CheckParticleAlive(*fx));
  // A mesh renderer counts only while it is enabled and its object is active; this switches off
  // the first condition, and the skinned one below loses the second.
  mr->SetEnabled(false);
  EXPECT_FALSE(EffectObjectWrap::CheckParticleAlive(*fx));
  auto* skin = Child(fx, "skin");
  skin->AddComponent<engine::SkinnedMeshRenderer>();
  EXPECT_TRUE(EffectObjectWrap::CheckParticleAlive(*fx));
  skin->SetActive(false);
  EXPECT_FALSE(EffectObjectWrap::CheckParticleAlive(*fx));
}

TEST(EffectObjectWrap, ParticleSystemsFollowTheOperationsAndOnlyOrdinaryLifetimesLengthenTheWait) {
  engine::FrameLoop loop;
  auto* fx = GameObject::Create("fx");
  auto* burst_go = Child(fx, "burst");
  auto* burst = burst_go->AddComponent<engine::ParticleSystem>();
  auto* burst_r = burst_go->AddComponent<engine::ParticleSystemRenderer>();
  // The seed is not drawn anew on each run, which helps to keep the particle counts below
  // repeatable.
  burst->main.useAutoRandomSeed = false;
  burst->emission.rateOverTime = 10.0f;
  burst->main.startLifetime = 5.0f;
  auto* aura = Child(fx, "aura")->AddComponent<engine::ParticleSystem>();
  // Emits nothing by itself, so the only particle it will have is the one put in by hand further
  // down.
  aura->emission.rateOverTime = 0.0f;
  auto* sparks = Child(fx, "sparks")->AddComponent<UIParticleSystem>();

  EffectObjectWrap::SetUseUnscaledTime(*fx, false);
  EXPECT_FALSE(sparks->useUnscaledTime);
  EffectObjectWrap::SetUseUnscaledTime(*fx, true);
  EXPECT_TRUE(burst->main.useUnscaledTime);
  EXPECT_TRUE(sparks->useUnscaledTime);
  EffectObjectWrap::SetEffectPlaySpeed(*fx, 1.0f);
  EXPECT_FLOAT_EQ(aura->main.simulationSpeed, 1.0f);
  EffectObjectWrap::SetEffectPlaySpeed(*fx, 2.0f);
  EXPECT_FLOAT_EQ(burst->main.simulationSpeed, 2.0f);
  EffectObjectWrap::SetEffectPlaySpeed(*fx, 1.0f);

  // Restarted and run 1.25 s: the particles born at 0.1, 0.2, ..., 1.2; then it plays on.
  loop.RunFrames(3, 0.25f);
  EffectObjectWrap::FastForwardEffect(*fx, 1.25f);
  EXPECT_EQ(burst->particleCount(), 12);
  EXPECT_TRUE(burst->isPlaying());
  EXPECT_TRUE(EffectObjectWrap::CheckParticleAlive(*fx));

  // The last particle of the aura has 120 s left: too long to wait for; the burst's last one 3.9 s.
  engine::Particle lasting;
  lasting.startLifetime = lasting.remainingLifetime = 120.0f;
  aura->SetParticles(&lasting, 1);
  const float burst_left = burst->particles().back().remainingLifetime;
  EXPECT_NEAR(burst_left, 5.0f - 0.05f, 1e-4f);  // born at 1.2, 1.25 s into the run
  // The result is the longest remaining life among the ordinary particles. The 120 s of the aura
  // is passed over, since waiting for it would keep the effect around for two minutes.
  EXPECT_FLOAT_EQ(EffectObjectWrap::BeginDelayKill(*fx), burst_left);
  EXPECT_FALSE(burst->isEmitting());
  EXPECT_EQ(burst->particleCount(), 12);  // the live ones go on
  EXPECT_TRUE(burst_r->enabled());        // a particle system's renderer stays on
  // Switched off by hand, so that a clearing which wrongly turned on every renderer would be
  // noticed.
  burst_r->SetEnabled(false);
  EffectObjectWrap::ClearDelayKill(*fx);
  EXPECT_FALSE(burst_r->enabled());       // and is left alone when cleared
  // Clearing brings renderers and graphics back but does not start the emission again.
  EXPECT_FALSE(burst->isEmitting());

  // Unlike the delayed removal, a reset drops the live particles at once, so nothing is left for
  // CheckParticleAlive to find.
  EffectObjectWrap::ResetEffect(*fx);
  EXPECT_EQ(burst->particleCount(), 0);
  EXPECT_EQ(aura->particleCount(), 0);
  EXPECT_FALSE(EffectObjectWrap::CheckParticleAlive(*fx));
}

// The row gives the number of 0.25 s steps until the renderer is hidden: a time of 0.5 needs two,
// a time of 0 ends in the first step, and a negative time ends within Play, before any step.
TEST(EffectDelayKill, EndsAtItsTimeWhateverTheCurveAndARemovalOfNoLengthEndsInItsFirstStep) {
  struct Case {
    const char* what;
    float time;
    bool flat_curve;  // a process that stays at 0
    int steps_to_end;
  } cases[] = {
      {"ordinary", 0.5f, false, 2},
      {"no length", 0.0f, false, 1},
      {"negative length: ends in Play", -1.0f, false, 0},
      {"a curve that ends at 0 still ends at the time", 0.5f, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::FrameLoop loop;
    auto* go = GameObject::Create("fade");
    auto* r = go->AddComponent<engine::MeshRenderer>();
    r->SetSharedMaterial(Mat(Color(1, 0.5f, 0.25f, 0.8f)));
    auto* kill = go->AddComponent<EffectDelayKill>();
    kill->fade_ = true;
    kill->time_ = c.time;
    // A process that stays at 0 never fades anything. The removal must still end, so the end has
    // to depend on the time and not on the curve reaching 1.
    if (c.flat_curve) kill->process_ = engine::AnimationCurve::Constant(0, 1, 0);
    kill->Play();
    for (int i = 0; i < c.steps_to_end; ++i) {
      // Checked before each step, so that an end which comes too early is caught as well as one
      // that comes too late.
      EXPECT_TRUE(r->enabled()) << "step " << i;
      loop.Step(0.25f);
    }
    EXPECT_FALSE(r->enabled());
    engine::MaterialPropertyBlock block;
    r->GetPropertyBlock(block);
    EXPECT_NEAR(block.GetColor("_Color").a, 0.8f, 1e-5f);  // the colour it started with, given back
    EXPECT_NEAR(block.GetColor("_Color").g, 0.5f, 1e-5f);
  }
}

TEST(EffectDelayKill, GhostsOfNoLifetimeGoWithTheirBakedMeshesInTheFirstFrame) {
  registration::RegisterAllTypes();  // the ghosts' delayed removal comes from the effects' registration
  engine::FrameLoop loop;
  auto unit_shader = engine::Shader::Create("Game/Unit");
  auto rim = engine::Shader::Create("Game/Effect/RimLight Blend");
  auto unit = std::make_shared<engine::Material>(unit_shader);
  unit->SetOverrideTag("RenderObjectType", "GameUnit");
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  mesh->SetTriangles({0, 1, 2});
  // The unit has one skinned part and one plain mesh part, so both ways of making a ghost are used
  // and CreateGhost should report two.
  auto* hero = GameObject::Create("Hero");
  auto* skin = Child(hero, "Body")->AddComponent<engine::SkinnedMeshRenderer>();
  skin->SetSharedMesh(mesh);
  skin->SetSharedMaterial(unit);
  auto* sword = Child(hero, "Sword");
  sword->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
  sword->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(unit);

  ASSERT_EQ(GameObjectManualWrap::CreateGhost(*hero, Color::white, Color::red, 0.5f, 0.0f), 2);
  GameObject* body_ghost = GameObject::Find("SampleModel_Body");
  ASSERT_NE(body_ghost, nullptr);
  engine::Ref<GameObject> body_ref(body_ghost);
  engine::Ref<GameObject> sword_ref(GameObject::Find("SampleModel_Sword"));
  // Held weakly, because a shared pointer in the test would keep the baked mesh alive and hide a
  // leak.
  std::weak_ptr<engine::Mesh> baked = body_ghost->GetComponent<engine::MeshFilter>()->sharedMesh();
  // The mesh must exist before the step; otherwise the last check would pass even if nothing had
  // ever been baked.
  ASSERT_FALSE(baked.expired());
  loop.Step(0.25f);
  EXPECT_FALSE(body_ref);
  EXPECT_FALSE(sword_ref);
  // No owner is left once the ghost is gone, so the mesh baked for it is freed with it.
  EXPECT_TRUE(baked.expired());
}
