#include "engine/core/event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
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

// Handlers 0..n-1 each record their number; `order` lists which to remove, in that order.
struct RemovalCase {
  const char* name;
  std::vector<int> order;
};

std::vector<RemovalCase> RemovalCases(int n) {
  std::vector<int> all(n), reverse(n), odd, shuffled(n);
  for (int i = 0; i < n; ++i) all[i] = reverse[n - 1 - i] = shuffled[i] = i;
  for (int i = 1; i < n; i += 2) odd.push_back(i);
  std::mt19937 rng(7);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  shuffled.resize(n * 3 / 4);
  return {{"oldest first", all},
          {"newest first", reverse},
          {"every other", odd},
          {"three quarters at random", shuffled}};
}

// Each removal looks at no more slots than a binary search over all n does, whatever the order, and the
// handlers left are called in the order they were added.
TEST(Event, RemovingManyHandlersLooksAtLogarithmicallyFewSlotsAndKeepsTheCallOrder) {
  constexpr int n = 4096;
  const uint64_t per_search = uint64_t(std::ceil(std::log2(n))) + 1;
  for (const auto& c : RemovalCases(n)) {
    Event<> e;
    std::vector<int> seen;
    std::vector<int> tokens;
    for (int i = 0; i < n; ++i) tokens.push_back(e.Add([&seen, i] { seen.push_back(i); }));
    std::vector<bool> gone(n, false);
    const uint64_t before = detail::EventSearchSteps();
    for (int i : c.order) {
      ASSERT_TRUE(e.Remove(tokens[i])) << c.name << " " << i;
      gone[i] = true;
    }
    const uint64_t steps = detail::EventSearchSteps() - before;
    EXPECT_LE(steps, c.order.size() * per_search) << c.name;
    std::vector<int> left;
    for (int i = 0; i < n; ++i)
      if (!gone[i]) left.push_back(i);
    EXPECT_EQ(e.size(), left.size()) << c.name;
    e.Invoke();
    EXPECT_EQ(seen, left) << c.name;
    for (int i = 0; i < n; ++i) EXPECT_EQ(e.Has(tokens[i]), !gone[i]) << c.name << " " << i;
    EXPECT_FALSE(e.Remove(tokens[c.order.front()])) << c.name << ": removed twice";
  }
}

// The first handler removes all but the last one while the event is being raised: the list is packed
// under the running Invoke, which still skips exactly the removed ones.
TEST(Event, MassRemovalDuringInvokeSkipsTheRemovedAndRunsTheRest) {
  constexpr int n = 100;
  Event<> e;
  std::vector<int> seen, tokens;
  bool removed = false;
  tokens.push_back(e.Add([&] {
    seen.push_back(0);
    if (removed) return;
    removed = true;
    for (int i = 1; i < n - 1; ++i) e.Remove(tokens[i]);
    tokens.push_back(e.Add([&] { seen.push_back(-1); }));  // runs from the next Invoke on
  }));
  for (int i = 1; i < n; ++i) tokens.push_back(e.Add([&seen, i] { seen.push_back(i); }));
  e.Invoke();
  EXPECT_EQ(seen, (std::vector<int>{0, n - 1}));
  EXPECT_EQ(e.size(), 3u);
  seen.clear();
  e.Invoke();
  EXPECT_EQ(seen, (std::vector<int>{0, n - 1, -1}));
}

TEST(Event, AHandlerRemovingItselfKeepsItsCapturesUntilItReturns) {
  Event<> e;
  auto held = std::make_shared<std::string>("alive");
  std::weak_ptr<std::string> watch = held;
  int self = 0;
  std::string read;
  self = e.Add([&e, &self, &read, held = std::move(held)] {
    e.Remove(self);
    read = *held;  // still valid: the running call keeps the handler
  });
  e.Invoke();
  EXPECT_EQ(read, "alive");
  EXPECT_TRUE(watch.expired()) << "the handler is freed once removed and no longer running";
  EXPECT_TRUE(e.empty());
}

TEST(Event, ClearAfterRemovalsEmptiesAndAcceptsNewHandlers) {
  Event<int> e;
  std::vector<int> seen;
  const int a = e.Add([&](int v) { seen.push_back(v); });
  e.Add([&](int v) { seen.push_back(v + 1); });
  e.Add([&](int v) { seen.push_back(v + 2); });
  EXPECT_TRUE(e.Remove(a));
  e.Clear();
  EXPECT_TRUE(e.empty());
  EXPECT_FALSE(e.Has(a));
  e.Add([&](int v) { seen.push_back(v * 10); });
  e.Invoke(3);
  EXPECT_EQ(seen, (std::vector<int>{30}));
}

}  // namespace
}  // namespace engine
