/*
 * Checks what the frame loop runs and in which order: behaviour callbacks, coroutines, hooks,
 * physics steps, GUI passes and the final teardown. The tests append names to a vector from each
 * callback and compare it after a step. Callbacks that cannot capture reach that vector through a
 * global pointer, which must be set before they run and stay set until the last of them has run.
 */
#include "engine/core/frame_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/physics.h"
#include "engine/core/time.h"

namespace engine {
namespace {

// Points at the running test's local vector. Phases writes through it without a null check.
std::vector<std::string>* g_order = nullptr;

// Logs its callbacks and the moments its three coroutines resume. Each coroutine waits before it
// logs, so starting them adds nothing but "Start" to the list.
class Phases : public Behaviour {
 public:
  void Start() override {
    g_order->push_back("Start");
    StartCoroutine(EveryEnd());
    StartCoroutine(EveryFrame());
    StartCoroutine(EveryFixed());
  }
  void FixedUpdate() override { g_order->push_back("FixedUpdate"); }
  void Update() override { g_order->push_back("Update"); }
  void LateUpdate() override { g_order->push_back("LateUpdate"); }
  void OnDestroy() override { g_order->push_back("OnDestroy"); }

  static Routine EveryEnd() {
    for (;;) {
      co_yield WaitForEndOfFrame{};
      g_order->push_back("EndOfFrame");
    }
  }
  static Routine EveryFrame() {
    for (;;) {
      co_yield nullptr;
      g_order->push_back("Routine");
    }
  }
  static Routine EveryFixed() {
    for (;;) {
      co_yield WaitForFixedUpdate{};
      g_order->push_back("AfterFixed");
    }
  }
};

TEST(FrameLoop, RunsEachPhaseInTheKnownOrder) {
  FrameLoop loop;
  std::vector<std::string> order;
  g_order = &order;
  Time::SetFixedDeltaTime(0.02f);
  Physics::SetSimulateHook([&](float) { order.push_back("Physics"); });
  loop.AddHook(LoopPhase::EarlyUpdate, [&] { order.push_back("EarlyHook"); });
  loop.AddHook(LoopPhase::Animation, [&] { order.push_back("AnimationHook"); });
  loop.AddHook(LoopPhase::Render, [&] { order.push_back("RenderHook"); });
  GameObject* go = GameObject::Create("A");
  go->AddComponent<Phases>();
  // A warm-up frame: it runs Start and brings each coroutine to a wait. The list is then cleared,
  // so the expected order is that of a settled frame.
  loop.Step(0.02f);
  order.clear();
  // Takes effect at the end of the next frame, so the object still goes through each phase and
  // "OnDestroy" comes last, even after "EndOfFrame".
  Object::Destroy(go);
  loop.Step(0.02f);
  g_order = nullptr;
  const std::vector<std::string> expected = {"EarlyHook",  "FixedUpdate", "Physics",       "AfterFixed",
                                             "Update",     "Routine",     "AnimationHook", "LateUpdate",
                                             "RenderHook", "EndOfFrame",  "OnDestroy"};
  EXPECT_EQ(order, expected);
}

int g_once_runs = 0;
void CountOnceRun() { ++g_once_runs; }

// AddHookOnce returns true only when it has added the hook. It is false with no loop alive and
// false for a function the current loop already has. The hook goes away with its loop, so a new
// loop accepts the same function again.
TEST(FrameLoop, AHookAddedOnceRunsOncePerFrameAndEachNewLoopTakesItAgain) {
  g_once_runs = 0;
  EXPECT_FALSE(FrameLoop::AddHookOnce(LoopPhase::Render, &CountOnceRun)) << "no loop runs";
  {
    FrameLoop loop;
    EXPECT_TRUE(FrameLoop::AddHookOnce(LoopPhase::Render, &CountOnceRun));
    EXPECT_FALSE(FrameLoop::AddHookOnce(LoopPhase::Render, &CountOnceRun));
    loop.Step(0.1f);
    // Two calls but one run per frame, since the second call added nothing.
    EXPECT_EQ(g_once_runs, 1);
  }
  FrameLoop next;
  EXPECT_TRUE(FrameLoop::AddHookOnce(LoopPhase::Render, &CountOnceRun));
  next.Step(0.1f);
  EXPECT_EQ(g_once_runs, 2);
}

TEST(FrameLoop, PhysicsStepsOnlyWithAutoSimulation) {
  FrameLoop loop;
  Time::SetFixedDeltaTime(0.02f);
  // The frame time equals the fixed step, so each frame makes exactly one physics step.
  loop.RunFrames(3, 0.02f);
  EXPECT_EQ(Physics::simulateCount(), 3);
  Physics::SetAutoSimulation(false);
  loop.RunFrames(3, 0.02f);
  EXPECT_EQ(Physics::simulateCount(), 3);
  // A direct call still steps the simulation while the automatic one is off, so the count goes
  // from 3 to 4.
  Physics::Simulate(0.02f);
  EXPECT_EQ(Physics::simulateCount(), 4);
}

TEST(FrameLoop, RunForCountsUnscaledTime) {
  FrameLoop loop;
  Time::SetTimeScale(0.25f);
  // Ten frames of 0.1 s make one unscaled second. Counted in scaled time, each frame would add
  // 0.025 s and it would take 40.
  EXPECT_EQ(loop.RunFor(1.0, 0.1f), 10);
  EXPECT_NEAR(Time::unscaledTime(), 1.0f, 1e-5);
}

// Counts its OnGUI calls; the first one may throw.
class GuiCounter : public Behaviour {
 public:
  // Must be set before the first step, as both callbacks write through it unchecked.
  std::vector<std::string>* order = nullptr;
  bool throw_once = false;
  void LateUpdate() override { order->push_back("LateUpdate"); }
  void OnGUI() override {
    order->push_back("OnGUI " + name());
    if (throw_once) {
      // Reset before the throw, so later passes run normally.
      throw_once = false;
      throw std::runtime_error("broken OnGUI");
    }
  }
};

std::vector<std::string>* g_driver_order = nullptr;

TEST(FrameLoop, OnGUIRunsAfterTheRenderPhaseOncePerPassOfTheDriver) {
  // The driver is set for the whole process rather than per loop, so the one found here is put
  // back at the end for the tests that follow.
  const FrameLoop::GuiDriver installed = FrameLoop::guiDriver();
  FrameLoop::SetGuiDriver(nullptr);
  std::vector<std::string> order;
  {
    FrameLoop loop;
    loop.AddHook(LoopPhase::Render, [&] { order.push_back("Render"); });
    auto* a = GameObject::Create("A")->AddComponent<GuiCounter>();
    a->order = &order;
    a->throw_once = true;
    GameObject::Create("B")->AddComponent<GuiCounter>()->order = &order;
    // Doesn't override OnGUI, and so appears in none of the expected lists.
    GameObject::Create("Plain")->AddComponent<Behaviour>();
    // Without a driver: one pass; a throwing OnGUI is logged and the next behaviour still runs.
    loop.Step(0.02f);
    EXPECT_EQ(order, (std::vector<std::string>{"LateUpdate", "LateUpdate", "Render", "OnGUI A", "OnGUI B"}));
    // A driver decides the passes and sees every call through its hooks.
    g_driver_order = &order;
    // Neither the driver nor its hooks capture anything; they reach the vector through
    // g_driver_order. This driver runs two passes, one with hooks and one without, so each OnGUI
    // is called twice per frame and only the first call has "before" and "after" around it.
    FrameLoop::SetGuiDriver([](FrameLoop::GuiPass pass) {
      FrameLoop::GuiPassHooks hooks;
      hooks.before = [](Behaviour* b) { g_driver_order->push_back("before " + b->name()); };
      hooks.after = [] { g_driver_order->push_back("after"); };
      pass(hooks);
      pass({});
    });
    order.clear();
    loop.Step(0.02f);
    EXPECT_EQ(order, (std::vector<std::string>{"LateUpdate", "LateUpdate", "Render", "before A", "OnGUI A", "after",
                                               "before B", "OnGUI B", "after", "OnGUI A", "OnGUI B"}));
    // A disabled behaviour drops out of LateUpdate and of both passes, and the hooks aren't called
    // for it either.
    a->SetEnabled(false);
    order.clear();
    loop.Step(0.02f);
    EXPECT_EQ(order, (std::vector<std::string>{"LateUpdate", "Render", "before B", "OnGUI B", "after", "OnGUI B"}));
  }
  g_driver_order = nullptr;
  FrameLoop::SetGuiDriver(installed);
}

// No step is taken, so Start hasn't run and OnDestroy is all that Phases logs. There are two
// entries because DontDestroyOnLoad doesn't keep an object past the end of its loop.
TEST(FrameLoop, DestructionTearsDownEveryObject) {
  std::vector<std::string> order;
  {
    FrameLoop loop;
    g_order = &order;
    GameObject::Create("A")->AddComponent<Phases>();
    GameObject* kept = GameObject::Create("K");
    kept->AddComponent<Phases>();
    GameObject::DontDestroyOnLoad(kept);
  }
  // Only after the scope has closed: the loop's destructor calls OnDestroy, which writes through
  // this pointer.
  g_order = nullptr;
  EXPECT_EQ(order, (std::vector<std::string>{"OnDestroy", "OnDestroy"}));
}

}  // namespace
}  // namespace engine
