#pragma once
// WorldMap: the diamond world map. World cells (x, y) exist where x + y is even; each layer stacks blocks
// of 16-bit tile ids (9-slice repeated), and the writers put the tiles of a rectangle of world cells into
// the layer's tilemap in one multi-cell write.
//   WorldCellToCell(x, y, z) = ((x - y) / 2, -(x + y) / 2, z);  CellToWorldCell(cx, cy, cz) = (cx - cy, -cx - cy, cz)
//   WorldCellKey(x, y) = (x << 16) + y + 0x40000000, wrapping in 32 bits
// Block values: 0 lets lower blocks show, -1 hides them, any other is a tile id of the layer's table.
// Every int cell works: the writers count in 64 bits, and a tilemap cell is computed exactly; world cell
// (INT_MIN, INT_MIN), whose tilemap y would be 2^31, is refused (std::out_of_range) before anything is
// written or recorded.
// Failures are thrown to the caller (a script error from Lua): a missing layer (std::out_of_range), a
// missing flag tile (id 30, std::out_of_range), a block lookup outside its data (std::out_of_range).
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "engine/render/tilemap.h"

class WorldMap : public engine::Behaviour {
 public:
  // The most cells one rectangle writer takes (larger is an error, std::length_error): 2048 x 2048.
  static constexpr int64_t kMaxRectCells = int64_t(2048) * 2048;

  struct TileData {
    int id = 0;
    std::shared_ptr<engine::Tile> tile;
    bool is_block = false;
  };
  struct LayerData {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0, data_width = 0, data_height = 0;
    int border_left = 0, border_right = 0, border_top = 0, border_bottom = 0;
    std::vector<int16_t> data;
    int16_t GetData(int x, int y) const;
  };
  struct Layer {
    std::string name;
    std::vector<std::shared_ptr<LayerData>> layer_data_list;
    std::vector<std::shared_ptr<TileData>> tile_list;
    std::map<int, std::shared_ptr<TileData>> tile_dict;
    engine::Ref<engine::Tilemap> tile_map;
    int16_t GetData(int x, int y) const;
  };

  // Shared elements: what a script holds of a layer, block or tile entry is the map's own (a copy of the
  // component copies them all). No element is null.
  std::vector<std::shared_ptr<Layer>> layer_list;
  int width = 512;
  int height = 1024;
  engine::Ref<engine::Tilemap> flag_tile_map;
  std::set<int> disable_detail_set;

  // A copy gets its own layers, blocks and tile entries, and its layers draw into the copied tilemaps.
  void OnCloned(const engine::CloneMap& map) override;
  void OnBeforeSerialize() {}
  void OnAfterDeserialize() { InitDict(); }
  void InitDict();

  static engine::Vector3 WorldCellToCell(const engine::Vector3& world_cell);
  static engine::Vector3 CellToWorldCell(const engine::Vector3& cell);
  static int WorldCellKey(int x, int y);

  uint8_t GetFlag(int x, int y) const;
  void UpdateTerrainRect(int x_min, int y_min, int x_max, int y_max);
  void UpdateDetailRect(int x_min, int y_min, int x_max, int y_max);
  void SetDetailVisible(int x, int y, bool is_visible);
  void SetDetailVisibleByList(const std::vector<int>& cell_list, const std::vector<bool>& is_visible_list);
  void UpdateFlagRect(int x_min, int y_min, int x_max, int y_max);
  void ClearRect(int x_min, int y_min, int x_max, int y_max);
  void DumpTile(int x, int y) const;

 private:
  Layer& LayerAt(size_t i, const char* op);
  const Layer& LayerAt(size_t i, const char* op) const;
  template <class F>
  void WriteRect(engine::Tilemap* map, int x_min, int y_min, int x_max, int y_max, F tile_of);
};
