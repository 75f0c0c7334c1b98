// MapMgrDLL reaches the map library's navigation functions: a raised floor built through it answers its
// height, and its module opener is the one the scripts' require finds.
#include "world/map_mgr_dll.h"

#include <gtest/gtest.h>

#include "engine/lua/native_modules.h"

TEST(MapMgrDLL, BuildsAndQueriesThroughTheDeclaredFunctions) {
  const float verts[] = {-4, 2, -4, 4, 2, -4, -4, 2, 4, 4, 2, 4};
  const int tris[] = {0, 2, 1, 1, 2, 3};
  const int types[] = {kNavMeshWalkable}, areas[] = {kNavAreaWater}, counts[] = {2};
  unsigned char* data = nullptr;
  int len = 0;
  ASSERT_EQ(MapMgrDLL::BuildNavMeshSolo(1, types, areas, counts, verts, 12, tris, 6, 0.1f, 0.05f, 45, 0.3f, 2, 0.4f, 4,
                                        12, -4, 0, -4, 4, 5, 4, &data, &len, 1, 21, 22, 23, 24, 25, 26, 27),
            kNavOk);
  EXPECT_NEAR(MapMgrDLL::GetPosHeight(data, len, {1, 3, 1}), 2, 0.1);
  EXPECT_EQ(MapMgrDLL::GetPosAreaID(data, len, {1, 3, 1}), 22);
  EXPECT_EQ(MapMgrDLL::IsPosInBlock(data, len, {0, 2, 0}, {1, 2, 1}), 0);
  MapMgrDLL::FreeNavData(data);
  EXPECT_EQ(MapMgrDLL::luaopen_map_manager, engine::lua::FindNativeOpener("luaopen_map_manager"));
}
