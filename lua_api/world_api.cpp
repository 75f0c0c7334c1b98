// What the scripts can call of world/: the scene manager's, navigation and helper classes (their own
// files), the world map, the grids, and the tilemap's block fill.
#include "lua_api/world_api.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/lua/lua_binding.h"
#include "engine/render/tilemap.h"
#include "lua_api/world_helpers_api.h"
#include "lua_api/world_navmesh_api.h"
#include "lua_api/world_scene_api.h"
#include "world/game_grid_mgr.h"
#include "world/world_map.h"

namespace lua = engine::lua;
using engine::Vector3;

namespace {

// tilemap:SetTilesRect(tile, x, y, w, h): one block write of w x h cells from (x, y, 0), every cell
// getting `tile` (nil empties them). The most cells one call takes: 2048 x 2048.
class TilemapManualWrap {
 public:
  static constexpr int64_t kMaxCells = int64_t(2048) * 2048;

  static int SetTilesRect(lua_State* L) {
    if (lua_gettop(L) != 6) throw lua::NoMatch{};
    engine::Tilemap* map = lua::Stack<engine::Tilemap*>::Get(L, 1);
    if (!map) throw lua::ScriptError("Tilemap.SetTilesRect: the receiver is not a tilemap");
    std::shared_ptr<engine::Tile> tile;
    if (!lua_isnil(L, 2)) {
      tile = lua::Stack<std::shared_ptr<engine::Tile>>::Get(L, 2);
      if (!tile) throw lua::ScriptError("Tilemap.SetTilesRect: argument 1 is not a tile");
    }
    const int x = lua::Stack<int>::Get(L, 3), y = lua::Stack<int>::Get(L, 4);
    const int w = lua::Stack<int>::Get(L, 5), h = lua::Stack<int>::Get(L, 6);
    const int64_t cells = int64_t(w) * h;
    if (cells < 0) throw lua::ScriptError("Tilemap.SetTilesRect: size " + std::to_string(w) + " x " + std::to_string(h) + " is negative");
    if (cells > kMaxCells) throw lua::ScriptError("Tilemap.SetTilesRect: more than " + std::to_string(kMaxCells) + " cells");
    engine::BoundsInt block{engine::Vector3Int(x, y, 0), engine::Vector3Int(w, h, 1)};
    map->SetTilesBlock(block, std::vector<std::shared_ptr<engine::Tile>>(size_t(cells), tile));
    lua::PushSuccess(L);
    return 1;
  }

  static void reg(lua_State* L) {
    lua::Class<engine::Tilemap, engine::Behaviour>(L, "Tilemap").Manual("SetTilesRect", &SetTilesRect, false);
  }
};

void RegisterWorldMapApi(lua_State* L) {
  lua::Class<WorldMap, engine::Behaviour>(L, "WorldMap")
      .Property("width", [](const WorldMap& m) { return m.width; }, [](WorldMap& m, int v) { m.width = v; })
      .Property("height", [](const WorldMap& m) { return m.height; }, [](WorldMap& m, int v) { m.height = v; })
      .Property("flag_tile_map", [](const WorldMap& m) { return m.flag_tile_map.Get(); },
                [](WorldMap& m, engine::Tilemap* t) { m.flag_tile_map = t; })
      .Method("OnBeforeSerialize", &WorldMap::OnBeforeSerialize)
      .Method("OnAfterDeserialize", &WorldMap::OnAfterDeserialize)
      .Method("InitDict", &WorldMap::InitDict)
      .Method("WorldCellToCell", [](const WorldMap&, const Vector3& c) { return WorldMap::WorldCellToCell(c); })
      .Method("CellToWorldCell", [](const WorldMap&, const Vector3& c) { return WorldMap::CellToWorldCell(c); })
      .Method("WorldCellKey", [](const WorldMap&, int x, int y) { return WorldMap::WorldCellKey(x, y); })
      .Method("GetFlag", [](const WorldMap& m, int x, int y) { return int(m.GetFlag(x, y)); })
      .Method("UpdateTerrainRect", &WorldMap::UpdateTerrainRect)
      .Method("UpdateDetailRect", &WorldMap::UpdateDetailRect)
      .Method("SetDetailVisible", &WorldMap::SetDetailVisible)
      .Method("SetDetailVisibleByList", &WorldMap::SetDetailVisibleByList)
      .Method("UpdateFlagRect", &WorldMap::UpdateFlagRect)
      .Method("ClearRect", &WorldMap::ClearRect)
      .Method("DumpTile", &WorldMap::DumpTile)
      .Method("GetLayerData", [](const WorldMap& m, int layer, int x, int y) {
        if (layer < 0 || size_t(layer) >= m.layer_list.size())
          throw lua::ScriptError("WorldMap.GetLayerData: layer " + std::to_string(layer) + " is missing");
        return int(m.layer_list[size_t(layer)].GetData(x, y));
      });
  TilemapManualWrap::reg(L);
}

void RegisterGridApi(lua_State* L) {
  using M = GameGridMgr;
  lua::Class<M, engine::Behaviour>(L, "GameGridMgr")
      .Property("grid", [](const M& m) { return m.grid.Get(); })
      .Property("center_offset", [](const M& m) { return m.center_offset; },
                [](M& m, const Vector3& v) { m.center_offset = v; })
      .Method("CellToWorldPos", [](const M& m, const Vector3& c) { return m.CellToWorldPos(c); })
      .Method("CellToWorldPos", [](const M& m, float x, float y, float z) { return m.CellToWorldPos(x, y, z); })
      .Method("CellToCenterWorldPos", &M::CellToCenterWorldPos)
      .Method("WorldPosToCellInterpolated", &M::WorldPosToCellInterpolated)
      .Method("WorldPosToCell", &M::WorldPosToCell)
      .Method("CenterWorldPosToRectInterpolated",
              [](const M& m, const Vector3& p, const Vector3& s) { return m.CenterWorldPosToRectInterpolated(p, s); })
      .Method("CenterWorldPosToRectInterpolated", [](const M& m, const Vector3& p) { return m.CenterWorldPosToRectInterpolated(p); })
      .Method("CenterWorldPosToRect", &M::CenterWorldPosToRect)
      .Method("CenterWorldPosToCell", &M::CenterWorldPosToCell)
      .Method("RectToCenterWorldPos", &M::RectToCenterWorldPos)
      .Method("ScreenPosToCell", &M::ScreenPosToCell)
      .Method("ScreenPosToWorldPos", &M::ScreenPosToWorldPos);
  using B = GameGridBlockMgr;
  lua::Class<B, engine::Behaviour>(L, "GameGridBlockMgr")
      .Property("editor_mode", [](const B& b) { return b.editor_mode; }, [](B& b, bool v) { b.editor_mode = v; })
      .Property("grid_mgr", [](const B& b) { return b.grid_mgr.Get(); })
      .Property("blockCount", [](const B& b) { return int(b.block_list.size()); })
      .Constant("OFFSET", B::OFFSET)
      .Constant("BIT", B::BIT)
      .Method("GetBlockId", [](const B&, int x, int y) { return B::GetBlockId(x, y); })
      .Method("GetBlockPos", [](const B&, int64_t id, int& x, int& y) { return B::GetBlockPos(id, x, y); })
      .Method("ShowBlock", &B::ShowBlock)
      .Method("HideBlock", &B::HideBlock);
}

}  // namespace

void RegisterWorldApi(lua_State* L) {
  RegisterWorldSceneApi(L);
  RegisterWorldNavmeshApi(L);
  RegisterWorldHelpersApi(L);
  RegisterWorldMapApi(L);
  RegisterGridApi(L);
}
