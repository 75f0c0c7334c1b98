/*
 * Reads UTC from the set clock or the system clock, shifts it to year 1 and, for local time, adds
 * the zone's offset.
 */
#include "engine/core/date_time.h"

#include <chrono>
#include <ctime>

#include "engine/core/detail/engine_state.h"

namespace engine {

namespace {

// Rounds down where plain division rounds toward zero: FloorDiv(-1, 10000000) is 0 - 1 = -1, so
// instants before 1970 fall in the right second.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t UnixTicksNow() {
  if (const auto& clock = detail::State().utc_clock) return clock();
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, DateTime::kTicksPerSecond>>>(now)
      .count();
}

}  // namespace

void DateTime::SetClock(Clock utc_unix_ticks) { detail::State().utc_clock = std::move(utc_unix_ticks); }

int64_t DateTime::UtcNowTicks() { return UnixTicksNow() + kUnixEpochTicks; }

int64_t DateTime::LocalOffsetSeconds(int64_t utc_ticks) {
  const std::time_t t = std::time_t(FloorDiv(utc_ticks - kUnixEpochTicks, kTicksPerSecond));
  std::tm local{};
  // An instant the C library can't convert gets offset 0, the same as UTC.
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

int64_t DateTime::NowTicks() {
  const int64_t utc = UtcNowTicks();
  return utc + LocalOffsetSeconds(utc) * kTicksPerSecond;
}

}  // namespace engine
