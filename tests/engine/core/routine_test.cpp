/*
 * Fixes the point in a frame at which a coroutine goes on after a wait, and what ends it early.
 * The table-driven part runs a routine beside a Host whose callbacks write to the same CallLog, so
 * the order of the marks shows where the routine resumed. The later tests use a plain Owner and
 * watch counters, flags and Coroutine handles. StartCoroutine runs the first step at once, before
 * the next frame, and the expected counts rely on that. CallLog is static and outlives a test, so
 * the table test clears it before and after use.
 */
#include "engine/core/routine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/async_operation.h"
#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

using testing::CallLog;
using Log = std::vector<std::string>;

constexpr float kStep = 0.1f;  // frames of 0.1 s, fixed step 0.1 s: one fixed step per frame

// Prefixes the frame number, so a mark from Update in frame 2 reads "f2:Update".
void Mark(const std::string& what) {
  CallLog().push_back("f" + std::to_string(Time::frameCount()) + ":" + what);
}

// Marks its Update so routine resumption can be placed relative to it.
class Host : public Behaviour {
 public:
  void Update() override { Mark("Update"); }
  void LateUpdate() override { Mark("LateUpdate"); }
  void FixedUpdate() override { Mark("Fixed"); }
};

// The routine is stored as a function, so a new coroutine is made inside the test body, after the
// FrameLoop exists, and not when the table is built.
struct RoutineCase {
  const char* name;
  std::function<Routine()> routine;
  int frames;
  Log expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoutineCase. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const RoutineCase& c, std::ostream* os) {
  *os << c.name;
}

class RoutineResumption : public ::testing::TestWithParam<RoutineCase> {};

TEST_P(RoutineResumption, ResumesAtTheRightPointOfTheFrame) {
  FrameLoop loop;
  Time::SetFixedDeltaTime(kStep);
  CallLog().clear();
  auto* host = GameObject::Create("H")->AddComponent<Host>();
  loop.Step(kStep);  // frame 1: Start, so the host's callbacks run
  // Drops the host's marks from frame 1, so the expected logs begin with the routine's own
  // "f1:begin".
  CallLog().clear();
  // The frame count is still 1 here, between two frames, which is why the first marks carry f1
  // although frame 1 is over.
  host->StartCoroutine(GetParam().routine());
  loop.RunFrames(GetParam().frames, kStep);
  EXPECT_EQ(CallLog(), GetParam().expected);
  CallLog().clear();
}

Routine OneFrame() {
  Mark("begin");
  co_yield nullptr;
  Mark("end");
}
Routine Seconds(float s) {
  Mark("begin");
  co_yield WaitForSeconds{s};
  Mark("end");
}
Routine EndOfFrame() {
  Mark("begin");
  co_yield WaitForEndOfFrame{};
  Mark("end");
}
Routine FixedUpdateWait() {
  Mark("begin");
  co_yield WaitForFixedUpdate{};
  Mark("end");
}
Routine Child() {
  Mark("child");
  co_yield nullptr;
  Mark("child end");
}
Routine Nested() {
  Mark("begin");
  co_yield Child();
  Mark("end");
}
Routine UntilFrame(int frame) {
  Mark("begin");
  // The predicate runs again on later frames, so it captures the number by value and does not
  // depend on anything in the caller.
  co_yield WaitUntil{[frame] { return Time::frameCount() >= frame; }};
  Mark("end");
}
Routine WhileFrame(int frame) {
  Mark("begin");
  co_yield WaitWhile{[frame] { return Time::frameCount() < frame; }};
  Mark("end");
}
Routine Immediate() {
  Mark("begin");
  co_yield WaitUntil{[] { return true; }};
  Mark("end");
}

// The logs share one frame order: Fixed, then routines waiting for the fixed update, Update, then
// routines waiting on a frame, time or condition, LateUpdate, and last the end-of-frame waits. A
// change to the loop's order shows up here as moved marks.
const RoutineCase kCases[] = {
    {"OneFrame",
     OneFrame,
     2,
     {"f1:begin", "f2:Fixed", "f2:Update", "f2:end", "f2:LateUpdate", "f3:Fixed", "f3:Update",
      "f3:LateUpdate"}},
    // 0.25 s of scaled time from t = 0.1: due at frame 4 (t = 0.4).
    {"WaitForSeconds",
     [] { return Seconds(0.25f); },
     3,
     {"f1:begin", "f2:Fixed", "f2:Update", "f2:LateUpdate", "f3:Fixed", "f3:Update", "f3:LateUpdate",
      "f4:Fixed", "f4:Update", "f4:end", "f4:LateUpdate"}},
    {"WaitForSecondsZeroStillWaitsAFrame",
     [] { return Seconds(0); },
     1,
     {"f1:begin", "f2:Fixed", "f2:Update", "f2:end", "f2:LateUpdate"}},
    // Started outside a frame: the end of the next frame, after LateUpdate.
    {"WaitForEndOfFrame", EndOfFrame, 1, {"f1:begin", "f2:Fixed", "f2:Update", "f2:LateUpdate", "f2:end"}},
    {"WaitForFixedUpdate",
     FixedUpdateWait,
     1,
     {"f1:begin", "f2:Fixed", "f2:end", "f2:Update", "f2:LateUpdate"}},
    // The nested routine's first step runs at once; the parent resumes the frame the child ends.
    {"NestedRoutine",
     Nested,
     2,
     {"f1:begin", "f1:child", "f2:Fixed", "f2:Update", "f2:child end", "f2:end", "f2:LateUpdate", "f3:Fixed",
      "f3:Update", "f3:LateUpdate"}},
    {"WaitUntil",
     [] { return UntilFrame(3); },
     2,
     {"f1:begin", "f2:Fixed", "f2:Update", "f2:LateUpdate", "f3:Fixed", "f3:Update", "f3:end",
      "f3:LateUpdate"}},
    {"WaitWhile",
     [] { return WhileFrame(3); },
     2,
     {"f1:begin", "f2:Fixed", "f2:Update", "f2:LateUpdate", "f3:Fixed", "f3:Update", "f3:end",
      "f3:LateUpdate"}},
    {"ConditionAlreadyTrueCostsNoFrame",
     Immediate,
     1,
     {"f1:begin", "f1:end", "f2:Fixed", "f2:Update", "f2:LateUpdate"}},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RoutineResumption, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Owner : public Behaviour {};

// Never ends by itself, so it runs until something stops it. The count includes the step made
// inside StartCoroutine, and the int must outlive the routine.
Routine Counter(int* n) {
  for (;;) {
    ++*n;
    co_yield nullptr;
  }
}

TEST(Routine, WaitForSecondsUsesScaledTimeAndRealtimeDoesNot) {
  FrameLoop loop;
  auto* b = GameObject::Create("A")->AddComponent<Owner>();
  Time::SetTimeScale(0.5f);
  bool scaled = false, real = false;
  // The flag is passed as a parameter and not captured. Parameters are copied into the coroutine
  // frame, while captures stay in the lambda object, a temporary that is gone once this statement
  // ends; a capture would dangle at the first resumption.
  b->StartCoroutine([](bool* done) -> Routine {
    co_yield WaitForSeconds{1.0f};
    *done = true;
  }(&scaled));
  b->StartCoroutine([](bool* done) -> Routine {
    co_yield WaitForSecondsRealtime{1.0f};
    *done = true;
  }(&real));
  loop.RunFrames(10, 0.1f);  // 1 s real, 0.5 s scaled
  EXPECT_TRUE(real);
  EXPECT_FALSE(scaled);
  // Twenty frames at half speed give 20 * 0.05 = 1 s of scaled time.
  loop.RunFrames(10, 0.1f);
  EXPECT_TRUE(scaled);
}

TEST(Routine, StopsWhenTheObjectIsDeactivatedOrDestroyedButNotWhenDisabled) {
  FrameLoop loop;
  GameObject* go = GameObject::Create("A");
  auto* b = go->AddComponent<Owner>();
  int n = 0;
  Coroutine c = b->StartCoroutine(Counter(&n));
  loop.RunFrames(2, kStep);
  // One step at the start plus one for each of two frames.
  EXPECT_EQ(n, 3);
  b->SetEnabled(false);
  loop.RunFrames(2, kStep);
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(c.IsRunning());
  // Deactivating the object ends the routine at once, and activating it again does not bring it
  // back, so n stays at 5.
  go->SetActive(false);
  EXPECT_FALSE(c.IsRunning());
  go->SetActive(true);
  loop.RunFrames(2, kStep);
  EXPECT_EQ(n, 5);

  int m = 0;
  // The component is still disabled from above. Its object is active again, so a new routine can
  // start.
  b->SetEnabled(true);
  Coroutine d = b->StartCoroutine(Counter(&m));
  Object::DestroyImmediate(go);
  EXPECT_FALSE(d.IsRunning());
  loop.RunFrames(2, kStep);
  // Only the step made inside StartCoroutine ran, as the object was destroyed before the next
  // frame.
  EXPECT_EQ(m, 1);
}

TEST(Routine, StopCoroutineAndStopAll) {
  FrameLoop loop;
  auto* b = GameObject::Create("A")->AddComponent<Owner>();
  int n1 = 0, n2 = 0;
  Coroutine c1 = b->StartCoroutine(Counter(&n1));
  b->StartCoroutine(Counter(&n2));
  EXPECT_EQ(b->runningCoroutineCount(), 2u);
  // Stopped before its first resumption, c1 keeps its count of 1, while the other routine reaches
  // 2 in the next frame.
  b->StopCoroutine(c1);
  loop.Step(kStep);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 2);
  b->StopAllCoroutines();
  loop.Step(kStep);
  EXPECT_EQ(n2, 2);
  EXPECT_EQ(b->runningCoroutineCount(), 0u);
}

TEST(Routine, StoppingItselfFromInsideAStepIsSafe) {
  FrameLoop loop;
  auto* b = GameObject::Create("A")->AddComponent<Owner>();
  int steps = 0;
  b->StartCoroutine([](Owner* self, int* steps) -> Routine {
    ++*steps;
    co_yield nullptr;
    ++*steps;
    // The call returns into the running step, which goes on to the next co_yield. The routine is
    // not resumed from there, so the third increment is not reached and steps ends at 2.
    self->StopAllCoroutines();
    co_yield nullptr;
    ++*steps;
  }(b, &steps));
  loop.RunFrames(3, kStep);
  EXPECT_EQ(steps, 2);
}

TEST(Routine, WaitsForAnotherStartedRoutine) {
  FrameLoop loop;
  auto* b = GameObject::Create("A")->AddComponent<Owner>();
  // Started at frame 0, so its two yields end in frames 1 and 2.
  Coroutine worker = b->StartCoroutine([]() -> Routine {
    co_yield nullptr;
    co_yield nullptr;
  }());
  int done_frame = 0;
  b->StartCoroutine([](Coroutine w, int* f) -> Routine {
    co_yield w;
    *f = Time::frameCount();
  }(worker, &done_frame));
  loop.RunFrames(4, kStep);
  // The worker ends after Update of frame 2 and its waiter goes on right then.
  EXPECT_EQ(done_frame, 2);
}

TEST(Routine, AwaitsAnyEnumeratorAndAnAsyncOperation) {
  FrameLoop loop;
  auto* b = GameObject::Create("A")->AddComponent<Owner>();
  int polls = 0;
  // True means keep waiting. The first poll happens inside StartCoroutine and one more follows in
  // each frame, so the third, which returns false, falls in the second frame.
  auto three_steps = MakeEnumerator([&polls] { return ++polls < 3; });
  bool done = false;
  b->StartCoroutine([](std::shared_ptr<Enumerator> e, bool* d) -> Routine {
    co_yield e;
    *d = true;
  }(three_steps, &done));
  loop.Step(kStep);
  EXPECT_FALSE(done);
  loop.Step(kStep);
  EXPECT_TRUE(done);
  EXPECT_EQ(polls, 3);

  class Manual : public AsyncOperation {
   public:
    // Lets the test choose when the operation completes. The waiting routine goes on in the
    // following step.
    void Finish() { Complete(); }
  };
  auto op = std::make_shared<Manual>();
  bool op_done = false;
  b->StartCoroutine([](std::shared_ptr<Enumerator> e, bool* d) -> Routine {
    co_yield e;
    *d = true;
  }(op, &op_done));
  loop.RunFrames(3, kStep);
  EXPECT_FALSE(op_done);
  op->Finish();
  loop.Step(kStep);
  EXPECT_TRUE(op_done);
}

TEST(Routine, AnExceptionEndsTheRoutineAndIsLogged) {
  FrameLoop loop;
  std::vector<std::string> lines;
  // Other log types are skipped, so the final comparison covers exceptions alone.
  Application::logMessageReceived().Add([&](const std::string& text, const std::string&, LogType type) {
    if (type == LogType::Exception) lines.push_back(text);
  });
  auto* b = GameObject::Create("A")->AddComponent<Owner>();
  Coroutine c = b->StartCoroutine([]() -> Routine {
    co_yield nullptr;
    // Thrown on the second step, inside the frame loop. Step still returns normally, and the log
    // receives the exception's what() text.
    throw std::runtime_error("broken step");
  }());
  loop.Step(kStep);
  EXPECT_FALSE(c.IsRunning());
  EXPECT_EQ(lines, (std::vector<std::string>{"broken step"}));
}

TEST(Routine, StartOnInactiveObjectFails) {
  FrameLoop loop;
  auto* b = GameObject::Create("A", nullptr, false)->AddComponent<Owner>();
  int n = 0;
  Coroutine c = b->StartCoroutine(Counter(&n));
  // The start is refused before the body runs: the handle is invalid and n is still 0.
  EXPECT_FALSE(c.IsValid());
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace engine
