// The handle of the native level-of-detail object: what it passes on of its float array, and the order
// of its reports.
#include "world/map_lod_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MapLodMgr, NineFloatsGiveTwoEntriesAndTheReportsComeRemovesFirst) {
  std::string log;
  LODTool::MapLodMgr lod([&](int i) { log += "+" + std::to_string(i); }, [&](int i) { log += "-" + std::to_string(i); });
  // Entries (0, 0, 0) reaching 1 and (10, 0, 0) reaching 2; the ninth float, a partial entry, is ignored:
  // were it read as a third entry at (99, 0, 0) reaching 0, moving there would report it.
  lod.SetBounds({0, 0, 0, 1, 10, 0, 0, 2, 99});
  lod.Update({10, 0, 1});
  EXPECT_EQ(log, "+1");
  lod.Update({10, 0, 1});
  EXPECT_EQ(log, "+1") << "nothing changed: nothing reported";
  lod.Update({10, 0, 5});
  EXPECT_EQ(log, "+1-1");
  lod.Update({0, 0, 0.5f});
  EXPECT_EQ(log, "+1-1+0");
  lod.Update({10, 0, 0});
  EXPECT_EQ(log, "+1-1+0-0+1") << "the remove first, then the add";
  lod.Update({99, 0, 0});
  EXPECT_EQ(log, "+1-1+0-0+1-1");
}

}  // namespace
