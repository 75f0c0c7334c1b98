// Stepping: trigger enter and exit on the behaviours of both objects, once each, across steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/physics/physics_world.h"
#include "tests/engine/physics/physics_fixture.h"

namespace engine {
namespace {

using testing::PhysicsTest;

// Components are made by AddComponent without arguments, so the listeners reach the running test's
// list through this pointer. It is null outside a PhysicsStep test, and the callbacks do not check
// it.
std::vector<std::string>* g_events = nullptr;

class Listener : public Behaviour {
 public:
  void OnTriggerEnter(Collider* other) override { g_events->push_back(gameObject()->name() + " enter " + other->gameObject()->name()); }
  void OnTriggerExit(Collider* other) override { g_events->push_back(gameObject()->name() + " exit " + other->gameObject()->name()); }
};

class PhysicsStep : public PhysicsTest {
 public:
  PhysicsStep() { g_events = &events; }
  ~PhysicsStep() override { g_events = nullptr; }
  std::vector<std::string> Step() {
    // Clearing first means the returned list holds just what this step reported. Anything recorded
    // between two steps is dropped.
    events.clear();
    Physics::Simulate(0.02f);
    return events;
  }
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(PhysicsStep, TriggerEnterAndExitFireOnceEachOnBothObjects) {
  BoxCollider* zone = Box({0, 0, 0}, {2, 2, 2}, {}, Vector3::one, "Zone");
  zone->SetIsTrigger(true);
  zone->gameObject()->AddComponent<Listener>();
  BoxCollider* body = Box({5, 0, 0}, {1, 1, 1}, {}, Vector3::one, "Body");
  body->gameObject()->AddComponent<Rigidbody>();
  body->gameObject()->AddComponent<Listener>();
  EXPECT_TRUE(Physics::hasSimulateHook()) << "the world installs its step";

  EXPECT_EQ(Step(), Events{});
  body->transform()->SetPosition({0.5f, 0, 0});
  // The comparison is ordered: the zone's listener is called before the body's, on leaving as on
  // entering. At x = 0.5 the body spans 0..1 and overlaps the zone's -1..1.
  EXPECT_EQ(Step(), (Events{"Zone enter Body", "Body enter Zone"}));
  EXPECT_EQ(Step(), Events{});
  body->transform()->SetPosition({0.8f, 0.3f, 0});
  EXPECT_EQ(Step(), Events{}) << "still inside";
  body->transform()->SetPosition({5, 0, 0});
  EXPECT_EQ(Step(), (Events{"Zone exit Body", "Body exit Zone"}));
  EXPECT_EQ(Step(), Events{});
  // Switching the body off counts as leaving; on again as entering.
  body->transform()->SetPosition({0, 0, 0});
  // Brings the body back inside; its enter events are not checked here, but the exit below needs
  // them to have happened.
  Step();
  body->SetEnabled(false);
  // Step clears the list before simulating, so these exits come from the step after the switch and
  // not from SetEnabled itself.
  EXPECT_EQ(Step(), (Events{"Zone exit Body", "Body exit Zone"}));
  body->SetEnabled(true);
  EXPECT_EQ(Step(), (Events{"Zone enter Body", "Body enter Zone"}));
  // A destroyed body leaves without a call.
  Object::DestroyImmediate(body->gameObject());
  EXPECT_EQ(Step(), Events{});
}

TEST_F(PhysicsStep, OverlapsNeedARigidBodyAndTheFrameLoopStepsWhenAutoSimulationIsOn) {
  BoxCollider* zone = Box({0, 0, 0}, {2, 2, 2}, {}, Vector3::one, "Zone");
  zone->SetIsTrigger(true);
  zone->gameObject()->AddComponent<Listener>();
  Box({0, 0, 0}, {1, 1, 1}, {}, Vector3::one, "Static")->gameObject()->AddComponent<Listener>();
  EXPECT_EQ(Step(), Events{}) << "no rigid body on either side";
  // The mover has no listener, so each change gives one event, the zone's. The static box overlaps
  // the mover too but hears nothing, as neither of them is a trigger.
  GameObject* mover = GameObject::Create("Mover");
  mover->AddComponent<Rigidbody>();
  auto* s = mover->AddComponent<SphereCollider>();
  s->SetRadius(0.2f);
  // The frames below run without Step, which would otherwise clear the list.
  events.clear();
  Physics::SetAutoSimulation(true);
  loop.RunFrames(2, 0.1f);
  // The overlap lasts through both frames and is still reported once.
  EXPECT_EQ(events, Events{"Zone enter Mover"});
  Physics::SetAutoSimulation(false);
  mover->transform()->SetPosition({9, 9, 9});
  loop.RunFrames(2, 0.1f);
  EXPECT_EQ(events, Events{"Zone enter Mover"}) << "nothing steps with auto-simulation off";
  // A step asked for by hand works with auto-simulation off and reports the exit that the two
  // frames left waiting.
  EXPECT_EQ(Step(), Events{"Zone exit Mover"});
}

}  // namespace
}  // namespace engine
