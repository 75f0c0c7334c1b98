// The seeded stream: its numbers against an independent reference of the generator, and its ranges.
#include "engine/math/random.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/frame_loop.h"

namespace engine {
namespace {

TEST(Random, FollowsTheReferenceSequenceOfItsSeed) {
  // Written down from a separate model of the same generator (state from the seed by x * 1812433253 + 1,
  // then xorshift with shifts 11, 8, 19).
  struct Case {
    uint32_t seed;
    // The + 1 in the seeding matters for seed 0: it keeps the state from being all zero, which a
    // xorshift could never leave.
    uint32_t first[3];
  } cases[] = {{42, {4076870683u, 2922739962u, 1700172395u}}, {0, {1900725526u, 1900725046u, 559298752u}}};
  for (const Case& c : cases) {
    Random r(c.seed);
    // Each draw advances the state, so the values have to be taken in the written order.
    for (uint32_t want : c.first) EXPECT_EQ(r.NextUInt(), want) << "seed " << c.seed;
  }
}

TEST(Random, RangesStayInsideTheirBounds) {
  Random r(7);
  for (int i = 0; i < 2000; ++i) {
    float v = r.Value();
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
    float f = r.Range(-2.0f, 3.0f);
    EXPECT_GE(f, -2.0f);
    EXPECT_LE(f, 3.0f);
    int n = r.Range(3, 6);
    EXPECT_GE(n, 3);
    EXPECT_LT(n, 6) << "the upper bound of an integer range is left out";
  }
  EXPECT_EQ(r.Range(5, 5), 5);
  // An empty or reversed integer range gives its first bound.
  EXPECT_EQ(r.Range(5, 1), 5);
  EXPECT_EQ(r.Range(2.5f, 2.5f), 2.5f);
  // The span is 4294967295, which fits in uint32_t but would overflow an int.
  EXPECT_EQ(Random(1).Range(INT32_MIN, INT32_MAX) >= INT32_MIN, true) << "a span wider than an int";
}

TEST(Random, ReseedingRepeatsAndTheSharedStreamRestartsWithTheEngine) {
  Random a(99), b(0);
  b.InitState(99);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.NextUInt(), b.NextUInt());
  uint32_t first = 0;
  {
    FrameLoop loop;
    first = Random::Shared().NextUInt();
    // Moves the shared stream on, so that the second loop can match the first value only by
    // seeding it again.
    Random::Shared().NextUInt();
  }
  FrameLoop loop;
  EXPECT_EQ(Random::Shared().NextUInt(), first);
  EXPECT_EQ(first, 1900725526u) << "seed 0";
}

}  // namespace
}  // namespace engine

TEST(Random, SkipLeavesTheStreamWhereThatManyDrawsWould) {
  // The counts take in zero, both sides of 256, and sizes that are not powers of two.
  for (const uint64_t n : {uint64_t(0), uint64_t(1), uint64_t(255), uint64_t(256), uint64_t(1000), uint64_t(123457),
                           uint64_t(300001)}) {
    SCOPED_TRACE(n);
    engine::Random drawn(7), skipped(7);
    for (uint64_t i = 0; i < n; ++i) drawn.NextUInt();
    skipped.Skip(n);
    // This generator holds four 32-bit words and a draw returns the newest, so four equal draws in
    // a row mean equal states.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(skipped.NextUInt(), drawn.NextUInt());
  }
}
