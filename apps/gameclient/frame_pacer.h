// FramePacer: holds a fixed-step loop to real time, one step of wall time per frame.
//
//   FramePacer pacer(std::chrono::milliseconds(33), Clock::now());
//   ... run a frame ...
//   std::this_thread::sleep_until(pacer.FrameEnded(Clock::now()));
//
// Frame n ends no earlier than start + n steps. A frame that ends past its deadline is not made up for
// with a burst of unpaced frames: the schedule starts again from its end. The simulated time still
// advances by the fixed step, so a paced run steps exactly as an unpaced one does.
#pragma once

#include <chrono>

namespace gameclient {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  FramePacer(Clock::duration step, Clock::time_point start) : step_(step), deadline_(start + step) {}

  // The time to sleep until, for a frame that ended at `now` (`now` itself when the frame is late).
  Clock::time_point FrameEnded(Clock::time_point now) {
    if (now > deadline_) {
      deadline_ = now + step_;
      return now;
    }
    const Clock::time_point wake = deadline_;
    deadline_ += step_;
    return wake;
  }

 private:
  Clock::duration step_;
  Clock::time_point deadline_;
};

}  // namespace gameclient
