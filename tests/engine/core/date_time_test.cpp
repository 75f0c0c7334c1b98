/*
 * Checks the conversion from Unix time to local ticks of 100 ns counted from year 1, by setting
 * both the time zone and the clock. It then removes the set clock and compares the engine's UTC
 * time with the system's. TZ belongs to the whole process, so the test puts the old value back.
 */
#include "engine/core/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/core/frame_loop.h"

namespace {

// 2026-01-01 00:00:00 UTC in Unix seconds; at UTC+2 that is 739,616 days and 2 h after year 1.
constexpr int64_t kUnix2026 = 1767225600;

TEST(DateTime, LocalTicksAreUtcTicksSinceYearOnePlusTheZoneOffset) {
  engine::FrameLoop loop;
  const char* had = std::getenv("TZ");
  // Copied, because setenv below may invalidate the pointer that getenv returned.
  const std::string old = had ? had : "";
  struct Case {
    const char* tz;
    int64_t unix_ticks;
    int64_t want;
  } cases[] = {
      {"UTC0", 0, 621355968000000000},                     // 1970-01-01: 719,162 days
      {"UTC0", -10'000'000, 621355967990000000},           // one second before
      {"UTC-2", kUnix2026 * 10'000'000, 639028296000000000},
      {"UTC+5", 5'000, 621355968000005000 - int64_t(5) * 3600 * 10'000'000},  // 100 ns steps kept
  };
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    // Makes the C library read the changed TZ.
    tzset();
    engine::DateTime::SetClock([&] { return c.unix_ticks; });
    EXPECT_EQ(engine::DateTime::NowTicks(), c.want) << c.tz << " " << c.unix_ticks;
  }
  if (had) setenv("TZ", old.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  engine::DateTime::SetClock(nullptr);
  const int64_t now = engine::DateTime::UtcNowTicks();
  const int64_t system = (int64_t(std::time(nullptr)) * 10'000'000) + 621355968000000000;
  // time() gives whole seconds and the two clocks are read one after the other, so up to two
  // seconds' difference is allowed.
  EXPECT_LT(std::llabs(now - system), int64_t(2) * 10'000'000) << "the system clock without a set one";
}

}  // namespace
