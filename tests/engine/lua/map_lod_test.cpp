// The map library's level-of-detail object: entries in and out of reach of a moving check point, the
// reports since the previous update, and what survives a new set of bounds.
#include "engine/lua/map_lod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Report {
  std::vector<int32_t> add, remove;
};

Report Update(intptr_t h, float x, float y, float z) {
  int32_t* add = nullptr;
  int32_t* rem = nullptr;
  int add_n = -1, rem_n = -1;
  MapLodMgr_Update(h, x, y, z, &add, &add_n, &rem, &rem_n);
  Report r;
  if (add_n > 0) r.add.assign(add, add + add_n);
  if (rem_n > 0) r.remove.assign(rem, rem + rem_n);
  return r;
}

using V = std::vector<int32_t>;

TEST(MapLodMgr, ReportsTheEntriesThatCameInReachOrLeftSinceTheLastUpdate) {
  const intptr_t h = MapLodMgr_New();
  ASSERT_NE(h, 0);
  // Entry 0 at the origin reaching 5; entry 1 at (10, 0, 0) reaching 3; entry 2 at (0, 4, 3) reaching 5.
  const float bounds[] = {0, 0, 0, 5, 10, 0, 0, 3, 0, 4, 3, 5};
  MapLodMgr_SetBounds(h, bounds, 3);
  struct Step {
    float x, y, z;
    V add, remove;
  };
  // Distances by hand: from (0, 0, 0): 0, 10, 5 (on the edge: in reach); from (5, 0, 0): 5, 5, sqrt(50);
  // from (8, 0, 0): 8, 2, sqrt(89); from (0, 0, 0) again: the first state back.
  const Step steps[] = {
      {0, 0, 0, {0, 2}, {}},
      {0, 0, 0, {}, {}},
      {5, 0, 0, {}, {2}},
      {8, 0, 0, {1}, {0}},
      {0, 0, 0, {0, 2}, {1}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::Message() << "(" << s.x << ", " << s.y << ", " << s.z << ")");
    const Report r = Update(h, s.x, s.y, s.z);
    EXPECT_EQ(r.add, s.add);
    EXPECT_EQ(r.remove, s.remove);
  }
  MapLodMgr_Destroy(h);
}

TEST(MapLodMgr, NewBoundsKeepEachIndexsStateSoAShorterReachReportsARemove) {
  const intptr_t h = MapLodMgr_New();
  const float wide[] = {0, 0, 0, 10, 20, 0, 0, 10};
  MapLodMgr_SetBounds(h, wide, 2);
  EXPECT_EQ(Update(h, 6, 0, 0).add, (V{0}));
  const float narrow[] = {0, 0, 0, 5, 20, 0, 0, 20};  // a smaller reach for 0, a larger one for 1
  MapLodMgr_SetBounds(h, narrow, 2);
  const Report r = Update(h, 6, 0, 0);
  EXPECT_EQ(r.remove, (V{0}));
  EXPECT_EQ(r.add, (V{1}));
  MapLodMgr_SetBounds(h, narrow, 1);  // index 1 is forgotten without a report
  EXPECT_TRUE(Update(h, 100, 0, 0).remove == (V{}));
  MapLodMgr_Destroy(h);
}

// Entries in several words of the change marks, the last one partial: entry i at (i, 0, 0) reaching 1.5
// + (i % 3), a point walking along x and back; each report against a reference kept in double precision.
TEST(MapLodMgr, ManyEntriesReportLikeADoublePrecisionReference) {
  constexpr int kEntries = 29;
  const intptr_t h = MapLodMgr_New();
  std::vector<float> bounds;
  for (int i = 0; i < kEntries; ++i) bounds.insert(bounds.end(), {float(i), 0, 0, 1.5f + float(i % 3)});
  MapLodMgr_SetBounds(h, bounds.data(), kEntries);
  std::vector<bool> inside(kEntries, false);
  for (int s = 0; s <= 80; ++s) {
    const double x = s <= 40 ? -3 + 0.83 * s : -3 + 0.83 * (80 - s);  // never within 0.01 of an edge
    V add, remove;
    for (int i = 0; i < kEntries; ++i) {
      const double d = x - i, reach = 1.5 + i % 3;
      const bool now = d * d <= reach * reach;
      if (now != inside[size_t(i)]) (now ? add : remove).push_back(i);
      inside[size_t(i)] = now;
    }
    SCOPED_TRACE(::testing::Message() << "x = " << x);
    const Report r = Update(h, float(x), 0, 0);
    EXPECT_EQ(r.add, add);
    EXPECT_EQ(r.remove, remove);
  }
  MapLodMgr_Destroy(h);
}

TEST(MapLodMgr, ReachesThatAreNegativeOrNotANumberAreNeverInReach) {
  const intptr_t h = MapLodMgr_New();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float bounds[] = {0, 0, 0, -1, 0, 0, 0, nan, nan, 0, 0, 5, 1000, 0, 0, inf};
  MapLodMgr_SetBounds(h, bounds, 4);
  EXPECT_EQ(Update(h, 0, 0, 0).add, (V{3}));
  MapLodMgr_Destroy(h);
}

TEST(MapLodMgr, EmptyInputsAndTheZeroHandleReportNothing) {
  const intptr_t h = MapLodMgr_New();
  Report r = Update(h, 0, 0, 0);
  EXPECT_TRUE(r.add.empty() && r.remove.empty());
  const float one[] = {0, 0, 0, 1};
  MapLodMgr_SetBounds(h, one, 0);
  MapLodMgr_SetBounds(h, nullptr, 5);
  MapLodMgr_SetBounds(h, one, -3);
  r = Update(h, 0, 0, 0);
  EXPECT_TRUE(r.add.empty() && r.remove.empty());
  int32_t* add = reinterpret_cast<int32_t*>(1);
  int n = 7;
  MapLodMgr_Update(0, 0, 0, 0, &add, &n, nullptr, nullptr);  // null out pointers are skipped
  EXPECT_EQ(add, nullptr);
  EXPECT_EQ(n, 0);
  MapLodMgr_SetBounds(0, one, 1);
  MapLodMgr_Destroy(0);
  MapLodMgr_Destroy(h);
}

}  // namespace
