#include "engine/core/event.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

TEST(Event, HandlersMayRemoveThemselvesWhileRaised) {
  Event<int> e;
  std::vector<int> seen;
  int second = 0;
  e.Add([&](int v) {
    seen.push_back(v);
    e.Remove(second);  // not reached yet: skipped
  });
  second = e.Add([&](int v) { seen.push_back(v * 10); });
  const int third = e.Add([&](int v) { seen.push_back(v * 100); });
  e.Invoke(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 100}));
  EXPECT_TRUE(e.Remove(third));
  EXPECT_FALSE(e.Remove(third));
  EXPECT_EQ(e.size(), 1u);
  EXPECT_EQ(e.Add(nullptr), 0);
}

}  // namespace
}  // namespace engine
