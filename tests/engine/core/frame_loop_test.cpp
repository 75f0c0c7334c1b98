#include "engine/core/frame_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/physics.h"
#include "engine/core/time.h"

namespace engine {
namespace {

std::vector<std::string>* g_order = nullptr;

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
  loop.Step(0.02f);
  order.clear();
  Object::Destroy(go);
  loop.Step(0.02f);
  g_order = nullptr;
  const std::vector<std::string> expected = {"EarlyHook",  "FixedUpdate", "Physics",       "AfterFixed",
                                             "Update",     "Routine",     "AnimationHook", "LateUpdate",
                                             "RenderHook", "EndOfFrame",  "OnDestroy"};
  EXPECT_EQ(order, expected);
}

TEST(FrameLoop, PhysicsStepsOnlyWithAutoSimulation) {
  FrameLoop loop;
  Time::SetFixedDeltaTime(0.02f);
  loop.RunFrames(3, 0.02f);
  EXPECT_EQ(Physics::simulateCount(), 3);
  Physics::SetAutoSimulation(false);
  loop.RunFrames(3, 0.02f);
  EXPECT_EQ(Physics::simulateCount(), 3);
  Physics::Simulate(0.02f);
  EXPECT_EQ(Physics::simulateCount(), 4);
}

TEST(FrameLoop, RunForCountsUnscaledTime) {
  FrameLoop loop;
  Time::SetTimeScale(0.25f);
  EXPECT_EQ(loop.RunFor(1.0, 0.1f), 10);
  EXPECT_NEAR(Time::unscaledTime(), 1.0f, 1e-5);
}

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
  g_order = nullptr;
  EXPECT_EQ(order, (std::vector<std::string>{"OnDestroy", "OnDestroy"}));
}

}  // namespace
}  // namespace engine
