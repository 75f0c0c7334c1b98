#pragma once
// MapMgrDLL: the map library's navigation-mesh functions, as the game declares them. Nothing in the
// framework calls them; a tool or script side that builds or queries navigation data reaches them here
// (scripts use require "map_manager"). What each takes, returns and owns is in engine/lua/map_navmesh.h:
// built data and query arrays are the library's, freed with FreeNavData; every query checks its data.
//
//   unsigned char* data = nullptr;  int len = 0;
//   if (MapMgrDLL::BuildNavMeshSolo(..., &data, &len, ...) == kNavOk) {
//     float h = MapMgrDLL::GetPosHeight(data, len, {x, y, z});
//     MapMgrDLL::FreeNavData(data);
//   }
#include "engine/lua/map_navmesh.h"

class MapMgrDLL {
 public:
  MapMgrDLL() = delete;

  static constexpr auto BuildNavMeshSolo = &::BuildNavMeshSolo;
  static constexpr auto BuildNavMeshTile = &::BuildNavMeshTile;
  static constexpr auto FreeNavData = &::FreeNavData;
  static constexpr auto GetNavMeshTrisAndLines = &::GetNavMeshTrisAndLines;
  static constexpr auto GetStraightPath = &::GetStraightPath;
  static constexpr auto IsPosInBlock = &::IsPosInBlock;
  static constexpr auto GetPosAreaID = &::GetPosAreaID;
  static constexpr auto GetPosHeight = &::GetPosHeight;
  static constexpr auto luaopen_map_manager = &::luaopen_map_manager;
};
