/*
 * Pins down the order in which a behaviour's callbacks run as objects are created, activated,
 * enabled and destroyed. Most of it is a table: each case drives a loop by hand, Recorder
 * components append "name.callback" lines to a shared log, and one parameterized test compares
 * that log with the expected one. The tests at the end cover the loop's update list, destruction
 * from inside Update, and which behaviours receive application events.
 */
#include "engine/core/behaviour.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

using testing::CallLog;
using testing::Recorder;
using Log = std::vector<std::string>;

// Every case runs frames of exactly one fixed step, so each frame has one FixedUpdate.
constexpr float kStep = 0.02f;

// One row of the table. A case pushes "--" into the log to separate what a call does at once from
// what the next frame does.
struct LifecycleCase {
  const char* name;
  // Runs the case; may step the loop. Returns nothing; the log is compared after.
  std::function<void(FrameLoop&)> run;
  Log expected;
};

// Found by GoogleTest through the type's namespace; without it a failing case would be printed as
// raw bytes.
void PrintTo(const LifecycleCase& c, std::ostream* os) {
  *os << c.name;
}

class BehaviourLifecycle : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(BehaviourLifecycle, CallsCallbacksInOrder) {
  FrameLoop loop;
  Time::SetFixedDeltaTime(kStep);
  CallLog().clear();
  GetParam().run(loop);
  // Compared while the loop is still alive: objects a case leaves behind are destroyed with the
  // loop, and those callbacks are not part of the expected log.
  EXPECT_EQ(CallLog(), GetParam().expected);
  CallLog().clear();
}

const LifecycleCase kCases[] = {
    {"CreatedActive",
     [](FrameLoop& loop) {
       GameObject::Create("A")->AddComponent<Recorder>();
       // Awake and OnEnable stand before this mark: they run inside AddComponent, while Start
       // waits for the first step and comes ahead of that frame's FixedUpdate.
       CallLog().push_back("--");
       loop.Step(kStep);
       loop.Step(kStep);
     },
     {"A.Awake", "A.OnEnable", "--", "A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.FixedUpdate",
      "A.Update", "A.LateUpdate"}},
    {"CreatedInactiveWakesOnActivation",
     [](FrameLoop& loop) {
       // The last argument creates the object inactive, so neither adding the component nor the
       // step below logs anything.
       GameObject* go = GameObject::Create("A", nullptr, false);
       go->AddComponent<Recorder>();
       loop.Step(kStep);
       CallLog().push_back("--");
       // Activation wakes the behaviour inside this call; Start still waits for the next step.
       go->SetActive(true);
       CallLog().push_back("--");
       loop.Step(kStep);
     },
     {"--", "A.Awake", "A.OnEnable", "--", "A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"}},
    {"EnabledLater",
     [](FrameLoop& loop) {
       auto* r = GameObject::Create("A")->AddComponent<Recorder>();
       r->SetEnabled(false);
       loop.Step(kStep);
       CallLog().push_back("--");
       r->SetEnabled(true);
       loop.Step(kStep);
       // Logs OnDisable at once, and the step after it adds nothing.
       r->SetEnabled(false);
       loop.Step(kStep);
     },
     // Awake runs even though the behaviour is disabled; Start waits for the first enable.
     {"A.Awake", "A.OnEnable", "A.OnDisable", "--", "A.OnEnable", "A.Start", "A.FixedUpdate", "A.Update",
      "A.LateUpdate", "A.OnDisable"}},
    {"DestroyedInUpdateLivesToTheEndOfTheFrame",
     [](FrameLoop& loop) {
       auto* r = GameObject::Create("A")->AddComponent<Recorder>();
       // Destroy only marks the object. LateUpdate still runs in this frame, OnDisable and
       // OnDestroy follow at its end, and the second step logs nothing.
       r->on_update = [](Recorder* self) { Object::Destroy(self->gameObject()); };
       loop.Step(kStep);
       loop.Step(kStep);
     },
     {"A.Awake", "A.OnEnable", "A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnDisable",
      "A.OnDestroy"}},
    {"DestroyedImmediatelyByAnEarlierUpdateIsSkipped",
     [](FrameLoop& loop) {
       auto* a = GameObject::Create("A")->AddComponent<Recorder>();
       GameObject* b = GameObject::Create("B");
       b->AddComponent<Recorder>();
       loop.Step(kStep);
       CallLog().clear();
       // DestroyImmediate acts inside A's Update. B was due next in the same pass, so the loop
       // must notice that it is gone: the log has neither B.Update nor B.LateUpdate.
       a->on_update = [b](Recorder*) { Object::DestroyImmediate(b); };
       loop.Step(kStep);
     },
     {"A.FixedUpdate", "B.FixedUpdate", "A.Update", "B.OnDisable", "B.OnDestroy", "A.LateUpdate"}},
    {"ChildWakesWithItsParent",
     [](FrameLoop& loop) {
       GameObject* parent = GameObject::Create("P", nullptr, false);
       parent->AddComponent<Recorder>();
       // The child is active itself but sleeps because its parent is inactive. Waking and
       // disabling both go from parent to child.
       GameObject::Create("C", parent->transform())->AddComponent<Recorder>();
       loop.Step(kStep);
       CallLog().push_back("--");
       parent->SetActive(true);
       CallLog().push_back("--");
       parent->SetActive(false);
     },
     {"--", "P.Awake", "P.OnEnable", "C.Awake", "C.OnEnable", "--", "P.OnDisable", "C.OnDisable"}},
    {"InactiveChildStaysAsleep",
     [](FrameLoop& loop) {
       GameObject* parent = GameObject::Create("P");
       GameObject* child = GameObject::Create("C", parent->transform(), false);
       child->AddComponent<Recorder>();
       loop.Step(kStep);
       CallLog().push_back("--");
       parent->SetActive(false);
       child->SetActive(true);  // still inactive in the hierarchy
       CallLog().push_back("--");
       // Both flags are set now, so the child wakes for the first time here. The parent has no
       // Recorder, hence only C in the log.
       parent->SetActive(true);
     },
     {"--", "--", "C.Awake", "C.OnEnable"}},
    {"AddedDuringUpdateStartsNextFrame",
     [](FrameLoop& loop) {
       auto* a = GameObject::Create("A")->AddComponent<Recorder>();
       loop.Step(kStep);
       CallLog().clear();
       a->on_update = [](Recorder* self) {
         // Cleared so that the second step doesn't create another B.
         self->on_update = nullptr;
         // B wakes at once, between A.Update and A.LateUpdate, but gets no LateUpdate in this
         // frame. Its Start opens the next one, before A.FixedUpdate.
         GameObject::Create("B")->AddComponent<Recorder>();
       };
       loop.Step(kStep);
       CallLog().push_back("--");
       loop.Step(kStep);
     },
     {"A.FixedUpdate", "A.Update", "B.Awake", "B.OnEnable", "A.LateUpdate", "--", "B.Start", "A.FixedUpdate",
      "B.FixedUpdate", "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"}},
    {"DestroyingAnUnawakenedBehaviourCallsNothing",
     [](FrameLoop& loop) {
       GameObject* go = GameObject::Create("A", nullptr, false);
       go->AddComponent<Recorder>();
       // OnDisable and OnDestroy are owed only to a behaviour that has had its Awake, so the
       // expected log is empty.
       Object::DestroyImmediate(go);
       loop.Step(kStep);
     },
     {}},
    {"DestroyingAComponentAlone",
     [](FrameLoop& loop) {
       GameObject* go = GameObject::Create("A");
       auto* r = go->AddComponent<Recorder>();
       loop.Step(kStep);
       CallLog().clear();
       // Only the component goes. The object stays valid and can still be asked for its
       // components.
       Object::DestroyImmediate(r);
       loop.Step(kStep);
       CallLog().push_back(go->GetComponent<Recorder>() ? "still there" : "gone");
     },
     {"A.OnDisable", "A.OnDestroy", "gone"}},
};

// Names each test after its row, which is why the row names are plain identifiers without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, BehaviourLifecycle, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Behaviour, OnlyOverriddenCallbacksStayListed) {
  FrameLoop loop;
  auto* b = GameObject::Create("A")->AddComponent<testing::UpdateOnly>();
  loop.RunFrames(3, kStep);
  EXPECT_EQ(b->updates, 3);
  // UpdateOnly is the only entry. Disabling it empties the list by the end of the next step, and
  // enabling it puts it back, so the count goes on from 3 to 4.
  EXPECT_EQ(loop.updateListSize(), 1u);
  b->SetEnabled(false);
  loop.Step(kStep);
  EXPECT_EQ(b->updates, 3);
  EXPECT_EQ(loop.updateListSize(), 0u);
  b->SetEnabled(true);
  loop.Step(kStep);
  EXPECT_EQ(b->updates, 4);
}

TEST(Behaviour, SelfDestructionInsideUpdateIsSafe) {
  FrameLoop loop;
  CallLog().clear();
  for (int i = 0; i < 3; ++i) {
    auto* r = GameObject::Create("N" + std::to_string(i))->AddComponent<Recorder>();
    // Each object removes itself while the loop is walking the update list. If that shifted the
    // walk, a neighbour would be skipped and fewer than three updates counted.
    r->on_update = [](Recorder* self) { Object::DestroyImmediate(self->gameObject()); };
  }
  loop.Step(kStep);
  loop.Step(kStep);
  int updates = 0, destroys = 0;
  for (auto& l : CallLog()) {
    // The dot matters: "N0.FixedUpdate" and "N0.LateUpdate" end in "Update" too, but not in
    // ".Update".
    updates += l.ends_with(".Update");
    destroys += l.ends_with(".OnDestroy");
  }
  EXPECT_EQ(updates, 3);
  EXPECT_EQ(destroys, 3);
  EXPECT_EQ(loop.updateListSize(), 0u);
  CallLog().clear();
}

TEST(Behaviour, ApplicationEventsReachEnabledBehavioursOnly) {
  FrameLoop loop;
  CallLog().clear();
  GameObject::Create("On")->AddComponent<Recorder>();
  GameObject::Create("Off", nullptr, false)->AddComponent<Recorder>();
  auto* disabled = GameObject::Create("Disabled")->AddComponent<Recorder>();
  disabled->SetEnabled(false);
  // Drops the lines from waking and disabling, so only the events below are compared.
  CallLog().clear();
  Application::SimulatePause(true);
  Application::SimulateFocus(false);
  EXPECT_EQ(CallLog(), (Log{"On.Pause(true)", "On.Focus(false)"}));
  CallLog().clear();
}

}  // namespace
}  // namespace engine
