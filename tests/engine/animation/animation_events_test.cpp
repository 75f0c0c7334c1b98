// Clip events: which steps fire them, with what weight and state record, in what order.
#include <gtest/gtest.h>

#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/playable_graph.h"
#include "tests/engine/animation/animation_test_support.h"

namespace engine::testing {
namespace {

class AnimationEvents : public AnimationTest {
 protected:
  AnimationEvents() {
    go = GameObject::Create("Unit");
    animator = go->AddComponent<Animator>();
    probe = go->AddComponent<EventProbe>();
    graph = PlayableGraph::Create("Unit");
    out = AnimationPlayableOutput::Create(graph, "anim", animator);
  }
  static std::shared_ptr<AnimationClip> ClipWithEvent(const char* name, float length, WrapMode wrap, float at,
                                                      int param = 0) {
    auto c = MoveClip(name, length, 1, wrap);
    AnimationEvent e(at, "OnCustomAnimEvent");
    e.intParameter = param;
    c->AddEvent(e);
    c->AddEvent({at, "OnNobodyListens"});
    return c;
  }

  // The events of frame f: exactly `want`, or at least one and at most `want`.
  static void ExpectFired(size_t got, size_t want, bool at_most, size_t f) {
    if (at_most) {
      EXPECT_GE(got, 1u) << "frame " << f;
      EXPECT_LE(got, want) << "frame " << f;
    } else {
      EXPECT_EQ(got, want) << "frame " << f;
    }
  }

  GameObject* go;
  Animator* animator;
  EventProbe* probe;
  PlayableGraph graph;
  AnimationPlayableOutput out;
};

TEST_F(AnimationEvents, AnEventOfALoopingClipFiresOncePerLoopCrossed) {
  struct Case {
    float step;
    int steps;
    size_t fired;
    float at = 0.5f;
  };
  // An event at 0.5 s of a 1 s looping clip; steps cover [a, b). One past the end fires at the end.
  const Case cases[] = {{0.25f, 8, 2}, {0.5f, 4, 2}, {1.0f, 3, 3}, {2.5f, 1, 2},
                        {0.25f, 2, 0}, {0.25f, 3, 1}, {0.25f, 8, 1, 1.5f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.step << " x " << k.steps << ", event at " << k.at);
    probe->got.clear();
    Playable c = AnimationClipPlayable::Create(graph, ClipWithEvent("walk", 1, WrapMode::Loop, k.at));
    out.SetSourcePlayable(c);
    for (int i = 0; i < k.steps; ++i) graph.Evaluate(k.step);
    EXPECT_EQ(probe->got.size(), k.fired);
    c.Destroy();
  }
}

TEST_F(AnimationEvents, AClipThatDoesNotLoopFiresItsEndEventsOnceAndSettingATimeFiresNone) {
  auto clip = ClipWithEvent("hit", 1, WrapMode::Once, 1.0f, 1);
  clip->AddEvent({0.5f, "OnCustomAnimEvent"});
  Playable c = AnimationClipPlayable::Create(graph, clip);
  out.SetSourcePlayable(c);
  graph.Evaluate(0.25f);
  c.SetTime(0.75);  // jumps over 0.5 without firing it
  graph.Evaluate(0);
  EXPECT_TRUE(probe->got.empty());
  for (int i = 0; i < 4; ++i) graph.Evaluate(0.25f);
  ASSERT_EQ(probe->got.size(), 1u);
  EXPECT_EQ(probe->got[0].intParameter, 1);
  EXPECT_TRUE(probe->got[0].isFiredByAnimator);
}

TEST_F(AnimationEvents, WeightsArriveAsComputedAndTheHeaviestClipIsTheCurrentStateOfLayerZero) {
  Playable lm = AnimationLayerMixerPlayable::Create(graph, 1);
  Playable mixer = AnimationMixerPlayable::Create(graph, 2);
  lm.ConnectInput(0, mixer, 0, 1);
  Playable a = AnimationClipPlayable::Create(graph, ClipWithEvent("run", 1, WrapMode::Loop, 0.1f, 1));
  Playable b = AnimationClipPlayable::Create(graph, ClipWithEvent("idle", 2, WrapMode::Loop, 0.1f, 2));
  mixer.ConnectInput(0, a, 0, 0.5f);
  mixer.ConnectInput(1, b, 0, 0.49f);
  b.SetSpeed(2);
  out.SetSourcePlayable(lm);
  graph.Play();
  loop.Step(0.2f);
  ASSERT_EQ(probe->got.size(), 2u);
  AnimatorStateInfo current = animator->GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(current.IsName("run"));
  EXPECT_FLOAT_EQ(current.normalizedTime, 0.2f);  // after the advance
  for (const auto& e : probe->got) {
    if (e.intParameter == 1) {
      EXPECT_EQ(e.animatorClipInfo.weight, 0.5f);
      EXPECT_EQ(e.animatorStateInfo, current);
    } else {
      EXPECT_EQ(e.animatorClipInfo.weight, 0.49f);
      EXPECT_FALSE(e.animatorStateInfo == current);
      EXPECT_TRUE(e.animatorStateInfo.IsName("idle"));
      EXPECT_FLOAT_EQ(e.animatorStateInfo.speed, 2);
    }
  }
}

TEST_F(AnimationEvents, AnEventWeighsTheProductOfTheWeightsFromTheOutputDown) {
  struct Case {
    const char* name;
    float output;     // the output's weight
    float above;      // the weight of a mixer input over the layer mixer (1: no mixer)
    int layer;        // where the clip with the event sits
    float layer_weight;
    float below;      // the weight of a mixer input between the layer and the clip (1: no mixer)
    float expected;
  };
  const Case cases[] = {
      {"a layer at 0.3", 1, 1, 1, 0.3f, 1, 0.3f},
      {"the first layer at 0.6", 1, 1, 0, 0.6f, 1, 0.6f},
      {"a layer mixer under a mixer input of 0.5", 1, 0.5f, 0, 1, 1, 0.5f},
      {"a layer at 0.3 under a mixer input of 0.5", 1, 0.5f, 1, 0.3f, 1, 0.15f},
      {"a mixer input of 0.5 inside a layer at 0.3", 1, 1, 1, 0.3f, 0.5f, 0.15f},
      {"an output at 0.5 over a layer at 0.4", 0.5f, 1, 1, 0.4f, 1, 0.2f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    probe->got.clear();
    out.SetWeight(k.output);
    Playable lm = AnimationLayerMixerPlayable::Create(graph, 2);
    Playable root = lm;
    if (k.above != 1) {
      root = AnimationMixerPlayable::Create(graph, 1);
      root.ConnectInput(0, lm, 0, k.above);
    }
    Playable clip = AnimationClipPlayable::Create(graph, ClipWithEvent("wave", 1, WrapMode::Loop, 0.1f, 7));
    Playable feed = clip;
    if (k.below != 1) {
      feed = AnimationMixerPlayable::Create(graph, 1);
      feed.ConnectInput(0, clip, 0, k.below);
    }
    if (k.layer == 1) lm.ConnectInput(0, AnimationClipPlayable::Create(graph, MoveClip("base", 1, 1, WrapMode::Loop)), 0, 1);
    lm.ConnectInput(k.layer, feed, 0, k.layer_weight);
    out.SetSourcePlayable(root);
    graph.Evaluate(0.2f);
    ASSERT_EQ(probe->got.size(), 1u);
    EXPECT_FLOAT_EQ(probe->got[0].animatorClipInfo.weight, k.expected);
    root.DestroySubgraph();
  }
}

TEST_F(AnimationEvents, EventsOfOneStepArriveInTimeOrderAfterThePoseIsWritten) {
  Playable mixer = AnimationMixerPlayable::Create(graph, 2);
  auto late = ClipWithEvent("late", 1, WrapMode::Loop, 0.3f, 3);
  auto early = ClipWithEvent("early", 1, WrapMode::Loop, 0.1f, 1);
  mixer.ConnectInput(0, AnimationClipPlayable::Create(graph, late), 0, 1);
  mixer.ConnectInput(1, AnimationClipPlayable::Create(graph, early), 0, 1);
  out.SetSourcePlayable(mixer);
  static std::vector<float> x_at_event;  // the handler outlives the test
  x_at_event.clear();
  AnimationEventHandlers::Register<Animator>("OnPose", [](Animator& a, const AnimationEvent&) {
    x_at_event.push_back(a.transform()->localPosition().x);
  });
  late->AddEvent({0.2f, "OnPose"});
  graph.Evaluate(0.5f);
  ASSERT_EQ(probe->got.size(), 2u);
  EXPECT_EQ(probe->got[0].intParameter, 1);
  EXPECT_EQ(probe->got[1].intParameter, 3);
  ASSERT_EQ(x_at_event.size(), 1u);
  EXPECT_FLOAT_EQ(x_at_event[0], 1.0f);  // 0.5 + 0.5: both clips at 0.5 s, already written
}

TEST_F(AnimationEvents, AHandlerThatDestroysTheObjectEndsTheDeliveryCleanly) {
  auto clip = ClipWithEvent("walk", 1, WrapMode::Loop, 0.1f);
  clip->AddEvent({0.2f, "OnCustomAnimEvent"});
  AnimationEventHandlers::Register<EventProbe>("OnCustomAnimEvent", [](EventProbe& p, const AnimationEvent&) {
    if (p.gameObject()->name() == "Doomed") Object::DestroyImmediate(p.gameObject());
  });
  go->SetName("Doomed");
  out.SetSourcePlayable(AnimationClipPlayable::Create(graph, clip));
  graph.Evaluate(0.5f);
  EXPECT_FALSE(Ref<GameObject>(go));
  graph.Evaluate(0.5f);  // the animator is gone: nothing to do
}

// Speeds whose product runs past the range of the loop numbers, or past the float range: every frame
// ends, and fires at most one firing a loop of the last loops it can count (10000 here), or, where its
// loops cannot be told apart (a loop number past 2^53, an infinite time), each event once.
TEST_F(AnimationEvents, HugeSpeedsFireABoundedNumberOfEventsEachFrame) {
  constexpr float kFrame = 1.0f / 30;
  struct Case {
    const char* what;
    float speed, speed_above;
    WrapMode wrap;
    std::vector<size_t> per_frame;  // events fired in each frame, or at most this many with `at_most`
    bool at_most = false;
  } cases[] = {
      {"a loop number past 2^53 from the first frame", 1e30f, 1, WrapMode::Loop, {1, 1, 1, 1, 1}},
      {"backwards", -1e30f, 1, WrapMode::Loop, {1, 1, 1, 1, 1}},
      // 3.3e15 loops a frame: two frames below 2^53, the last 5000 loops each (two events a loop).
      {"counted loops, then loops past 2^53", 1e17f, 1, WrapMode::Loop, {5001, 5001, 1, 1, 1}, true},
      {"a speed whose product is infinite", 1e38f, 1e38f, WrapMode::Loop, {1, 0, 0, 0}},
      {"a clip that plays once", 1e30f, 1, WrapMode::Once, {1, 0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto clip = ClipWithEvent("walk", 1, k.wrap, 0.5f);
    Playable mixer = AnimationMixerPlayable::Create(graph, 1);
    Playable c = AnimationClipPlayable::Create(graph, clip);
    mixer.ConnectInput(0, c, 0, 1);
    mixer.SetSpeed(k.speed_above);
    c.SetSpeed(k.speed);
    out.SetSourcePlayable(mixer);
    for (size_t f = 0; f < k.per_frame.size(); ++f) {
      probe->got.clear();
      graph.Evaluate(kFrame);
      ExpectFired(probe->got.size(), k.per_frame[f], k.at_most, f);
    }
    mixer.DestroySubgraph();
  }
}

// The same through an animator's controller: the animator's speed, a state's speed parameter set by
// SetFloat, and a parameter whose default is the state's speed.
TEST_F(AnimationEvents, AnAnimatorAtHugeSpeedsFinishesEachFrameWithFewEvents) {
  struct Case {
    const char* what;
    float animator_speed, state_speed, default_value, set_value;
    std::vector<size_t> per_frame;  // as above, one event a loop
    bool at_most = false;
  } cases[] = {
      // 2.8e15 loops of 1.2 s a frame: three frames below 2^53.
      {"the animator's speed", 1e17f, 1, 1, 1, {10001, 10001, 10001, 1, 1}, true},
      {"SetFloat on the speed parameter", 1, 1, 1, 1e30f, {1, 1, 1}},
      {"a default of 1e38 times a state speed of 1e38", 1, 1e38f, 1e38f, 1e38f, {1, 0, 0}},
      {"the animator's speed times the parameter", 1e8f, 1, 1, 1e10f, {1, 1, 1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto walk = MoveClip("walk", 1.2f, 1, WrapMode::Loop);
    walk->AddEvent({0.6f, "OnCustomAnimEvent"});
    auto controller = std::make_shared<AnimatorController>();
    const int base = controller->AddLayer("Base Layer");
    AnimatorState state("walk", walk, k.state_speed);
    state.speedParameter = "pace";
    ASSERT_TRUE(controller->AddState(base, state));
    ASSERT_TRUE(controller->AddParameter({"pace", AnimatorControllerParameterType::Float, k.default_value}));
    GameObject* unit = GameObject::Create("Dancer");
    auto* a = unit->AddComponent<Animator>();
    auto* p = unit->AddComponent<EventProbe>();
    a->SetRuntimeAnimatorController(controller);
    a->SetSpeed(k.animator_speed);
    a->SetFloat("pace", k.set_value);
    for (size_t f = 0; f < k.per_frame.size(); ++f) {
      p->got.clear();
      loop.Step(1.0f / 30);
      ExpectFired(p->got.size(), k.per_frame[f], k.at_most, f);
    }
    Object::DestroyImmediate(unit);
  }
}

}  // namespace
}  // namespace engine::testing
