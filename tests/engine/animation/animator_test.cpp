// Animator with a controller, the legacy Animation component, and the order of the Animation phase.
#include "engine/animation/animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <limits>

#include "engine/core/time.h"
#include "tests/engine/animation/animation_test_support.h"

namespace engine::testing {
namespace {

// Drives an Animator, and in places a graph or the legacy component, frame by frame and reads the
// resulting pose, state records, events and log lines. The fixture builds a controller with one
// layer and two states, attaches it to a fresh object, and leaves "walk" playing from zero. The
// clips write the same property in ranges that do not overlap: walk gives x equal to its seconds
// and hit gives 10 plus its seconds. One float therefore tells which clip is playing, how far it
// is, and how a fade mixes the two.
class AnimatorTest : public AnimationTest {
 protected:
  // No default state is set, so the layer starts in the first one added, and walk must be added
  // before hit. The state names its speed parameter before that parameter exists, which is fine
  // because the controller is complete by the time the animator receives it.
  AnimatorTest() {
    walk = MoveClip("walk", 1.2f, 1.2f, WrapMode::Loop);
    hit = std::make_shared<AnimationClip>();
    hit->SetName("hit");
    hit->SetCurve("", "Transform", "localPosition.x", AnimationCurve::Linear(0, 10, 0.6f, 10.6f));
    controller = std::make_shared<AnimatorController>();
    controller->SetName("unit");
    int base = controller->AddLayer("Base Layer");
    controller->AddState(base, {"walk", walk});
    AnimatorState h("hit", hit);
    h.speedParameter = "hitSpeed";
    h.tag = "attack";
    controller->AddState(base, h);
    controller->AddParameter({"hitSpeed", AnimatorControllerParameterType::Float, 1});
    go = GameObject::Create("Unit");
    animator = go->AddComponent<Animator>();
    animator->SetRuntimeAnimatorController(controller);
  }
  float x() const { return go->transform()->localPosition().x; }
  // Turns the normalized time back into seconds, so that tests can compare with frame lengths: 0.5
  // of the way through hit is 0.5 * 0.6 = 0.3 s.
  static float Seconds(const AnimatorStateInfo& s) { return s.normalizedTime * s.length; }

  // Kept as members because some tests add events to walk after the animator already has the
  // controller, and those events must still fire.
  std::shared_ptr<AnimationClip> walk, hit;
  std::shared_ptr<AnimatorController> controller;
  GameObject* go;
  Animator* animator;
};

// States answer both to their short name and to the name prefixed with the layer, in IsName as
// well as in the hash lookup.
TEST_F(AnimatorTest, StartsInTheDefaultStateAndFindsStatesByHash) {
  EXPECT_EQ(animator->layerCount(), 1);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("walk"));
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Base Layer.walk"));
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).loop);
  struct Case {
    const char* name;
    int hash;
  };
  // The hashes are written out as literals so that any change to the hash function fails here.
  // They are signed, so a hash with its top bit set appears negative.
  const Case hashes[] = {{"walk", -1919845803}, {"Base Layer.walk", -1527898105}, {"idle", -601574123}, {"", 0}};
  for (const auto& k : hashes) EXPECT_EQ(Animator::StringToHash(k.name), k.hash) << k.name;
  EXPECT_TRUE(animator->HasState(0, Animator::StringToHash("hit")));
  EXPECT_TRUE(animator->HasState(0, Animator::StringToHash("Base Layer.hit")));
  EXPECT_FALSE(animator->HasState(0, Animator::StringToHash("idle")));
  // Layer 1 does not exist; asking about it must give false and not read out of range.
  EXPECT_FALSE(animator->HasState(1, Animator::StringToHash("hit")));
  loop.Step(0.5f);
  EXPECT_FLOAT_EQ(x(), 0.5f);
}

TEST_F(AnimatorTest, CrossFadeInFixedTimeWithAnOffsetStartsThatFarIn) {
  loop.Step(0.5f);
  // The duration of 0.1 and the offset of 0.25 are both seconds here, unlike in CrossFade. The
  // offset shows in the next state's record at once, before any frame has run.
  animator->CrossFadeInFixedTime("hit", 0.1f, 0, 0.25f);
  EXPECT_TRUE(animator->IsInTransition(0));
  EXPECT_FLOAT_EQ(Seconds(animator->GetNextAnimatorStateInfo(0)), 0.25f);
  loop.Step(0.05f);  // halfway: walk at 0.55 s, hit at 0.3 s
  // Both states keep advancing during the fade, so the mix is 0.275 + 5.15 = 5.425.
  EXPECT_NEAR(x(), 0.5f * 0.55f + 0.5f * 10.3f, 1e-4f);
  loop.Step(0.05f);
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("hit"));
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsTag("attack"));
  // hit started at 0.25 s and ran through both frames of the fade, so it becomes current at 0.35 s
  // and does not restart.
  EXPECT_NEAR(Seconds(animator->GetCurrentAnimatorStateInfo(0)), 0.35f, 1e-5f);
  EXPECT_NEAR(x(), 10.35f, 1e-4f);
}

TEST_F(AnimatorTest, NormalisedCrossFadesTakeTheirLengthFromTheStates) {
  // 0.5 of walk's 1.2 s: a fade of 0.6 s; the offset is a fraction of hit's 0.6 s.
  animator->CrossFade("hit", 0.5f, -1, 0.5f);
  // The layer argument of -1 names no layer in particular, and the state is still found on layer
  // 0.
  EXPECT_FLOAT_EQ(Seconds(animator->GetNextAnimatorStateInfo(0)), 0.3f);
  loop.Step(0.5f);
  EXPECT_TRUE(animator->IsInTransition(0));
  // 0.5 s and 0.1 s add up to the 0.6 s fade, which ends in this very frame.
  loop.Step(0.1f);
  EXPECT_FALSE(animator->IsInTransition(0));
  // A fade during a fade settles on the heavier state first.
  animator->CrossFadeInFixedTime("walk", 1.0f);
  // 0.6 s into a fade of 1 s, walk weighs 0.6 against 0.4 for hit, so the next fade starts from
  // walk.
  loop.Step(0.6f);
  animator->CrossFadeInFixedTime("hit", 1.0f);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("walk"));
  // Play cuts the running fade short, and its 0.5 is a fraction of walk: 0.5 * 1.2 = 0.6 s.
  animator->Play("walk", 0, 0.5f);
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_FLOAT_EQ(Seconds(animator->GetCurrentAnimatorStateInfo(0)), 0.6f);
}

// Bad arguments are checked together because none may leave a trace: the state, the parameter and
// the speed have to read as before after the whole series. A NaN that got into any of them would
// spread to every later time and pose.
TEST_F(AnimatorTest, MissingStatesLayersAndNumbersThatAreNotFiniteChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  animator->Play("nope");
  animator->CrossFade("hit", 0.5f, 3);
  animator->CrossFadeInFixedTime("hit", nan);
  animator->CrossFadeInFixedTime("hit", 0.1f, 0, std::numeric_limits<float>::infinity());
  animator->SetFloat("hitSpeed", nan);
  animator->SetFloat("nope", 1);
  animator->SetInteger("hitSpeed", 1);
  animator->SetSpeed(nan);
  animator->Update(nan);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("walk"));
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_EQ(animator->GetFloat("hitSpeed"), 1.0f);
  EXPECT_EQ(animator->speed(), 1.0f);
  // Play was called without a layer, and the message reports that as -1.
  EXPECT_TRUE(logs.Contains("Animator.Play: the state 'nope' could not be found (layer -1)")) << logs.All();
  EXPECT_TRUE(logs.Contains("Animator.CrossFade: the state 'hit' could not be found (layer 3)")) << logs.All();
  EXPECT_TRUE(logs.Contains("Animator.SetFloat: parameter 'nope' does not exist"));
  EXPECT_TRUE(logs.Contains("Animator.SetInteger: parameter 'hitSpeed' is of another type"));
  EXPECT_TRUE(logs.Contains("Animator.CrossFadeInFixedTime: the transition duration is not a finite number; refused"));
}

// The warning names the state as the caller gave it; only a call by hash gives the hash.
TEST_F(AnimatorTest, AMissingStateIsNamedAsTheCallerGaveIt) {
  struct Case {
    std::function<void()> call;
    std::string line;
  };
  // The calls are wrapped in functions so that they run only once the loop has its own log
  // listener in place.
  const Case cases[] = {
      {[&] { animator->Play("Wlak", 0); }, "Animator.Play: the state 'Wlak' could not be found (layer 0)"},
      {[&] { animator->PlayInFixedTime("Wlak"); }, "Animator.PlayInFixedTime: the state 'Wlak' could not be found (layer -1)"},
      {[&] { animator->CrossFade("Wlak", 0.1f); }, "Animator.CrossFade: the state 'Wlak' could not be found (layer -1)"},
      {[&] { animator->CrossFadeInFixedTime("Wlak", 0.1f, 0); },
       "Animator.CrossFadeInFixedTime: the state 'Wlak' could not be found (layer 0)"},
      // CRC-32 of "Wlak" read as a signed number.
      {[&] { animator->Play(Animator::StringToHash("Wlak"), 0); },
       "Animator.Play: the state could not be found (hash " + std::to_string(Animator::StringToHash("Wlak")) + ", layer 0)"},
  };
  for (const Case& c : cases) {
    // A new listener for each case hears only that case's call, and its destructor unsubscribes
    // it. Comparing the whole text also proves that the call logs exactly one line.
    LogLines seen;
    c.call();
    EXPECT_EQ(seen.All(), c.line + "\n");
  }
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("walk")) << "nothing changed";
}

// The state's advance is the frame time multiplied by the time scale, the animator's speed and the
// state's speed parameter; the unscaled mode leaves out the time scale.
TEST_F(AnimatorTest, StepsFollowTheUpdateModeTheSpeedAndTheSpeedParameter) {
  struct Case {
    const char* name;
    AnimatorUpdateMode mode;
    float time_scale, speed, hit_speed;
    float seconds;  // into "hit" after one frame of 0.5 s
  };
  // The speed 2 row expects 1.0 s although hit lasts 0.6 s: the state's time runs on past the end
  // of a clip that does not loop, to a normalized time of about 1.67.
  const Case cases[] = {
      {"normal", AnimatorUpdateMode::Normal, 1, 1, 1, 0.5f},
      {"speed 2", AnimatorUpdateMode::Normal, 1, 2, 1, 1.0f},
      {"speed parameter 0.5", AnimatorUpdateMode::Normal, 1, 1, 0.5f, 0.25f},
      {"time scale 0", AnimatorUpdateMode::Normal, 0, 1, 1, 0},
      {"unscaled at time scale 0", AnimatorUpdateMode::UnscaledTime, 0, 1, 1, 0.5f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    animator->SetUpdateMode(k.mode);
    animator->SetSpeed(k.speed);
    animator->SetFloat("hitSpeed", k.hit_speed);
    // Starting again from 0 keeps the time reached in one row out of the next.
    animator->Play("hit", 0, 0);
    Time::SetTimeScale(k.time_scale);
    loop.Step(0.5f);
    // The time scale is global, so it is put back at once, before the check, and cannot affect the
    // next row or another test.
    Time::SetTimeScale(1);
    EXPECT_NEAR(Seconds(animator->GetCurrentAnimatorStateInfo(0)), k.seconds, 1e-5f);
  }
}

// The 0.5 s that pass while disabled are lost, not saved up: the update by hand starts from 0 and
// gives 0.25, not 0.75.
TEST_F(AnimatorTest, ADisabledAnimatorStandsStillButUpdateByHandEvaluates) {
  animator->SetEnabled(false);
  loop.Step(0.5f);
  EXPECT_FLOAT_EQ(Seconds(animator->GetCurrentAnimatorStateInfo(0)), 0);
  animator->Update(0.25f);
  EXPECT_FLOAT_EQ(x(), 0.25f);
}

// Two animators share one graph, so evaluating the whole graph for one of them would also move the
// other and fire its events. The graph is never set playing; the only time it gets comes from the
// call by hand.
TEST_F(AnimatorTest, UpdateByHandOfAGraphDrivenAnimatorEvaluatesOnlyItsOwnOutput) {
  PlayableGraph g = PlayableGraph::Create("two units");
  GameObject* other = GameObject::Create("Other");
  auto* other_animator = other->AddComponent<Animator>();
  auto* other_probe = other->AddComponent<EventProbe>();
  auto clip = MoveClip("walk", 1, 1, WrapMode::Loop);
  // At 0.1 s the event lies within the 0.25 s update, so the other probe would record it if its
  // output were evaluated.
  clip->AddEvent({0.1f, "OnCustomAnimEvent"});
  Playable mine = AnimationClipPlayable::Create(g, clip);
  Playable theirs = AnimationClipPlayable::Create(g, clip);
  AnimationPlayableOutput::Create(g, "mine", animator).SetSourcePlayable(mine);
  AnimationPlayableOutput::Create(g, "theirs", other_animator).SetSourcePlayable(theirs);
  animator->SetEnabled(false);  // by hand works while disabled, as for a controller
  animator->Update(0.25f);
  // walk from the controller would also give x = 0.25, so the playable's own time is what proves
  // that the graph was used.
  EXPECT_DOUBLE_EQ(mine.GetTime(), 0.25);
  EXPECT_FLOAT_EQ(x(), 0.25f);
  EXPECT_DOUBLE_EQ(theirs.GetTime(), 0.0);
  EXPECT_FLOAT_EQ(other->transform()->localPosition().x, 0.0f);
  EXPECT_TRUE(other_probe->got.empty());
  g.Destroy();
}

// A handler sees the state as it is at the end of the frame's step, since the record equals the
// one read after the frame. With no fade running, the clip's weight is 1.
TEST_F(AnimatorTest, EventsCarryTheAnimatorsStateRecord) {
  auto* probe = go->AddComponent<EventProbe>();
  walk->AddEvent({0.1f, "OnCustomAnimEvent"});
  loop.Step(0.2f);
  ASSERT_EQ(probe->got.size(), 1u);
  const AnimationEvent& e = probe->got[0];
  EXPECT_EQ(e.animatorStateInfo, animator->GetCurrentAnimatorStateInfo(0));
  EXPECT_EQ(e.animatorStateInfo.fullPathHash, Animator::StringToHash("Base Layer.walk"));
  EXPECT_EQ(e.animatorClipInfo.clip, walk);
  EXPECT_FLOAT_EQ(e.animatorClipInfo.weight, 1);
}

TEST_F(AnimatorTest, TheAnimationPhaseRunsGraphsThenAnimatorsThenLegacyComponents) {
  // Static because the handler captures nothing and stays registered after the test ends. It is
  // cleared in case the test runs more than once in a process.
  static std::vector<std::string> order;
  order.clear();
  AnimationEventHandlers::Register<EventProbe>("OnOrder", [](EventProbe& p, const AnimationEvent&) {
    order.push_back(p.gameObject()->name());
  });
  auto clip = MoveClip("step", 1, 1, WrapMode::Loop);
  // An event at time 0 has to fire in the first frame, so a single step is enough to show the
  // order, with no loop of the clip to repeat it.
  clip->AddEvent({0, "OnOrder"});
  // Made in the reverse order of the phase.
  GameObject* legacy = GameObject::Create("legacy");
  legacy->AddComponent<EventProbe>();
  auto* anim = legacy->AddComponent<Animation>();
  anim->SetClip(clip);
  anim->AddClip(clip);
  go->AddComponent<EventProbe>();
  go->SetName("animator");
  walk->AddEvent({0, "OnOrder"});
  GameObject* driven = GameObject::Create("graph");
  driven->AddComponent<EventProbe>();
  PlayableGraph g = PlayableGraph::Create("graph");
  AnimationPlayableOutput::Create(g, "anim", driven->AddComponent<Animator>())
      .SetSourcePlayable(AnimationClipPlayable::Create(g, clip));
  // The frame loop advances a graph only while it plays, whereas the animator and the legacy
  // component start by themselves.
  g.Play();
  loop.Step(0.1f);
  EXPECT_EQ(order, (std::vector<std::string>{"graph", "animator", "legacy"}));
}

TEST_F(AnimatorTest, LegacyAnimationPlaysCrossFadesAndStopsAClipThatDoesNotLoop) {
  GameObject* obj = GameObject::Create("Door");
  auto* anim = obj->AddComponent<Animation>();
  // Keeps the component still until the test plays a clip itself.
  anim->SetPlayAutomatically(false);
  anim->AddClip(MoveClip("idle", 1, 0, WrapMode::Loop));
  anim->AddClip(MoveClip("open", 1, 4, WrapMode::Loop));
  // The clip is registered under a name other than its own, and the name given here is the one
  // that Play takes.
  anim->AddClip(hit, "slam");
  EXPECT_FALSE(anim->Play("nope"));
  EXPECT_TRUE(logs.Contains("Animation.Play: the animation state nope could not be played"));
  ASSERT_TRUE(anim->Play("idle"));
  loop.Step(0.25f);
  anim->CrossFade("open", 0.5f);
  loop.Step(0.25f);
  // 0.25 s of the 0.5 s fade gives each clip half the weight. idle holds x at 0, so the pose is
  // half of what open gives.
  EXPECT_FLOAT_EQ(anim->GetState("idle")->weight, 0.5f);
  EXPECT_FLOAT_EQ(anim->GetState("open")->weight, 0.5f);
  EXPECT_FLOAT_EQ(obj->transform()->localPosition().x, 0.5f * 1.0f);  // open at 0.25 s: 1
  loop.Step(0.25f);
  // The clip that was faded out is stopped, not left running at weight 0.
  EXPECT_FALSE(anim->IsPlaying("idle"));
  EXPECT_TRUE(anim->IsPlaying("open"));
  anim->Play("slam");
  // Four frames of 0.25 s take slam well past its 0.6 s, so the end falls inside a frame and the
  // pose must still land exactly on the last key.
  loop.RunFrames(4, 0.25f);
  EXPECT_FALSE(anim->isPlaying());
  EXPECT_FLOAT_EQ(obj->transform()->localPosition().x, 10.6f);  // its last pose stays
}

}  // namespace
}  // namespace engine::testing
