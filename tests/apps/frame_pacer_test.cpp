// The client's pacing: when it paces, and the wake-up times it gives.
#include <gtest/gtest.h>

#include <chrono>

#include "apps/gameclient/client_options.h"
#include "apps/gameclient/frame_pacer.h"

namespace {

using gameclient::FramePacer;
using std::chrono::milliseconds;

TEST(FramePacer, HoldsEachFrameToOneStepAndStartsAgainAfterALateOne) {
  const FramePacer::Clock::time_point t0{};
  FramePacer pacer(milliseconds(30), t0);
  // (frame end, wake-up) in ms since t0: on time it wakes at 30, 60, 90; a frame that ends at 200 is late
  // and does not sleep; the next deadline is 200 + 30, not 120 (no burst to catch up).
  const struct {
    int end, wake;
  } frames[] = {{5, 30}, {31, 60}, {60, 90}, {200, 200}, {210, 230}, {231, 260}};
  for (const auto& f : frames)
    EXPECT_EQ(pacer.FrameEnded(t0 + milliseconds(f.end)), t0 + milliseconds(f.wake)) << "frame ending at " << f.end;
}

TEST(FramePacer, OnlyARunWithoutALimitIsPacedToRealTime) {
  gameclient::ClientOptions o;
  EXPECT_TRUE(gameclient::PacedToRealTime(o));
  o.frames = 10;
  EXPECT_FALSE(gameclient::PacedToRealTime(o));
  o.frames.reset();
  o.seconds = 1.5;
  EXPECT_FALSE(gameclient::PacedToRealTime(o));
  o.realtime = true;  // the real clock is real time whatever the limit
  EXPECT_TRUE(gameclient::PacedToRealTime(o));
}

}  // namespace
