/*
 * Checks how FrameLoop turns real frame steps into the static Time values and into FixedUpdate
 * calls. A typical test builds its FrameLoop first, then changes Time's settings, adds a counter
 * if it needs one, runs frames and reads back Time or the counter. Time is static, and
 * RefusesInvalidSettings expects default values straight after building a loop, so settings made
 * by one test must not survive into the next.
 */
#include "engine/core/time.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"

namespace engine {
namespace {

class FixedCounter : public Behaviour {
 public:
  int fixed = 0;
  float fixed_delta_seen = 0;
  float fixed_time_seen = 0;
  // Each call overwrites the two readings, so after a run they hold what the last fixed step saw.
  void FixedUpdate() override {
    ++fixed;
    fixed_delta_seen = Time::deltaTime();
    fixed_time_seen = Time::time();
  }
};

struct FixedStepCase {
  const char* name;
  float dt;          // real frame step
  float fixed_step;  // Time::fixedDeltaTime
  float time_scale;
  float max_delta;
  int frames;
  int expected_fixed;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// FixedStepCase; without it a failing case prints as raw bytes.
void PrintTo(const FixedStepCase& c, std::ostream* os) {
  *os << c.name;
}

class TimeFixedSteps : public ::testing::TestWithParam<FixedStepCase> {};

TEST_P(TimeFixedSteps, RunsOneFixedUpdatePerWholeStepOfScaledTime) {
  const auto& c = GetParam();
  FrameLoop loop;
  Time::SetFixedDeltaTime(c.fixed_step);
  Time::SetTimeScale(c.time_scale);
  Time::SetMaximumDeltaTime(c.max_delta);
  auto* counter = GameObject::Create("A")->AddComponent<FixedCounter>();
  loop.RunFrames(c.frames, c.dt);
  EXPECT_EQ(counter->fixed, c.expected_fixed);
}

// The cap applies to the real step before scaling. In LargeButLegalBacklogRunsWhole 0.0625 s is
// under the cap of 1, times 64 gives 4 s, and 4 * 1024 = 4096 steps; capping after scaling would
// leave 1 s and 1024 steps. Time short of a whole step carries over: 30 frames of 1/30 s give 50
// steps of 0.02 s, though one frame holds only 1.67.
const FixedStepCase kFixedCases[] = {
    {"EqualSteps", 0.02f, 0.02f, 1, 1, 10, 10},
    {"TwoPerFrame", 1.0f / 30, 1.0f / 60, 1, 1, 30, 60},
    {"ThirtyFpsAtFiftyHz", 1.0f / 30, 0.02f, 1, 1, 30, 50},
    {"SlowerFixedStep", 0.02f, 0.05f, 1, 1, 10, 4},
    {"HalfTimeScale", 0.02f, 0.02f, 0.5f, 1, 10, 5},
    {"DoubleTimeScale", 0.02f, 0.02f, 2, 1, 10, 20},
    {"TimeScaleZeroStopsFixedSteps", 0.02f, 0.02f, 0, 1, 10, 0},
    // A 1 s hitch is capped at 0.1 s of game time: 5 steps, not 50.
    {"MaximumDeltaTimeCapsAHitch", 1.0f, 0.02f, 1, 0.1f, 1, 5},
    {"ZeroFrameStep", 0.0f, 0.02f, 1, 1, 5, 0},
    // A backlog no frame could work off is dropped after a bounded number of steps per frame.
    {"HugeTimeScaleRunsTheBoundPerFrame", 0.02f, 0.02f, 1e30f, 1, 2, 2 * FrameLoop::kMaxFixedStepsPerFrame},
    {"TinyFixedStepRunsTheBoundPerFrame", 0.02f, 1e-30f, 1, 1, 2, 2 * FrameLoop::kMaxFixedStepsPerFrame},
    {"LargeButLegalBacklogRunsWhole", 0.0625f, 1.0f / 1024, 64, 1, 1, 4096},
};

// The case names become part of the test names, so gtest needs them unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, TimeFixedSteps, ::testing::ValuesIn(kFixedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Time, TracksScaledUnscaledAndRealTime) {
  FrameLoop loop;
  Time::SetTimeScale(0.5f);
  loop.RunFrames(4, 0.25f);
  EXPECT_EQ(Time::frameCount(), 4);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.125f);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.25f);
  EXPECT_FLOAT_EQ(Time::time(), 0.5f);
  EXPECT_FLOAT_EQ(Time::unscaledTime(), 1.0f);
  EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 1.0f);
  EXPECT_FLOAT_EQ(Time::fixedUnscaledDeltaTime(), Time::fixedDeltaTime() / 0.5f);
}

TEST(Time, MaximumDeltaTimeClampsTheScaledStepOnly) {
  FrameLoop loop;
  Time::SetMaximumDeltaTime(0.1f);
  loop.Step(0.5f);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.5f);
}

TEST(Time, InsideAFixedStepDeltaTimeIsTheFixedStep) {
  FrameLoop loop;
  Time::SetFixedDeltaTime(0.02f);
  auto* counter = GameObject::Create("A")->AddComponent<FixedCounter>();
  loop.RunFrames(2, 0.05f);  // steps at 0.02, 0.04 (frame 1), 0.06, 0.08, 0.10 (frame 2)
  EXPECT_EQ(counter->fixed, 5);
  EXPECT_FLOAT_EQ(counter->fixed_delta_seen, 0.02f);
  EXPECT_NEAR(counter->fixed_time_seen, 0.10f, 1e-6);
  EXPECT_FALSE(Time::inFixedTimeStep());
}

TEST(Time, RefusesInvalidSettings) {
  FrameLoop loop;
  Time::SetTimeScale(-1);
  Time::SetTimeScale(std::numeric_limits<float>::infinity());
  Time::SetTimeScale(std::numeric_limits<float>::quiet_NaN());
  Time::SetFixedDeltaTime(0);
  Time::SetMaximumDeltaTime(-3);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(Time::fixedDeltaTime(), 0.02f);
  EXPECT_GT(Time::maximumDeltaTime(), 0.0f);
}

TEST(Time, InjectedClockDrivesRealtimeSteps) {
  FrameLoop loop;
  double now = 10.0;
  loop.SetClock([&now] { return now; });
  // The first reading only sets the baseline, which is why the real time ends at 0.04 and not at
  // 10.04.
  loop.StepRealtime();  // first frame: dt 0
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.0f);
  now += 0.04;
  loop.StepRealtime();
  EXPECT_NEAR(Time::unscaledDeltaTime(), 0.04f, 1e-6);
  EXPECT_NEAR(Time::realtimeSinceStartupAsDouble(), 0.04, 1e-9);
}

}  // namespace
}  // namespace engine
