// The playable graph: evaluation order and time steps, handles that outlive their nodes, refused input.
#include "engine/animation/playable_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/animation/animator.h"
#include "engine/core/time.h"
#include "tests/engine/animation/animation_test_support.h"

namespace engine::testing {
namespace {

// Records what it sees when the graph prepares a frame, and pauses `clip` once it is done.
struct DoneWatcher : PlayableBehaviour {
  // A handle to the watched node, set by the test once that node exists and before the first
  // frame.
  Playable clip;
  std::vector<double> seen;
  int prepares = 0;
  // Evaluation number of the pause; 0 means not paused yet, which works because counting starts at
  // 1.
  int paused_at = 0;
  void PrepareFrame(Playable, const FrameData&) override {
    ++prepares;
    // The parent is prepared before its input advances, so this is the time left by the previous
    // evaluation.
    seen.push_back(clip.GetTime());
    if (!paused_at && clip.IsDone()) {
      paused_at = prepares;
      clip.Pause();
    }
  }
};

// Gives each test one object with an Animator and one empty graph that is not playing yet. The
// frame loop and the captured log come from the base fixture.
class PlayableGraphTest : public AnimationTest {
 protected:
  PlayableGraphTest() {
    go = GameObject::Create("Unit");
    animator = go->AddComponent<Animator>();
    graph = PlayableGraph::Create("Unit");
  }
  // output -> script(watcher) -> clip
  Playable RootWithClip(std::shared_ptr<AnimationClip> clip, std::shared_ptr<DoneWatcher> w) {
    // The script node has a single input port, which the clip fills below.
    Playable root = ScriptPlayable::Create(graph, w, 1);
    Playable c = AnimationClipPlayable::Create(graph, std::move(clip));
    EXPECT_TRUE(root.ConnectInput(0, c, 0, 1.0f));
    auto out = AnimationPlayableOutput::Create(graph, "anim", animator);
    out.SetSourcePlayable(root);
    w->clip = c;
    return c;
  }
  // The test clips move the object along x, so this one number shows which pose was applied.
  float x() const { return go->transform()->localPosition().x; }

  GameObject* go;
  Animator* animator;
  PlayableGraph graph;
};

// Four steps of 0.25 bring the clip to 1.0. The fifth PrepareFrame sees it done and pauses it
// before that evaluation's step, so the time stays at 1.0 and does not reach 1.25.
TEST_F(PlayableGraphTest, AOnceClipShowsItsEndInEvaluationFourAndIsStoppedInFive) {
  auto w = std::make_shared<DoneWatcher>();
  Playable c = RootWithClip(MoveClip("jump", 1, 1, WrapMode::Once), w);
  c.SetDuration(1);  // as a layer does for a clip that plays once
  graph.Play();
  std::vector<float> xs;
  for (int i = 0; i < 6; ++i) {
    loop.Step(0.25f);
    xs.push_back(x());
  }
  // Exact comparison works here because multiples of 0.25 are represented exactly in binary.
  EXPECT_EQ(xs, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(w->seen, (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0, 1.0}));
  EXPECT_EQ(w->paused_at, 5);
  EXPECT_DOUBLE_EQ(c.GetTime(), 1.0);
}

TEST_F(PlayableGraphTest, DoneNeedsADurationSetByHandAndTimeRunsOn) {
  auto w = std::make_shared<DoneWatcher>();
  Playable c = RootWithClip(MoveClip("jump", 1, 1, WrapMode::Once), w);
  graph.Play();
  // No duration is set on the node, so it is never done and six steps take its time to 1.5, past
  // the clip's end.
  loop.RunFrames(6, 0.25f);
  EXPECT_FALSE(c.IsDone());
  EXPECT_DOUBLE_EQ(c.GetTime(), 1.5);
  EXPECT_DOUBLE_EQ(c.GetDuration(), 1.0);  // the clip's length, looping or not
  EXPECT_FLOAT_EQ(x(), 1.0f);               // a clip that does not loop clamps
}

TEST_F(PlayableGraphTest, ARootPauseFreezesTimesAndCallbacks) {
  auto w = std::make_shared<DoneWatcher>();
  auto clip = MoveClip("walk", 1, 1, WrapMode::Loop);
  clip->AddEvent({0.1f, "OnCustomAnimEvent"});
  auto* probe = go->AddComponent<EventProbe>();
  Playable c = RootWithClip(clip, w);
  graph.Play();
  // The graph itself keeps playing; only its root node is paused, and that holds back everything
  // below it.
  graph.GetRootPlayable(0).Pause();
  loop.RunFrames(4, 0.25f);
  EXPECT_EQ(w->prepares, 0);
  EXPECT_DOUBLE_EQ(c.GetTime(), 0.0);
  EXPECT_TRUE(probe->got.empty());
  graph.GetRootPlayable(0).Play();
  loop.Step(0.25f);
  EXPECT_EQ(w->prepares, 1);
  // One step only: the four paused frames are not made up afterwards.
  EXPECT_DOUBLE_EQ(c.GetTime(), 0.25);
  // The step from 0 to 0.25 passes the event at 0.1 once.
  EXPECT_EQ(probe->got.size(), 1u);
}

// One row of the time step table. The expected time is 0.25 times the time scale, where the mode
// obeys it, times both speeds.
struct StepCase {
  const char* name;
  DirectorUpdateMode mode;
  float time_scale;
  float mixer_speed;
  float clip_speed;
  double expected;  // the clip node's time after one frame of 0.25 s
};

// In the third row, for example, 0.25 * 0.5 * 4 gives 0.5. The negative row shows that a node's
// time may go below 0 and is not wrapped, even for a looping clip.
TEST_F(PlayableGraphTest, ClipTimesFollowTheModeTheScaleAndTheSpeedsAbove) {
  const StepCase cases[] = {
      {"game time", DirectorUpdateMode::GameTime, 1, 1, 1, 0.25},
      {"mixer at half speed halves its inputs' steps", DirectorUpdateMode::GameTime, 1, 0.5f, 1, 0.125},
      {"speeds multiply down the tree", DirectorUpdateMode::GameTime, 1, 0.5f, 4, 0.5},
      {"a negative speed runs back", DirectorUpdateMode::GameTime, 1, -1, 1, -0.25},
      {"game time stands at time scale 0", DirectorUpdateMode::GameTime, 0, 1, 1, 0},
      {"unscaled time runs at time scale 0", DirectorUpdateMode::UnscaledGameTime, 0, 1, 1, 0.25},
      {"a manual graph waits for Evaluate", DirectorUpdateMode::Manual, 1, 1, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    PlayableGraph g = PlayableGraph::Create(k.name);
    g.SetTimeUpdateMode(k.mode);
    Playable mixer = AnimationMixerPlayable::Create(g, 1);
    Playable c = AnimationClipPlayable::Create(g, MoveClip("walk", 1, 1, WrapMode::Loop));
    mixer.ConnectInput(0, c, 0, 1);
    mixer.SetSpeed(k.mixer_speed);
    c.SetSpeed(k.clip_speed);
    AnimationPlayableOutput::Create(g, "anim", animator).SetSourcePlayable(mixer);
    g.Play();
    // The time scale is static and outlives this graph, so it is put back right after the step,
    // before anything is checked.
    Time::SetTimeScale(k.time_scale);
    loop.Step(0.25f);
    Time::SetTimeScale(1);
    EXPECT_DOUBLE_EQ(c.GetTime(), k.expected);
    // The cases share one Animator, so each graph is removed before the next one binds its output
    // to it.
    g.Destroy();
  }
}

TEST_F(PlayableGraphTest, AStoppedGraphIsNotEvaluatedButEvaluateByHandWorks) {
  Playable c = AnimationClipPlayable::Create(graph, MoveClip("walk", 1, 1, WrapMode::Loop));
  AnimationPlayableOutput::Create(graph, "anim", animator).SetSourcePlayable(c);
  // The graph was never played, so a frame of the loop leaves it alone.
  loop.Step(0.25f);
  EXPECT_DOUBLE_EQ(c.GetTime(), 0.0);
  // By hand, the graph advances by the given step and poses the object, without being started.
  graph.Evaluate(0.5f);
  EXPECT_DOUBLE_EQ(c.GetTime(), 0.5);
  EXPECT_FLOAT_EQ(x(), 0.5f);
}

TEST_F(PlayableGraphTest, DestroyedNodesAndGraphsReadInvalidAndCallsOnThemAreLoggedNoOps) {
  Playable mixer = AnimationMixerPlayable::Create(graph, 2);
  Playable a = AnimationClipPlayable::Create(graph, MoveClip("a", 1, 1, WrapMode::Loop));
  Playable b = AnimationClipPlayable::Create(graph, MoveClip("b", 1, 1, WrapMode::Loop));
  mixer.ConnectInput(0, a, 0, 1);
  mixer.ConnectInput(1, b, 0, 1);
  // Destroying an input also frees the mixer's port, so the parent is not left connected to a dead
  // node.
  a.Destroy();
  EXPECT_FALSE(a.IsValid());
  EXPECT_FALSE(mixer.IsInputConnected(0));
  // A write through a dead handle is dropped and logged, and the read that follows gives 0.
  a.SetTime(3);
  EXPECT_DOUBLE_EQ(a.GetTime(), 0.0);
  EXPECT_TRUE(logs.Contains("Playable.SetTime: the playable is invalid")) << logs.All();
  // A new node in the freed slot is not the old handle.
  Playable c = AnimationClipPlayable::Create(graph, MoveClip("c", 1, 1, WrapMode::Loop));
  EXPECT_TRUE(c.IsValid());
  EXPECT_FALSE(a.IsValid());
  // This takes the mixer and what is still connected below it, which is b. The newer clip was
  // never connected, so it survives until the whole graph goes.
  mixer.DestroySubgraph();
  EXPECT_FALSE(b.IsValid());
  EXPECT_TRUE(c.IsValid());
  graph.Destroy();
  EXPECT_FALSE(graph.IsValid());
  EXPECT_FALSE(c.IsValid());
  graph.Play();
  EXPECT_TRUE(logs.Contains("PlayableGraph.Play: the graph is invalid"));
}

TEST_F(PlayableGraphTest, HandlesOfAFreedGraphStayInvalidAndLeaveALaterGraphAlone) {
  Playable clip = AnimationClipPlayable::Create(graph, MoveClip("a", 1, 1, WrapMode::Loop));
  Playable mixer = AnimationMixerPlayable::Create(graph, 1);
  mixer.ConnectInput(0, clip, 0, 0.5f);
  graph.Destroy();  // its last owner: the graph's memory goes
  // Created right after the other was freed, so it may well get the same memory. A stale handle
  // that still wrote there would show up as a changed value below.
  PlayableGraph other = PlayableGraph::Create("Other");
  Playable other_clip = AnimationClipPlayable::Create(other, MoveClip("b", 1, 1, WrapMode::Loop));
  Playable other_mixer = AnimationMixerPlayable::Create(other, 1);
  // The weight of 0.25 differs from the old mixer's 0.5 and from the 1 written below, so a mix-up
  // between the graphs cannot go unnoticed.
  other_mixer.ConnectInput(0, other_clip, 0, 0.25f);
  mixer.SetInputWeight(0, 1);
  clip.SetSpeed(2);
  clip.SetTime(3);
  clip.Pause();
  EXPECT_FALSE(clip.IsValid());
  EXPECT_FALSE(mixer.IsInputConnected(0));
  // Reads through dead handles give neutral values: not connected, weight 0, speed 0 and time 0.
  EXPECT_EQ(mixer.GetInputWeight(0), 0.0f);
  EXPECT_EQ(clip.GetSpeed(), 0.0f);
  EXPECT_EQ(clip.GetTime(), 0.0);
  EXPECT_TRUE(logs.Contains("Playable.SetInputWeight: the playable is invalid")) << logs.All();
  EXPECT_TRUE(logs.Contains("Playable.GetInput: the playable is invalid")) << logs.All();
  // The later graph's nodes kept their own values.
  EXPECT_TRUE(other_mixer.IsInputConnected(0));
  EXPECT_EQ(other_mixer.GetInputWeight(0), 0.25f);
  EXPECT_EQ(other_clip.GetSpeed(), 1.0f);
  EXPECT_EQ(other_clip.GetTime(), 0.0);
  EXPECT_EQ(other_clip.GetPlayState(), PlayState::Playing);
  other.Destroy();
}

// Each refusal depends on the connections made before it, so the order of these calls matters.
TEST_F(PlayableGraphTest, RefusesConnectionsThatBreakTheTreeAndNumbersThatAreNotFinite) {
  Playable m1 = AnimationMixerPlayable::Create(graph, 1);
  Playable m2 = AnimationMixerPlayable::Create(graph, 1);
  Playable c = AnimationClipPlayable::Create(graph, MoveClip("a", 1, 1, WrapMode::Loop));
  PlayableGraph other = PlayableGraph::Create("other");
  Playable foreign = AnimationMixerPlayable::Create(other, 0);
  EXPECT_TRUE(m1.ConnectInput(0, m2, 0, 1));
  // The line above made m2 an input of m1, so the reverse link would close a loop.
  EXPECT_FALSE(m2.ConnectInput(0, m1, 0, 1));  // a cycle
  EXPECT_FALSE(m1.ConnectInput(0, c, 0, 1));   // port in use
  EXPECT_FALSE(m1.ConnectInput(5, c, 0, 1));   // not the next port
  // Port 1 would be the next free one, so this is refused only because the node belongs to another
  // graph.
  EXPECT_FALSE(m1.ConnectInput(1, foreign, 0, 1));
  EXPECT_TRUE(m2.ConnectInput(0, c, 0, 1));
  // AddInput returns the new port's index, or a negative number when refused. A node can feed one
  // parent only.
  EXPECT_FALSE(m1.AddInput(c, 0, 1) >= 0);  // c feeds m2 already
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (float v : bad) {
    c.SetSpeed(v);
    c.SetTime(v);
    m2.SetInputWeight(0, v);
  }
  // The refused values leave the earlier ones in place: the default speed and time, and the weight
  // given on connecting.
  EXPECT_EQ(c.GetSpeed(), 1.0f);
  EXPECT_EQ(c.GetTime(), 0.0);
  EXPECT_EQ(m2.GetInputWeight(0), 1.0f);
  EXPECT_TRUE(logs.Contains("Playable.SetSpeed: the speed is not a finite number; refused"));
  // Creation with bad arguments gives back an invalid handle, which the caller can test for.
  EXPECT_FALSE(AnimationClipPlayable::Create(graph, nullptr).IsValid());
  EXPECT_FALSE(AnimationMixerPlayable::Create(graph, -1).IsValid());
}

TEST_F(PlayableGraphTest, ASecondOutputOnAnAnimatorReplacesTheFirst) {
  Playable a = AnimationClipPlayable::Create(graph, MoveClip("a", 1, 1, WrapMode::Loop));
  auto first = AnimationPlayableOutput::Create(graph, "first", animator);
  first.SetSourcePlayable(a);
  PlayableGraph g2 = PlayableGraph::Create("second");
  // This clip moves 10 units in its one second and the first moves 1, so the position tells which
  // output posed the object.
  Playable b = AnimationClipPlayable::Create(g2, MoveClip("b", 1, 10, WrapMode::Loop));
  auto second = AnimationPlayableOutput::Create(g2, "second", animator);
  second.SetSourcePlayable(b);
  graph.Play();
  g2.Play();
  loop.Step(0.5f);
  // Half a second of the second clip gives 5; the first one would have given 0.5.
  EXPECT_FLOAT_EQ(x(), 5.0f);
  EXPECT_TRUE(animator->playableOutput().GetName() == "second");
  EXPECT_TRUE(animator->hasBoundPlayables());
  g2.Destroy();
  // The first output does not come back when its replacement goes, although its graph still
  // exists.
  EXPECT_FALSE(animator->hasBoundPlayables());
}

TEST_F(PlayableGraphTest, AdditiveLayersActAsOverrideWithAWarning) {
  Playable lm = AnimationLayerMixerPlayable::Create(graph, 2);
  AnimationLayerMixerPlayable::SetLayerAdditive(lm, 1, true);
  // The flag is stored and can be read back, even though blending does not act on it.
  EXPECT_TRUE(AnimationLayerMixerPlayable::IsLayerAdditive(lm, 1));
  EXPECT_TRUE(logs.Contains("additive layers are blended as override (layer 1)")) << logs.All();
  Playable base = AnimationClipPlayable::Create(graph, MoveClip("a", 1, 2, WrapMode::Loop));
  Playable top = AnimationClipPlayable::Create(graph, MoveClip("b", 1, 4, WrapMode::Loop));
  lm.ConnectInput(0, base, 0, 1);
  lm.ConnectInput(1, top, 0, 0.5f);
  base.SetTime(0.5);
  top.SetTime(0.5);
  AnimationPlayableOutput::Create(graph, "anim", animator).SetSourcePlayable(lm);
  // A step of 0 poses the object at the times set by hand without advancing them.
  graph.Evaluate(0);
  EXPECT_FLOAT_EQ(x(), 1.5f);  // 1 overridden halfway towards 2, not 1 + 2
}

// Destroys its own graph from one callback, then goes on using itself (ASan sees a freed behaviour).
struct GraphBreaker : PlayableBehaviour {
  // The values also serve as indices into the call counters, so the vector below needs one entry
  // for each of them.
  enum When { Prepare, Process, Start, Stop } when;
  // Lives in the test, because this object may be freed with its graph and could not be asked
  // afterwards.
  int* destroyed;
  std::vector<int> calls = std::vector<int>(4);
  GraphBreaker(When w, int* count) : when(w), destroyed(count) {}
  // Counts the call, then destroys the graph if this is the chosen callback. The writes after
  // Destroy touch this object on purpose: the engine has to keep the behaviour alive until its
  // callback returns, even when the graph held the last reference.
  void Break(When w, Playable p) {
    ++calls[w];
    if (w != when) return;
    p.GetGraph().Destroy();
    ++*destroyed;
    calls[w] += 10;  // after the graph let go of this behaviour
  }
  void PrepareFrame(Playable p, const FrameData&) override { Break(Prepare, p); }
  void ProcessFrame(Playable p, const FrameData&) override { Break(Process, p); }
  void OnGraphStart(Playable p) override { Break(Start, p); }
  void OnGraphStop(Playable p) override { Break(Stop, p); }
};

TEST_F(PlayableGraphTest, ACallbackThatDestroysItsGraphEndsCleanly) {
  struct Case {
    const char* name;
    GraphBreaker::When when;
  };
  const Case cases[] = {{"PrepareFrame", GraphBreaker::Prepare},
                        {"ProcessFrame", GraphBreaker::Process},
                        {"OnGraphStart", GraphBreaker::Start},
                        {"OnGraphStop", GraphBreaker::Stop}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    int destroyed = 0;
    PlayableGraph g = PlayableGraph::Create("doomed");
    // The graph holds the only reference to its behaviour.
    Playable root = ScriptPlayable::Create(g, std::make_shared<GraphBreaker>(k.when, &destroyed), 1);
    root.ConnectInput(0, AnimationClipPlayable::Create(g, MoveClip("walk", 1, 1, WrapMode::Loop)), 0, 1);
    AnimationPlayableOutput::Create(g, "anim", animator).SetSourcePlayable(root);
    g.Play();
    loop.Step(0.25f);
    // Only the OnGraphStop case still has its graph here, and stopping it sets off the callback.
    // In the others the graph went during Play or during the step.
    if (g.IsValid()) g.Stop();
    // Exactly one: destroying the graph from inside OnGraphStop must not lead to a second stop
    // callback that destroys again.
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(g.IsValid());
    EXPECT_FALSE(root.IsValid());
    // Stepping once more shows that the frame loop holds on to nothing of the destroyed graph.
    loop.Step(0.25f);  // nothing left to evaluate
  }
}

struct CallbackCount : PlayableBehaviour {
  int prepares = 0, processes = 0;
  void PrepareFrame(Playable, const FrameData&) override { ++prepares; }
  void ProcessFrame(Playable, const FrameData&) override { ++processes; }
};

// One graph drives two Animators, and one of them is switched off. Time, pose, events and
// callbacks must stand still for that output alone.
TEST_F(PlayableGraphTest, AnOutputWhoseAnimatorIsNotActiveAndEnabledStandsStill) {
  struct Case {
    const char* name;
    // Plain function pointers are enough, since the lambdas capture nothing and get the Animator
    // as an argument.
    void (*off)(Animator*);
    void (*on)(Animator*);
  };
  const Case cases[] = {
      {"a disabled animator", [](Animator* a) { a->SetEnabled(false); }, [](Animator* a) { a->SetEnabled(true); }},
      {"an inactive object", [](Animator* a) { a->gameObject()->SetActive(false); },
       [](Animator* a) { a->gameObject()->SetActive(true); }},
      {"an inactive parent", [](Animator* a) { a->transform()->parent()->gameObject()->SetActive(false); },
       [](Animator* a) { a->transform()->parent()->gameObject()->SetActive(true); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The parent exists for the third case, where the unit itself stays active but is not active
    // in the hierarchy.
    GameObject* parent = GameObject::Create("Parent");
    GameObject* unit = GameObject::Create("Off", parent->transform());
    auto* off = unit->AddComponent<Animator>();
    auto* probe = unit->AddComponent<EventProbe>();
    auto* other_probe = go->AddComponent<EventProbe>();
    PlayableGraph g = PlayableGraph::Create("two units");
    auto clip = MoveClip("walk", 1, 1, WrapMode::Loop);
    clip->AddEvent({0.1f, "OnCustomAnimEvent"});
    auto count = std::make_shared<CallbackCount>();
    Playable root = ScriptPlayable::Create(g, count, 1);
    Playable c = AnimationClipPlayable::Create(g, clip);
    root.ConnectInput(0, c, 0, 1);
    AnimationPlayableOutput::Create(g, "off", off).SetSourcePlayable(root);
    // Both nodes play the same clip, but each one keeps its own time.
    Playable plays_on = AnimationClipPlayable::Create(g, clip);
    AnimationPlayableOutput::Create(g, "on", animator).SetSourcePlayable(plays_on);
    // Switched off before the graph starts, so not even a first frame gets through.
    k.off(off);
    g.Play();
    loop.Step(0.25f);
    g.Evaluate(0.25f);  // by hand, too
    EXPECT_DOUBLE_EQ(c.GetTime(), 0.0);
    EXPECT_FLOAT_EQ(unit->transform()->localPosition().x, 0.0f);
    EXPECT_TRUE(probe->got.empty());
    EXPECT_EQ(count->prepares + count->processes, 0);
    // The graph's other output plays on.
    EXPECT_DOUBLE_EQ(plays_on.GetTime(), 0.5);
    // The frame and the manual step cover 0 to 0.5, which passes the event at 0.1 once.
    EXPECT_EQ(other_probe->got.size(), 1u);
    // Back on, it resumes where it stood.
    k.on(off);
    loop.Step(0.25f);
    // One step from 0: the time spent switched off is not caught up.
    EXPECT_DOUBLE_EQ(c.GetTime(), 0.25);
    EXPECT_FLOAT_EQ(unit->transform()->localPosition().x, 0.25f);
    EXPECT_EQ(probe->got.size(), 1u);
    EXPECT_EQ(count->prepares, 1);
    EXPECT_EQ(count->processes, 1);
    g.Destroy();
    Object::DestroyImmediate(parent);
    // This probe sits on the fixture's own object, which outlasts the case, so it has to be
    // removed separately. The other one goes with the parent.
    Object::DestroyImmediate(other_probe);
  }
}

// Destroys the graph `victim` names from its PrepareFrame, once.
struct Destroyer : PlayableBehaviour {
  // Points at the test's own graph handle, so that handle must stay in place while frames run.
  PlayableGraph* victim = nullptr;
  void PrepareFrame(Playable, const FrameData&) override {
    // Once the graph is destroyed its handle reads invalid, so later frames do nothing here.
    if (victim && victim->IsValid()) victim->Destroy();
  }
};

// Destroying a graph while the frame walks over the live ones must neither skip a neighbour nor
// run it twice. The cases put the victim at, before and after the graph being evaluated, and at
// the far end of the list.
TEST_F(PlayableGraphTest, EveryLiveGraphIsEvaluatedOnceAFrameWhileOthersAreDestroyed) {
  struct Case {
    const char* name;
    int destroyer, victim;  // indices of the four graphs, in creation order
  };
  const Case cases[] = {
      {"a graph destroys itself", 1, 1},
      {"a graph destroys one evaluated before it", 2, 0},
      {"a graph destroys one not yet evaluated", 1, 2},
      {"the first graph destroys the last", 0, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<PlayableGraph> graphs;
    std::vector<Playable> clips;
    std::vector<GameObject*> units;
    auto destroyer = std::make_shared<Destroyer>();
    for (int i = 0; i < 4; ++i) {
      graphs.push_back(PlayableGraph::Create("g" + std::to_string(i)));
      units.push_back(GameObject::Create("U" + std::to_string(i)));
      clips.push_back(AnimationClipPlayable::Create(graphs[i], MoveClip("walk", 1, 1, WrapMode::Loop)));
    }
    for (int i = 0; i < 4; ++i) {
      Playable root = clips[i];
      // Only the destroying graph gets a script node on top; in the others the clip is the root.
      if (i == k.destroyer) {
        root = ScriptPlayable::Create(graphs[i], destroyer, 1);
        root.ConnectInput(0, clips[i], 0, 1);
      }
      AnimationPlayableOutput::Create(graphs[i], "anim", units[i]->AddComponent<Animator>()).SetSourcePlayable(root);
      graphs[i].Play();
    }
    // Taken after the vector has stopped growing, because a later push_back could move its
    // elements and leave the pointer dangling.
    destroyer->victim = &graphs[k.victim];
    loop.Step(0.25f);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(graphs[i].IsValid(), i != k.victim);
      // The victim's clip went with its graph, and whether its unit was posed depends on the
      // order, so neither is checked.
      if (i == k.victim) continue;
      // Evaluated once: advanced by one step and posed.
      EXPECT_DOUBLE_EQ(clips[i].GetTime(), 0.25);
      EXPECT_FLOAT_EQ(units[i]->transform()->localPosition().x, 0.25f);
    }
    for (int i = 0; i < 4; ++i) {
      // The victim is already gone; the other graphs are removed so that the next case starts
      // without them.
      if (graphs[i].IsValid()) graphs[i].Destroy();
      Object::DestroyImmediate(units[i]);
    }
  }
}

}  // namespace
}  // namespace engine::testing
