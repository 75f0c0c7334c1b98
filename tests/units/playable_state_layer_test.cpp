// Animation layers: fades and their speeds, slots, the stops of finished fades and once-clips, weight
// normalisation, and the layer's messages. The layer is updated by hand here, as the controller's driver
// does once per evaluation; node times are set where a test needs them to have moved.
#include "units/playable_state_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "engine/animation/animation_clip.h"
#include "engine/core/frame_loop.h"
#include "tests/engine/content/content_test_support.h"

namespace {

using namespace PlayableAnimation;
using engine::WrapMode;

// The clip's only curve ends at the given length, which makes that its duration. Looping is the
// default so that no state stops by itself in tests about fades and weights.
std::shared_ptr<engine::AnimationClip> Clip(const char* name, float length, WrapMode mode = WrapMode::Loop) {
  auto c = std::make_shared<engine::AnimationClip>();
  c->SetName(name);
  c->SetCurve("Hips", "Transform", "localPosition.x", engine::AnimationCurve::Linear(0, 0, length, 1));
  c->SetWrapMode(mode);
  return c;
}

class StateLayer : public ::testing::Test {
 protected:
  // States are added but none is enabled; each test starts what it needs. The lengths 1, 2 and 4 s
  // differ so that fades measured in a state's own duration give different speeds.
  StateLayer() {
    layer.AddState("idle", false, Clip("idle", 1), nullptr, 1);
    layer.AddState("run", false, Clip("run", 2), nullptr, 1);
    layer.AddState("walk", false, Clip("walk", 4), nullptr, 1);
  }
  std::shared_ptr<PlayableStateInfo> S(const char* name) { return layer.FindState(name); }
  // Goes through the state's slot, so it is meaningful only while the state is active and holds
  // one.
  float MixerWeight(const char* name) { return layer.mixer().GetInputWeight(S(name)->index); }
  void Updates(int n, float dt) {
    for (int i = 0; i < n; ++i) layer.Update(dt);
  }

  engine::FrameLoop loop;
  engine::testing::LogCapture logs;
  engine::PlayableGraph graph = engine::PlayableGraph::Create("Unit");
  // Members are built in the order they are declared and destroyed in reverse, so the layer must
  // stay below the graph it is built on.
  PlayableStateLayer layer{0, graph, std::make_shared<PlayableAnimatorParameter>()};
};

TEST_F(StateLayer, ACrossFadeMovesBothWeightsAtTheSpeedOfItsTimeAndStopsTheStateThatLeft) {
  layer.EnableState("idle", 0);
  layer.Update(0.0625f);
  EXPECT_TRUE(layer.mixer().IsInputConnected(S("idle")->index));
  EXPECT_EQ(MixerWeight("idle"), 1);

  // Each weight has a distance of 1 to cover in 0.25 s, hence a speed of 4. A step of 0.0625 s
  // moves it by 0.25, and the two always sum to 1, so normalising leaves them unchanged.
  layer.Crossfade("run", 0, 0.25f, false);
  EXPECT_FLOAT_EQ(S("idle")->fade_speed, 4);
  EXPECT_FLOAT_EQ(S("run")->fade_speed, 4);
  layer.Update(0.0625f);
  EXPECT_FLOAT_EQ(S("idle")->weight, 0.75f);
  EXPECT_FLOAT_EQ(S("run")->weight, 0.25f);
  EXPECT_FLOAT_EQ(MixerWeight("run"), 0.25f);
  EXPECT_EQ(layer.mixer().GetInputCount(), 2);

  Updates(2, 0.0625f);
  EXPECT_TRUE(layer.active_state_dict.Contains("idle"));
  // The fourth step takes idle to 0. A state that faded out is not merely silent: it is disabled,
  // paused, dropped from the active states and disconnected, and its slot is empty for the next
  // one.
  layer.Update(0.0625f);  // 0.25 s in
  const auto idle = S("idle");
  EXPECT_FALSE(idle->enabled);
  EXPECT_EQ(idle->weight, 0);
  EXPECT_FALSE(layer.active_state_dict.Contains("idle"));
  EXPECT_TRUE(layer.index2state_list[0].empty());
  EXPECT_FALSE(layer.mixer().IsInputConnected(0));
  EXPECT_EQ(idle->playable.GetPlayState(), engine::PlayState::Paused);
  EXPECT_EQ(S("run")->weight, 1);
  EXPECT_FALSE(S("run")->fading);
  EXPECT_EQ(MixerWeight("run"), 1);
}

TEST_F(StateLayer, ARepeatedCrossFadeKeepsTheFasterFadesAndRestartsTheTarget) {
  layer.EnableState("idle", 0);
  layer.Update(0.05f);
  layer.Crossfade("run", 0, 0.25f, false);
  layer.Update(0.1f);  // idle 0.6, run 0.4
  S("run")->playable.SetTime(0.7);
  // Idle has 0.6 left, and 0.6 / 0.25 s = 2.4. Taking the slower speed would let repeated calls
  // stretch a fade without end, so 4 stays; only run's time goes back to 0.
  layer.Crossfade("run", 0, 0.25f, false);  // new speeds 2.4 < 4: ignored
  EXPECT_FLOAT_EQ(S("idle")->fade_speed, 4);
  EXPECT_FLOAT_EQ(S("run")->fade_speed, 4);
  EXPECT_EQ(S("run")->playable.GetTime(), 0);
  layer.Update(0.1f);
  EXPECT_NEAR(S("idle")->weight, 0.2f, 1e-5f);
  // Idle has 0.2 left and the step is worth 0.4, so the weight must stop at 0 and not go below it.
  layer.Update(0.1f);
  EXPECT_FALSE(layer.active_state_dict.Contains("idle"));
  EXPECT_EQ(S("run")->weight, 1);
}

TEST_F(StateLayer, NoBlendTimeEnablesAtOnceAndANegativeOneCountsAsNone) {
  // NaN is in the list because every ordered comparison with it is false; it has to end up on the
  // same path as 0 and not in a division.
  for (float blend : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(blend);
    layer.EnableState("idle", 0);
    layer.Update(0.05f);
    layer.Crossfade("run", 0.5f, blend, false);
    EXPECT_FALSE(S("idle")->enabled);  // stopped in the call
    EXPECT_EQ(S("run")->weight, 1);
    EXPECT_FLOAT_EQ(S("run")->cur_time, 0.5f);
    layer.Update(0.05f);
    EXPECT_FALSE(layer.active_state_dict.Contains("idle"));
    EXPECT_EQ(MixerWeight("run"), 1);
  }
}

TEST_F(StateLayer, NormalisedBlendTimesAreFractionsOfEachStatesOwnDuration) {
  const struct {
    float blend, run_speed, walk_speed;
  } cases[] = {{0.5f, 1, 0.5f}, {3, 0.5f, 0.25f}};  // run 2 s, walk 4 s; a blend of 3 counts as 1
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blend);
    layer.EnableState("run", 0);
    auto walk = S("walk");
    // Puts walk beside run by hand. Its weight must be forced to 1, because fade speed is the
    // distance left divided by the time.
    walk->Enable();
    walk->ForceWeight(1);
    layer.ActiveState(walk);
    // At 0.5, run fades over 1 s and walk over 2 s, giving speeds 1 and 0.5. At 3, taken as 1,
    // they need 2 s and 4 s, giving 0.5 and 0.25.
    layer.Crossfade("idle", 0, c.blend, true);
    EXPECT_FLOAT_EQ(S("run")->fade_speed, c.run_speed);
    EXPECT_FLOAT_EQ(walk->fade_speed, c.walk_speed);
    layer.StopAllState();
    layer.Update(0);
  }
}

TEST_F(StateLayer, OnceClipsStopInTheFirstUpdateThatSeesTheirTimePastTheEnd) {
  layer.AddState("hit", false, Clip("hit", 1, WrapMode::Once), nullptr, 1);
  auto hit = S("hit");
  EXPECT_EQ(hit->playable.GetDuration(), 1);
  // Played forwards, the clip is over as soon as its time equals the length of 1; played
  // backwards, it is over once the time falls below 0. Both cases start at 0.5, inside the clip.
  const struct {
    float speed, before, after;
  } cases[] = {{1, 0.99f, 1}, {-1, 0.01f, -0.01f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    layer.EnableState("hit", 0.5f);
    hit->SetSpeed(c.speed);
    layer.Update(0.05f);
    // Updating the layer by hand does not evaluate the graph, so the node's time is placed just
    // inside the end and then past it.
    hit->playable.SetTime(c.before);
    layer.Update(0.05f);
    EXPECT_TRUE(hit->enabled);
    EXPECT_TRUE(layer.mixer().IsInputConnected(hit->index));
    hit->playable.SetTime(c.after);
    layer.Update(0.05f);
    EXPECT_FALSE(hit->enabled);
    EXPECT_FALSE(layer.active_state_dict.Contains("hit"));
    EXPECT_FALSE(layer.mixer().IsInputConnected(0));
    // A stopped state is rewound, so the next round does not begin with a time that is already
    // past the end.
    EXPECT_EQ(hit->playable.GetTime(), 0);
  }
}

TEST_F(StateLayer, InputWeightsAreNormalisedBySumAndZeroWhenTheSumIs) {
  layer.EnableState("idle", 0);
  auto run = S("run");
  run->Enable();
  layer.ActiveState(run);
  const struct {
    float idle, run, want_idle, want_run;
  } cases[] = {{0.3f, 0.3f, 0.5f, 0.5f}, {0.3f, 0.9f, 0.25f, 0.75f}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    layer.SetInputWeight("idle", c.idle);
    layer.SetInputWeight("run", c.run);
    layer.Update(0.05f);
    EXPECT_FLOAT_EQ(MixerWeight("idle"), c.want_idle);
    EXPECT_FLOAT_EQ(MixerWeight("run"), c.want_run);
  }
}

TEST_F(StateLayer, AFadeToZeroOfAStateAtZeroStopsItAtOnce) {
  layer.EnableState("idle", 0);
  auto run = S("run");
  run->Enable();
  layer.ActiveState(run);  // active at weight 0
  // Run has no distance to fade, so its speed would be 0 / 0.5 = 0 and the fade could never
  // finish. It is stopped within the call, while idle, at weight 1, fades as usual.
  layer.Crossfade("walk", 0, 0.5f, false);
  EXPECT_FALSE(run->enabled);
  EXPECT_TRUE(S("idle")->fading);
}

TEST_F(StateLayer, AnInfiniteFadeSpeedLandsOnItsTargetInAStepOfZero) {
  layer.EnableState("idle", 0);
  auto idle = S("idle");
  idle->ForceWeight(0.2f);
  idle->FadeTo(1, std::numeric_limits<float>::infinity());
  // Infinity times a step of 0 is NaN, so the weight cannot come from the usual speed times step
  // and has to be set to its target directly.
  layer.Update(0);
  EXPECT_EQ(idle->weight, 1);
  EXPECT_FALSE(idle->fading);
}

TEST_F(StateLayer, SlotsAreReusedSoManyCrossFadesKeepTwoInputs) {
  layer.EnableState("idle", 0);
  for (int i = 0; i < 100; ++i) {
    layer.Crossfade(i % 2 ? "idle" : "run", 0, 0.1f, false);
    // Three steps make 0.15 s, longer than the fade of 0.1 s, so the outgoing state has released
    // its slot before the next cross fade asks for one. Without reuse the mixer would gain inputs
    // throughout the 100 rounds.
    Updates(3, 0.05f);
  }
  EXPECT_EQ(layer.mixer().GetInputCount(), 2);
  EXPECT_EQ(layer.active_state_dict.size(), 1u);
}

TEST_F(StateLayer, AddStateRefusesARepeatedNameAndMissingClipsOrTrees) {
  auto first = S("idle");
  layer.AddState("idle", false, Clip("other", 3), nullptr, 1);
  EXPECT_TRUE(logs.Contains("Add state fail, state:idle has existed!"));
  // The same object as before: a refused add leaves the first state and its clip in place.
  EXPECT_EQ(S("idle"), first);
  layer.AddState("noclip", false, nullptr, nullptr, 1);
  EXPECT_TRUE(logs.Contains("Add state fail, clip is null"));
  layer.AddState("notree", true, nullptr, nullptr, 1);
  EXPECT_TRUE(logs.Contains("Add state fail, blendtree is null"));
  EXPECT_FALSE(layer.IsStateExit("noclip"));
  EXPECT_FALSE(layer.IsStateExit("notree"));
  layer.RemoveState("nothing");
  EXPECT_TRUE(logs.Contains("Remove state fail, state:nothing is not existing!"));
  // A new state is paused and holds no slot.
  EXPECT_EQ(first->playable.GetPlayState(), engine::PlayState::Paused);
  EXPECT_TRUE(layer.active_state_dict.empty());
}

TEST_F(StateLayer, RemovingAnActiveStateFreesItsSlotBeforeItsNodesGo) {
  layer.EnableState("idle", 0);
  layer.Update(0.05f);
  // This shared pointer keeps the state object alive after its removal, so the test can see that
  // its graph node was destroyed.
  auto idle = S("idle");
  layer.RemoveState("idle");
  EXPECT_FALSE(layer.IsStateExit("idle"));
  EXPECT_FALSE(layer.active_state_dict.Contains("idle"));
  EXPECT_TRUE(layer.index2state_list[0].empty());
  EXPECT_FALSE(idle->playable.IsValid());
  // An update with an empty slot has to pass without touching the removed node; run then takes
  // slot 0 again.
  layer.Update(0.05f);
  layer.EnableState("run", 0);
  layer.Update(0.05f);
  EXPECT_EQ(S("run")->index, 0);
  EXPECT_TRUE(layer.mixer().IsInputConnected(0));
}

TEST_F(StateLayer, ACrossFadeWithABlendToAMissingNameFailsBeforeAnythingChanges) {
  layer.EnableState("idle", 0);
  layer.Update(0.05f);
  // The name is looked up before any fade starts. Otherwise idle would fade out with nothing
  // coming in.
  EXPECT_THROW(layer.Crossfade("missing", 0, 0.25f, false), std::out_of_range);
  EXPECT_FALSE(S("idle")->fading);
  EXPECT_EQ(S("idle")->weight, 1);
}

TEST_F(StateLayer, BlendTreeStatesPlayTheirMixerAndWeighByTheTable) {
  auto params = std::make_shared<PlayableAnimatorParameter>();
  params->AddFloat("x", 0);
  PlayableStateLayer tree_layer(1, graph, params);
  auto tree = std::make_shared<PlayableBlendTree>();
  tree->parameter = "x";
  for (float th : {0.0f, 1.0f}) {
    PlayableMotion m("m", Clip("m", 1), 1);
    m.threshold = th;
    tree->motions.push_back(m);
  }
  tree_layer.AddState("move", true, nullptr, tree, 5);
  auto move = tree_layer.FindState("move");
  EXPECT_EQ(move->wrap_mode, WrapMode::Loop);
  // The state plays the tree's mixer itself, so it has no clip of its own, and a start time has to
  // be handed on to the motions, as the 0.3 below shows.
  EXPECT_EQ(move->playable, move->blend_tree_info->mixer);
  EXPECT_FALSE(move->clip);
  tree_layer.EnableState("move", 0.3f);
  EXPECT_FLOAT_EQ(float(move->blend_tree_info->motion_playable[1].GetTime()), 0.3f);
  // Halfway between the thresholds 0 and 1, each motion weighs 0.5.
  params->SetFloat("x", 0.5f);
  tree_layer.Update(0.05f);
  EXPECT_FLOAT_EQ(move->blend_tree_info->mixer.GetInputWeight(0), 0.5f);
  // Only while enabled.
  tree_layer.DisableState("move");
  // At x = 1 the first motion would weigh 0. It stays at 0.5 because a disabled state's tree is
  // not weighed again.
  params->SetFloat("x", 1);
  tree_layer.Update(0.05f);
  EXPECT_FLOAT_EQ(move->blend_tree_info->mixer.GetInputWeight(0), 0.5f);
}

}  // namespace
