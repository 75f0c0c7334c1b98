/*
 * Checks a keyed container whose iteration order is slot order, not insertion order: removing an
 * entry frees its slot, and later additions fill the freed slots, last freed first, before a new
 * slot goes on the end. A table of add and remove steps covers the order, and a second test covers
 * repeated and unknown keys.
 */
#include "assets/slot_order_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using AssetBundles::SlotOrderMap;

namespace {

std::vector<std::string> Keys(const SlotOrderMap<int>& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

}  // namespace

TEST(SlotOrderMap, NewEntriesTakeTheMostRecentlyFreedSlot) {
  struct Step {
    char op;  // '+' add, '-' remove
    std::string key;
  };
  struct Case {
    std::vector<Step> steps;
    std::vector<std::string> order;
  } cases[] = {
      {{{'+', "A"}, {'+', "B"}, {'+', "C"}}, {"A", "B", "C"}},
      {{{'+', "A"}, {'+', "B"}, {'+', "C"}, {'-', "B"}, {'+', "D"}}, {"A", "D", "C"}},
      {{{'+', "A"}, {'+', "B"}, {'+', "C"}, {'-', "A"}, {'-', "C"}, {'+', "D"}, {'+', "E"}}, {"E", "B", "D"}},
      {{{'+', "A"}, {'+', "B"}, {'-', "A"}, {'-', "B"}, {'+', "C"}, {'+', "D"}, {'+', "E"}}, {"D", "C", "E"}},
      {{{'+', "A"}, {'-', "A"}, {'+', "A"}, {'+', "B"}}, {"A", "B"}},
  };
  // In the fourth case A frees slot 0 and then B frees slot 1, so C takes 1, D takes 0 and E is
  // appended: D, C, E.
  for (const auto& c : cases) {
    SlotOrderMap<int> m;
    int n = 0;
    for (const auto& s : c.steps) {
      if (s.op == '+')
        EXPECT_TRUE(m.Add(s.key, n++));
      else
        EXPECT_TRUE(m.Remove(s.key));
    }
    EXPECT_EQ(Keys(m), c.order);
    EXPECT_EQ(m.size(), c.order.size());
  }
}

TEST(SlotOrderMap, RefusesRepeatedKeysAndFindsValues) {
  SlotOrderMap<int> m;
  EXPECT_TRUE(m.Add("a", 1));
  EXPECT_FALSE(m.Add("a", 2));
  ASSERT_NE(m.Find("a"), nullptr);
  EXPECT_EQ(*m.Find("a"), 1);
  EXPECT_EQ(m.Find("b"), nullptr);
  EXPECT_FALSE(m.Remove("b"));
  EXPECT_EQ(m.Values(), std::vector<int>{1});
  m.Clear();
  EXPECT_TRUE(m.empty());
}
