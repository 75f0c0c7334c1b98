// The playable animator on a unit built with bundletool: the graph and layers its asset gives, the layer
// table's lookups and messages, layer weights and masks as the bones show them, and the forwarding calls.
#include "units/playable_animator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

#include "engine/animation/animator.h"
#include "host/game_event_mgr.h"
#include "tests/units/unit_fixture.h"

namespace {

using namespace PlayableAnimation;
using unit_fixture::UnitTest;

// Each test builds its own unit through the fixture, so changes to layers, states and weights stay
// within that test.
class PlayableAnimatorTest : public UnitTest {
 protected:
  // Gives null when the unit cannot be built or lacks the component. Callers therefore assert the
  // pointer before using it, and also assert the controller, since the component can exist without
  // one.
  PlayableAnimator* Hero() {
    engine::GameObject* go = Make("Hero");
    return go ? go->GetComponent<PlayableAnimator>() : nullptr;
  }
};

TEST_F(PlayableAnimatorTest, AnAssetWithThreeMasksGivesThreeLayersThatHoldEveryState) {
  PlayableAnimator* pa = Hero();
  ASSERT_TRUE(pa && pa->controller) << logs.All();
  auto& c = *pa->controller;
  ASSERT_EQ(c.state_layers.size(), 3u);
  EXPECT_EQ(c.layer_mixer.GetInputCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto layer = c.state_layers[i];
    // Has to be an ASSERT: a layer position may legally hold null, and the lines below dereference
    // it.
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->layer_index, i);
    EXPECT_EQ(c.layer_mixer.GetInput(i), layer->mixer());
    EXPECT_EQ(c.layer_mixer.GetInputWeight(i), 1);
    for (const char* s : {"move", "idle", "run", "hit", "walk"}) EXPECT_TRUE(layer->IsStateExit(s)) << s;
    EXPECT_FALSE(layer->IsStateExit("ghost"));
    EXPECT_EQ(layer->state_dict.size(), 5u);
    auto idle = layer->FindState("idle");
    EXPECT_TRUE(idle->enabled);
    EXPECT_EQ(idle->weight, 1);
    EXPECT_TRUE(layer->active_state_dict.Contains("idle"));
  }
  EXPECT_EQ(c.anim_params->GetInt("combo"), 2);
  // The graph: output -> driver node -> layer mixer.
  ASSERT_EQ(pa->graph.GetOutputCount(), 1);
  // The graph is checked link by link from its output inwards, because a mixer left unlinked would
  // still pass the layer checks above while driving no bones.
  EXPECT_EQ(pa->graph.GetOutput(0).GetSourcePlayable(), pa->output_playable);
  EXPECT_EQ(pa->output_playable.GetInput(0), c.layer_mixer);
  EXPECT_EQ(pa->graph.GetEditorName(), pa->gameObject()->name());
  EXPECT_TRUE(pa->graph.IsPlaying());
}

TEST_F(PlayableAnimatorTest, NoMasksAndNoAssetBothGiveOneLayerWithoutMask) {
  engine::GameObject* plain = Make("Plain");
  ASSERT_TRUE(plain);
  auto* pa = plain->GetComponent<PlayableAnimator>();
  ASSERT_TRUE(pa->controller);
  EXPECT_EQ(pa->controller->state_layers.size(), 1u);
  EXPECT_TRUE(pa->controller->state_layers[0]->IsStateExit("idle"));
  EXPECT_FALSE(pa->controller->state_layers[0]->FindState("idle")->enabled);  // no default state
  // This controller is built without a component, so nothing else owns its graph and the test
  // destroys it by hand at the end.
  auto graph = engine::PlayableGraph::Create("Bare");
  PlayableAnimatorController bare(graph, plain);
  bare.SetAssetPlayableAnimator(nullptr);
  ASSERT_EQ(bare.state_layers.size(), 1u);
  EXPECT_EQ(bare.state_layers[0]->layer_index, 0);
  EXPECT_TRUE(bare.state_layers[0]->state_dict.empty());
  graph.Destroy();
}

TEST_F(PlayableAnimatorTest, LayerLookupsWarnWithTheModelsNameAndTheIndex) {
  PlayableAnimator* pa = Hero();
  ASSERT_TRUE(pa && pa->controller);
  auto& c = *pa->controller;
  const std::string model = pa->gameObject()->name();
  // An occupied index is refused with a message; the layer already there is not replaced.
  c.AddLayer(0, nullptr);
  EXPECT_TRUE(logs.Contains("layer:0 has existed!"));
  // Removal empties the position but does not shorten the table or the mixer, so layer 2 keeps its
  // index. Asking for the emptied layer gives null and the "destroyed" message, which differs from
  // the "out of range" one.
  c.RemoveLayer(1);
  EXPECT_FALSE(c.GetLayer(1));
  EXPECT_TRUE(logs.Contains("Layer index:" + model + " 1 has destroyed!"));
  EXPECT_EQ(c.state_layers.size(), 3u);
  EXPECT_EQ(c.layer_mixer.GetInputCount(), 3);
  // Filling the hole must also link the new layer's mixer to input 1 again, or the layer would
  // exist without being heard by the layer mixer.
  c.AddLayer(1, Asset<engine::AvatarMask>("upper", "AvatarMask"));
  ASSERT_TRUE(c.GetLayer(1));
  EXPECT_EQ(c.GetLayer(1)->layer_index, 1);
  EXPECT_EQ(c.layer_mixer.GetInput(1), c.GetLayer(1)->mixer());
  EXPECT_FALSE(c.GetLayer(-1));
  EXPECT_TRUE(logs.Contains("Layer index:" + model + " -1 is out of range! "));
  EXPECT_FALSE(c.GetLayer(3));
  EXPECT_TRUE(logs.Contains("Layer index:" + model + " 3 is out of range! "));
  // Unlike GetLayer, which logs and returns null, RemoveLayer throws for an index past the end.
  EXPECT_THROW(c.RemoveLayer(9), std::out_of_range);
  // A layer past the end stands at its own index; the gap stays empty.
  c.AddLayer(5, nullptr);
  // Adding index 5 to a table of 3 makes it 6 long: 3 and 4 are null, and the mixer grows to
  // match.
  ASSERT_EQ(c.state_layers.size(), 6u);
  EXPECT_FALSE(c.state_layers[3]);
  EXPECT_EQ(c.GetLayer(5)->layer_index, 5);
  EXPECT_EQ(c.layer_mixer.GetInputCount(), 6);
  c.AddLayer(-2, nullptr);
  EXPECT_TRUE(logs.Contains("Layer index:" + model + " -2 is out of range! "));
  EXPECT_EQ(c.state_layers.size(), 6u);
  // The empty positions are skipped by the update and by GetAllState.
  Frames(2, 0.1f);
  // Four of the five states come back: idle, run, hit and walk. The blend tree state, move, is
  // left out.
  const auto all = c.GetAllState();
  EXPECT_EQ(all.size(), 4u);
  EXPECT_FALSE(all.count("move"));
  EXPECT_EQ(all.at("walk")->name(), "walk");
}

TEST_F(PlayableAnimatorTest, ALayerWeightIsClampedAndReachesTheMixerAtTheNextEvaluation) {
  PlayableAnimator* pa = Hero();
  ASSERT_TRUE(pa && pa->controller);
  auto& c = *pa->controller;
  // 1.7 is above the range and is stored as 1.
  c.SetLayerWeight(0, 1.7f);
  c.SetLayerWeight(2, 0.25f);
  EXPECT_EQ(c.GetLayer(0)->weight, 1);
  // Writes to the mixer behind the layer's back. Its input already stood at 1, so without this
  // change the later check for 1 would pass even if the layer never pushed its weight.
  c.layer_mixer.SetInputWeight(0, 0.5f);
  // Still the old weight: SetLayerWeight only stores the value and marks it dirty, and the next
  // evaluation passes it on and clears the mark.
  EXPECT_EQ(c.layer_mixer.GetInputWeight(2), 1);
  Frames(1, 0.1f);
  EXPECT_EQ(c.layer_mixer.GetInputWeight(0), 1);
  EXPECT_EQ(c.layer_mixer.GetInputWeight(2), 0.25f);
  EXPECT_FALSE(c.GetLayer(2)->is_layer_weight_dirty);
}

TEST_F(PlayableAnimatorTest, BonesShowTheCrossFadesBlendAndAMaskedLayerMovesOnlyItsBones) {
  PlayableAnimator* pa = Hero();
  ASSERT_TRUE(pa && pa->controller);
  engine::GameObject* go = pa->gameObject();
  Frames(1, 0.125f);
  EXPECT_NEAR(Bone(go, "Hips")->localPosition().z, 0, 1e-5f);
  // A full change of weight in 0.5 s gives a speed of 2, so each step of 0.125 s moves it by 0.25.
  // The hips stand at 0 in idle and 1 in run, so their z reads directly as run's weight: 0.25,
  // 0.5, then 1 after four steps.
  pa->Crossfade("run", 1, 0, 0.5f, 0);  // 2 per second
  Frames(1, 0.125f);
  EXPECT_NEAR(Bone(go, "Hips")->localPosition().z, 0.25f, 1e-5f);
  Frames(1, 0.125f);
  EXPECT_NEAR(Bone(go, "Hips")->localPosition().z, 0.5f, 1e-5f);
  Frames(2, 0.125f);
  EXPECT_NEAR(Bone(go, "Hips")->localPosition().z, 1, 1e-5f);
  // Layer 0 plays run; the head layer plays idle over it, so the head stays at 0 while the hips show 1.
  EXPECT_NEAR(Bone(go, "Hips/Spine/Head")->localPosition().x, 0, 1e-5f);
  // With no blend time the state has full weight in the next frame. The last argument picks layer
  // 2, whose mask lets the head move to 3 while the hips keep the 1 that layer 0 gives them.
  pa->Crossfade("hit", 1, 0, 0, 2);
  Frames(1, 0.125f);
  EXPECT_NEAR(Bone(go, "Hips/Spine/Head")->localPosition().x, 3, 1e-5f);
  EXPECT_NEAR(Bone(go, "Hips")->localPosition().z, 1, 1e-5f);
}

TEST_F(PlayableAnimatorTest, CrossfadeNeedsTheStateAndPlayAnimAddsIt) {
  PlayableAnimator* pa = Hero();
  ASSERT_TRUE(pa && pa->controller);
  auto layer = pa->controller->GetLayer(0);
  // The speed of 3 must not reach the layer when the state is missing, or whatever is playing
  // there would speed up.
  pa->Crossfade("nothing", 3, 0, 0.2f, 0);
  EXPECT_EQ(layer->mixer().GetSpeed(), 1);
  EXPECT_FALSE(layer->IsStateExit("nothing"));
  // A null clip makes the add fail, and the play has to end there too, leaving speed and active
  // states as they were.
  pa->PlayAnim("nothing", nullptr, 3, 0, 0.2f, 0);
  EXPECT_TRUE(logs.Contains("Add state fail, clip is null"));
  EXPECT_EQ(layer->mixer().GetSpeed(), 1);
  EXPECT_FALSE(layer->active_state_dict.Contains("nothing"));
  // The state name need not match the clip's: "kick" plays the clip "hit". The speed of 2 lands on
  // the layer's mixer, so it applies to the layer as a whole.
  pa->PlayAnim("kick", Asset<engine::AnimationClip>("hit", "AnimationClip"), 2, 0, 0.2f, 0);
  EXPECT_TRUE(layer->IsStateExit("kick"));
  EXPECT_TRUE(layer->active_state_dict.Contains("kick"));
  EXPECT_EQ(layer->mixer().GetSpeed(), 2);
  pa->PlayBlendTree("move", 1, 0, 0, 1);
  EXPECT_TRUE(pa->controller->GetLayer(1)->FindState("move")->enabled);
}

TEST_F(PlayableAnimatorTest, ABlendTreeStateFollowsTheComponentsParameter) {
  PlayableAnimator* pa = Hero();
  ASSERT_TRUE(pa && pa->controller);
  engine::GameObject* go = pa->gameObject();
  pa->PlayBlendTree("move", 1, 0, 0, 0);
  // Set after the state has started, which shows that the parameter is read again at evaluation.
  // Halfway between z 0 and z 1 the hips stand at 0.5.
  pa->SetFloatParamValue("y", 0.5f);  // between idle (0, 0) and run (0, 1)
  Frames(1, 0.1f);
  EXPECT_NEAR(Bone(go, "Hips")->localPosition().z, 0.5f, 1e-5f);
  pa->SetFloatParamValue("y", 1);
  Frames(1, 0.1f);
  EXPECT_NEAR(Bone(go, "Hips")->localPosition().z, 1, 1e-5f);
}

TEST_F(PlayableAnimatorTest, AnAnimatorWithAStateMachineControllerGetsNoGraph) {
  engine::GameObject* go = Make("Legacy");
  ASSERT_TRUE(go);
  auto* pa = go->GetComponent<PlayableAnimator>();
  EXPECT_TRUE(logs.Contains("PlayableAnimator: AnimatorController must be null " + go->name()));
  EXPECT_FALSE(pa->controller);
  EXPECT_FALSE(pa->graph.IsValid());
  // With no controller to forward to, the call throws instead of dereferencing null.
  EXPECT_THROW(pa->Crossfade("idle", 1, 0, 0, 0), std::runtime_error);
}

TEST_F(PlayableAnimatorTest, ASecondInitStartsOverAndTheGraphGoesWithTheComponent) {
  PlayableAnimator* pa = Hero();
  ASSERT_TRUE(pa && pa->controller);
  // A graph value is a handle, so this copy still refers to the first graph after Init has
  // replaced the component's own, and can tell that it was destroyed.
  const engine::PlayableGraph first = pa->graph;
  pa->Init();
  EXPECT_FALSE(first.IsValid());
  EXPECT_TRUE(pa->graph.IsValid());
  EXPECT_EQ(pa->controller->state_layers.size(), 3u);
  pa->SetUseUnscaledTime(true);
  EXPECT_EQ(pa->graph.GetTimeUpdateMode(), engine::DirectorUpdateMode::UnscaledGameTime);
  pa->SetUseUnscaledTime(false);
  EXPECT_EQ(pa->graph.GetTimeUpdateMode(), engine::DirectorUpdateMode::GameTime);
  const engine::PlayableGraph second = pa->graph;
  // The component dies with its object, so pa must not be used after this line; the copied handle
  // is what remains to ask.
  engine::Object::DestroyImmediate(pa->gameObject());
  EXPECT_FALSE(second.IsValid());
}

TEST_F(PlayableAnimatorTest, AClipEventOfTheUnitReachesTheQueueAndAOnceClipStopsAfterItsEnd) {
  PlayableAnimator* pa = Hero();
  ASSERT_TRUE(pa && pa->controller);
  // Reading the events also empties the queue. This call drops whatever came before, so the count
  // below covers only the hit clip.
  GameEventMgr::GetInstance()->GetAllEvents();
  pa->Crossfade("hit", 1, 0, 0, 0);
  Frames(3, 0.25f);  // the third step, [0.5, 0.75), crosses the event
  auto events = GameEventMgr::GetInstance()->GetAllEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event_type_, GameEventMgr::ET_AnimEvent);
  EXPECT_EQ(std::get<int32_t>(events[0].event_tag_), 5);
  EXPECT_EQ(std::get<int32_t>(events[0].params_[0]), 9);
  EXPECT_EQ(std::get<float>(events[0].params_[1]), 1.0f);
  auto hit = pa->controller->GetLayer(0)->FindState("hit");
  // Four steps of 0.25 s bring the time to 1. The state is stopped by the update of the following
  // step, so the end pose is still shown for a frame.
  Frames(1, 0.25f);  // shows its end
  EXPECT_TRUE(hit->enabled);
  Frames(1, 0.25f);
  EXPECT_FALSE(hit->enabled);
  EXPECT_FALSE(pa->controller->GetLayer(0)->active_state_dict.Contains("hit"));
}

// A layer speed of 1e30 takes layer 0's idle past 2^53 loops in its first frame: each frame still ends,
// and its event, whose loops can no longer be told apart, reaches the queue once a frame.
TEST_F(PlayableAnimatorTest, AHugeLayerSpeedFiresALoopingClipsEventOnceAFrame) {
  PlayableAnimator* pa = Hero();
  ASSERT_TRUE(pa && pa->controller);
  auto idle = pa->controller->GetLayer(0)->FindState("idle");
  ASSERT_TRUE(idle && idle->enabled);
  engine::AnimationEvent e(0.5f, "OnCustomAnimEvent");
  e.intParameter = 4;
  e.floatParameter = 1;  // only while idle is the current state of layer 0
  idle->clip->AddEvent(e);
  // One frame of 1/30 s becomes about 3.3e28 s of clip time. Firing once per loop crossed would
  // never finish, so a single event has to stand for them all.
  pa->SetLayerSpeed(1e30f, 0);
  GameEventMgr::GetInstance()->GetAllEvents();
  for (int frame = 0; frame < 4; ++frame) {
    Frames(1, 1.0f / 30);
    auto events = GameEventMgr::GetInstance()->GetAllEvents();
    // Exactly one in every frame: zero would mean the event is lost once the time is too large to
    // resolve, more would mean loops are being counted.
    ASSERT_EQ(events.size(), 1u) << "frame " << frame;
    EXPECT_EQ(std::get<int32_t>(events[0].params_[0]), 4);
  }
}

}  // namespace
