// What the scripts can call of world/: the scene manager's, navigation and helper classes (their own
// files), the world map, the grids, and the tilemap's block fill. The components' lists and maps
// (layer_list and what its layers hold, block_list, block_map) are handles on the components' own
// (list_ref.h): what a script adds or removes there, the component has.
#include "lua_api/world_api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/lua/lua_binding.h"
#include "engine/render/tilemap.h"
#include "lua_api/list_ref.h"
#include "lua_api/world_helpers_api.h"
#include "lua_api/world_navmesh_api.h"
#include "lua_api/world_scene_api.h"
#include "world/game_grid_mgr.h"
#include "world/world_map.h"

namespace lua = engine::lua;
using engine::Vector3;

namespace {

// A whole-number vector whose parts fit an int, or a script error.
engine::Vector3Int ToCell(const Vector3& v, const char* what) {
  // The three parts go through one loop, so x, y and z meet the same test, and the first part that
  // fails throws before any vector is built.
  int out[3];
  const float in[3] = {v.x, v.y, v.z};
  for (int i = 0; i < 3; ++i) {
    // The range test runs before the cast because converting an out-of-range float to int is
    // undefined in C++. It is written as a negated "inside the range", so NaN, which fails every
    // comparison, is refused too. The upper bound is a strict 2^31, since 2147483647 has no exact
    // float. Casting back then catches fractions: 2.5 becomes 2, and 2.0 differs from 2.5, while
    // -3.0 comes back unchanged and passes.
    if (!(in[i] >= -2147483648.0f && in[i] < 2147483648.0f) || float(int(in[i])) != in[i])
      throw lua::ScriptError(std::string(what) + ": " + std::to_string(in[i]) + " is not a whole number in the int range");
    out[i] = int(in[i]);
  }
  return engine::Vector3Int(out[0], out[1], out[2]);
}

// tilemap:SetTilesRect(tile, x, y, w, h): one block write of w x h cells from (x, y, 0), every cell
// getting `tile` (nil empties them). The most cells one call takes: 2048 x 2048; every cell of the
// block must be an int cell (a block past the int range is a script error, not a wrap).
class TilemapManualWrap {
 public:
  // The limit is on the area, 4194304 cells, not on either edge: a strip of 4194304 x 1 is within
  // it, 2049 x 2048 is not. It is an int64_t so that it compares with the widened product without
  // a conversion.
  static constexpr int64_t kMaxCells = int64_t(2048) * 2048;

  // Reads its arguments straight from the Lua stack: index 1 is the tilemap, which arrives as
  // self, and the script's five arguments are at 2 to 6. Every check comes before SetTilesBlock,
  // so a call that throws on one of them has changed no cell.
  static int SetTilesRect(lua_State* L, engine::Tilemap& self) {
    // Six entries are the tilemap plus five arguments. To empty cells a script has to write the
    // nil out, as it takes up a stack slot; leaving the tile off gives five entries and NoMatch.
    if (lua_gettop(L) != 6) throw lua::NoMatch{};
    engine::Tilemap* map = &self;
    std::shared_ptr<engine::Tile> tile;
    // An explicit nil leaves tile as an empty pointer, which is the value that empties cells. Any
    // other value that yields no tile is an error, as it would otherwise clear the block
    // unnoticed.
    if (!lua_isnil(L, 2)) {
      tile = lua::Stack<std::shared_ptr<engine::Tile>>::Get(L, 2);
      if (!tile) throw lua::ScriptError("Tilemap.SetTilesRect: argument 1 is not a tile");
    }
    const int x = lua::Stack<int>::Get(L, 3), y = lua::Stack<int>::Get(L, 4);
    const int w = lua::Stack<int>::Get(L, 5), h = lua::Stack<int>::Get(L, 6);
    // One factor is widened before multiplying: 65536 x 65536 is 4294967296, which an int product
    // could not hold, and the cap below would then be compared with a meaningless number.
    const int64_t cells = int64_t(w) * h;
    if (cells < 0) throw lua::ScriptError("Tilemap.SetTilesRect: size " + std::to_string(w) + " x " + std::to_string(h) + " is negative");
    // Checked before the vector below is built, since that allocates one pointer per cell.
    if (cells > kMaxCells) throw lua::ScriptError("Tilemap.SetTilesRect: more than " + std::to_string(kMaxCells) + " cells");
    // Tests the last cell, not the one past it, in 64 bits so that the sum itself cannot overflow.
    // With x = 2147483647 a width of 1 passes, as the last cell is x itself, while a width of 2
    // throws. An empty block has no last cell and skips the test.
    if (cells > 0 && (int64_t(x) + w - 1 > INT32_MAX || int64_t(y) + h - 1 > INT32_MAX))
      throw lua::ScriptError("Tilemap.SetTilesRect: the block from (" + std::to_string(x) + ", " + std::to_string(y) +
                             ") over " + std::to_string(w) + " x " + std::to_string(h) + " cells leaves the int range");
    // The depth is 1, not 0, so the block spans the single plane z = 0 and its volume is w x h,
    // the length of the tile vector passed with it.
    engine::BoundsInt block{engine::Vector3Int(x, y, 0), engine::Vector3Int(w, h, 1)};
    // The vector holds one pointer per cell, all to the same tile object; for nil they are all
    // empty. A block with no cells still makes this call, with an empty vector.
    map->SetTilesBlock(block, std::vector<std::shared_ptr<engine::Tile>>(size_t(cells), tile));
    lua::PushSuccess(L);
    // Tells Lua how many values on top of the stack are results.
    return 1;
  }

  // Manual takes a function that works on the raw lua_State, which is why SetTilesRect counts and
  // converts its arguments itself.
  static void reg(lua_State* L) {
    lua::Class<engine::Tilemap, engine::Behaviour>(L, "Tilemap")
        .Manual("SetTilesRect", &SetTilesRect)
        .Args("tile, x, y, w, h", "every cell of the w x h block from (x, y) gets tile (nil empties them)");
  }
};

using lua_api::ListRef;
using lua_api::MapRef;
using lua_api::MemberOf;

// Gives the Constructor calls below a plain function to point to. Script-made objects are owned by
// a shared_ptr, the same pointer type the lists hold, so one can be put into a list as it is.
template <class T>
std::shared_ptr<T> MakeShared() {
  return std::make_shared<T>();
}

// The layers, their blocks and tile tables: every list a handle on the map's own (list_ref.h), every
// element the map's own object; new elements come from WorldMap.Layer(), WorldMap.LayerData() and
// WorldMap.TileData(). A changed tile_list takes effect through InitDict, as after loading.
void RegisterWorldMapLayers(lua_State* L) {
  using Layer = WorldMap::Layer;
  using Data = WorldMap::LayerData;
  using Tile = WorldMap::TileData;
  using LayerPtr = std::shared_ptr<Layer>;
  using DataPtr = std::shared_ptr<Data>;
  using TilePtr = std::shared_ptr<Tile>;
  // One handle type for each element type that the list properties below return: layers, layer
  // data, tile data and the int16_t tile ids. A new list property with another element type needs
  // its own Register call.
  ListRef<LayerPtr>::Register(L, "WorldMap.LayerList");
  ListRef<DataPtr>::Register(L, "WorldMap.LayerDataList");
  ListRef<TilePtr>::Register(L, "WorldMap.TileDataList");
  ListRef<int16_t>::Register(L, "WorldMap.TileIdList");
  lua::Class<Tile>(L, "WorldMap.TileData")
      .Constructor(&MakeShared<Tile>)
      .Field("id", &Tile::id)
      .Field("tile", &Tile::tile)
      .Field("is_block", &Tile::is_block);
  // Binds one int member as a readable and writable property. The member pointer is captured by
  // copy, since the getter and setter run long after this function has returned.
  auto int_field = [](lua::Class<Data>& c, const char* name, int Data::*m) {
    c.Property(name, [m](const Data& d) { return d.*m; }, [m](Data& d, int v) { d.*m = v; });
  };
  // Kept in a named variable, unlike the other classes here, because the loop below goes on adding
  // properties to it.
  lua::Class<Data> data(L, "WorldMap.LayerData");
  data.Constructor(&MakeShared<Data>)
      .Field("name", &Data::name)
      .Property("data", [](DataPtr d) {
        // The getter takes the owning pointer, not a reference, and moves it into MemberOf, so the
        // handle is made from shared ownership of the layer data. The getters of Layer do the
        // same.
        return std::make_shared<ListRef<int16_t>>("WorldMap.LayerData.data", MemberOf(std::move(d), &Data::data));
      })
      .Method("GetData", &Data::GetData)
      .Args("x, y");
  // Only the first entry spells out std::pair: it fixes the list's element type, and the braces
  // after it convert to that. Going through int_field also turns m into an ordinary parameter that
  // its lambdas can capture.
  for (auto [name, m] : {std::pair{"x", &Data::x}, {"y", &Data::y}, {"width", &Data::width}, {"height", &Data::height},
                         {"data_width", &Data::data_width}, {"data_height", &Data::data_height},
                         {"border_left", &Data::border_left}, {"border_right", &Data::border_right},
                         {"border_top", &Data::border_top}, {"border_bottom", &Data::border_bottom}})
    int_field(data, name, m);
  lua::Class<Layer>(L, "WorldMap.Layer")
      .Constructor(&MakeShared<Layer>)
      .Field("name", &Layer::name)
      .Property("layer_data_list", [](LayerPtr l) {
        return std::make_shared<ListRef<DataPtr>>("WorldMap.Layer.layer_data_list", MemberOf(std::move(l), &Layer::layer_data_list));
      })
      .Property("tile_list", [](LayerPtr l) {
        return std::make_shared<ListRef<TilePtr>>("WorldMap.Layer.tile_list", MemberOf(std::move(l), &Layer::tile_list));
      })
      // Read only: InitDict builds it from tile_list.
      .Property("tile_dict", [](const Layer& l) { return l.tile_dict; })
      .Property("tile_map", [](const Layer& l) { return l.tile_map.Get(); },
                [](Layer& l, engine::Tilemap* t) { l.tile_map = t; })
      .Method("GetData", &Layer::GetData)
      .Args("x, y");
}

void RegisterWorldMapApi(lua_State* L) {
  RegisterWorldMapLayers(L);
  lua::Class<WorldMap, engine::Behaviour>(L, "WorldMap")
      .Property("layer_list",
                [](WorldMap& m) {
                  // A map is a component and not held by shared_ptr here, so MemberOf gets its
                  // plain address, unlike the layers' getters above.
                  return std::make_shared<ListRef<std::shared_ptr<WorldMap::Layer>>>("WorldMap.layer_list",
                                                                                     MemberOf(&m, &WorldMap::layer_list));
                },
                // Assigning a table (another map's list: its ToTable()) replaces the layers with its elements.
                [](WorldMap& m, std::vector<std::shared_ptr<WorldMap::Layer>> layers) {
                  // The whole table is checked before anything is assigned: for {a, nil, b} the
                  // second element throws and the map keeps its old layers. Code that walks
                  // layer_list, such as GetLayerData below, uses the elements without a null test.
                  for (const auto& l : layers)
                    if (!l) throw lua::ScriptError("WorldMap.layer_list: a layer is needed, got nil");
                  m.layer_list = std::move(layers);
                })
      .Property("width", [](const WorldMap& m) { return m.width; }, [](WorldMap& m, int v) { m.width = v; })
      .Property("height", [](const WorldMap& m) { return m.height; }, [](WorldMap& m, int v) { m.height = v; })
      .Property("flag_tile_map", [](const WorldMap& m) { return m.flag_tile_map.Get(); },
                [](WorldMap& m, engine::Tilemap* t) { m.flag_tile_map = t; })
      .Method("OnBeforeSerialize", &WorldMap::OnBeforeSerialize)
      .Method("OnAfterDeserialize", &WorldMap::OnAfterDeserialize)
      .Method("InitDict", &WorldMap::InitDict)
      .Method("WorldCellToCell", [](const WorldMap&, const Vector3& c) { return WorldMap::WorldCellToCell(c); })
      .Args("world_cell")
      .Method("CellToWorldCell", [](const WorldMap&, const Vector3& c) { return WorldMap::CellToWorldCell(c); })
      .Args("cell")
      .Method("WorldCellKey", [](const WorldMap&, int x, int y) { return WorldMap::WorldCellKey(x, y); })
      .Args("x, y")
      .Method("GetFlag", [](const WorldMap& m, int x, int y) { return int(m.GetFlag(x, y)); })
      .Args("x, y")
      .Method("UpdateTerrainRect", &WorldMap::UpdateTerrainRect)
      .Args("x_min, y_min, x_max, y_max")
      .Method("UpdateDetailRect", &WorldMap::UpdateDetailRect)
      .Args("x_min, y_min, x_max, y_max")
      .Method("SetDetailVisible", &WorldMap::SetDetailVisible)
      .Args("x, y, is_visible")
      .Method("SetDetailVisibleByList", &WorldMap::SetDetailVisibleByList)
      .Args("cell_list, is_visible_list")
      .Method("UpdateFlagRect", &WorldMap::UpdateFlagRect)
      .Args("x_min, y_min, x_max, y_max")
      .Method("ClearRect", &WorldMap::ClearRect)
      .Args("x_min, y_min, x_max, y_max")
      .Method("DumpTile", &WorldMap::DumpTile)
      .Args("x, y")
      .Method("GetLayerData", [](const WorldMap& m, int layer, int x, int y) {
        // Layers count from 0 here, unlike Lua tables: with two layers, 0 and 1 are valid and 2 is
        // an error. The test has to come first, as operator[] on a vector checks nothing.
        if (layer < 0 || size_t(layer) >= m.layer_list.size())
          throw lua::ScriptError("WorldMap.GetLayerData: layer " + std::to_string(layer) + " is missing");
        return int(m.layer_list[size_t(layer)]->GetData(x, y));
      })
      .Args("layer, x, y", "the tile id of the layer at cell (x, y)");
  TilemapManualWrap::reg(L);
}

void RegisterGridApi(lua_State* L) {
  using M = GameGridMgr;
  // Names given twice are overloads told apart by their arguments: CellToWorldPos takes one vector
  // or three numbers, CenterWorldPosToRectInterpolated takes a position with or without a size.
  // These are wrapped in lambdas because a bare member pointer to an overloaded method would be
  // ambiguous.
  lua::Class<M, engine::Behaviour>(L, "GameGridMgr")
      .Property("grid", [](const M& m) { return m.grid.Get(); })
      .Property("center_offset", [](const M& m) { return m.center_offset; },
                [](M& m, const Vector3& v) { m.center_offset = v; })
      .Method("CellToWorldPos", [](const M& m, const Vector3& c) { return m.CellToWorldPos(c); })
      .Args("cell", "the world point of a (fractional) cell")
      .Method("CellToWorldPos", [](const M& m, float x, float y, float z) { return m.CellToWorldPos(x, y, z); })
      .Args("x, y, z", "the world point of the cell (x, y, z)")
      .Method("CellToCenterWorldPos", &M::CellToCenterWorldPos)
      .Args("cell")
      .Method("WorldPosToCellInterpolated", &M::WorldPosToCellInterpolated)
      .Args("world_pos")
      .Method("WorldPosToCell", &M::WorldPosToCell)
      .Args("world_pos")
      .Method("CenterWorldPosToRectInterpolated",
              [](const M& m, const Vector3& p, const Vector3& s) { return m.CenterWorldPosToRectInterpolated(p, s); })
      .Args("world_pos, cell_size", "the fractional origin cell of a rectangle of cell_size cells centred at world_pos")
      .Method("CenterWorldPosToRectInterpolated", [](const M& m, const Vector3& p) { return m.CenterWorldPosToRectInterpolated(p); })
      .Args("world_pos")
      .Method("CenterWorldPosToRect", &M::CenterWorldPosToRect)
      .Args("world_pos, cell_size")
      .Method("CenterWorldPosToCell", &M::CenterWorldPosToCell)
      .Args("world_pos")
      .Method("RectToCenterWorldPos", &M::RectToCenterWorldPos)
      .Args("cell, cell_size")
      .Method("ScreenPosToCell", &M::ScreenPosToCell)
      .Args("screen_pos")
      .Method("ScreenPosToWorldPos", &M::ScreenPosToWorldPos)
      .Args("screen_pos");
  using B = GameGridBlockMgr;
  using Block = B::GameGridBlock;
  using BlockPtr = std::shared_ptr<Block>;
  ListRef<BlockPtr>::Register(L, "GameGridBlockMgr.BlockList");
  // The list and the map hold the same pointer type, so one block object can be in both. The keys
  // are int64_t, as is the id that GetBlockPos takes.
  MapRef<int64_t, BlockPtr>::Register(L, "GameGridBlockMgr.BlockMap");
  lua::Class<Block>(L, "GameGridBlockMgr.GameGridBlock")
      .Constructor(&MakeShared<Block>)
      .Field("x", &Block::x)
      .Field("y", &Block::y)
      .Property("go", [](const Block& b) { return b.go.Get(); }, [](Block& b, engine::GameObject* go) { b.go = go; });
  // block_size is whole-numbered in the component but a float vector for scripts, so its setter
  // goes through ToCell: 4.5 in any part throws before the assignment and the old size stays.
  // grid_mgr and blockCount have no setter. GetBlockPos fills x and y by reference, and scripts
  // receive them as further results after its return value.
  lua::Class<B, engine::Behaviour>(L, "GameGridBlockMgr")
      .Property("editor_mode", [](const B& b) { return b.editor_mode; }, [](B& b, bool v) { b.editor_mode = v; })
      .Property("block_size", [](const B& b) { return Vector3(b.block_size); },
                [](B& b, const Vector3& v) { b.block_size = ToCell(v, "GameGridBlockMgr.block_size"); })
      .Property("grid_mgr", [](const B& b) { return b.grid_mgr.Get(); })
      .Property("block_list",
                [](B& b) { return std::make_shared<ListRef<BlockPtr>>("GameGridBlockMgr.block_list", MemberOf(&b, &B::block_list)); })
      .Property("block_map", [](B& b) {
        return std::make_shared<MapRef<int64_t, BlockPtr>>("GameGridBlockMgr.block_map", MemberOf(&b, &B::block_map));
      })
      // The number of blocks, kept for scripts written before block_list was reachable.
      .Property("blockCount", [](const B& b) { return int(b.block_list.size()); })
      .Constant("OFFSET", B::OFFSET)
      .Constant("BIT", B::BIT)
      .Method("GetBlockId", [](const B&, int x, int y) { return B::GetBlockId(x, y); })
      .Args("x, y")
      .Method("GetBlockPos", [](const B&, int64_t id, int& x, int& y) { return B::GetBlockPos(id, x, y); })
      .Args("id", "the block's edge in cells (4), then x and y of its first cell")
      .Method("ShowBlock", &B::ShowBlock)
      .Args("x, y")
      .Method("HideBlock", &B::HideBlock)
      .Args("x, y");
}

}  // namespace

// The one entry point for world/. WorldMap, GameGridMgr and GameGridBlockMgr name
// engine::Behaviour as their base, and Tilemap is registered along with the world map.
void RegisterWorldApi(lua_State* L) {
  RegisterWorldSceneApi(L);
  RegisterWorldNavmeshApi(L);
  RegisterWorldHelpersApi(L);
  RegisterWorldMapApi(L);
  RegisterGridApi(L);
}
