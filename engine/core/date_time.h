// DateTime: the wall clock as 100-nanosecond ticks since 0001-01-01 00:00:00 of the proleptic Gregorian
// calendar, the count that file names and time stamps print in decimal.
//
//   int64_t t = DateTime::NowTicks();                    // local time: the machine's zone and daylight saving
//   DateTime::SetClock([] { return int64_t(0); });       // tests: a fixed UTC instant in Unix seconds * 1e7
//
// The clock answers UTC as 100 ns ticks since 1970-01-01 (the system clock unless set; null restores it);
// NowTicks adds the local zone's offset at that instant and the ticks from year 1 to 1970. Main thread; the
// engine reset (a new FrameLoop) restores the system clock.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

class DateTime {
 public:
  static constexpr int64_t kTicksPerSecond = 10'000'000;
  // 0001-01-01 to 1970-01-01: 719,162 days.
  static constexpr int64_t kUnixEpochTicks = int64_t(719'162) * 86'400 * kTicksPerSecond;

  using Clock = std::function<int64_t()>;
  static void SetClock(Clock utc_unix_ticks);

  // Local time now, in ticks since year 1.
  static int64_t NowTicks();
  // UTC now, in ticks since year 1.
  static int64_t UtcNowTicks();
  // The local zone's offset from UTC at the given UTC instant (ticks since year 1), in seconds.
  static int64_t LocalOffsetSeconds(int64_t utc_ticks);
};

}  // namespace engine
