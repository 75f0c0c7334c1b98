/*
 * Turns stacked blocks of tile ids into tilemap writes. A lookup walks a layer's blocks from last
 * to first, maps the world cell through each block's 9-slice into its data, and resolves the id
 * found through tile_dict. The rectangle writers gather cells and tiles first and then call
 * SetTiles once, so a throw while gathering leaves that tilemap untouched. Lookups read tile_dict
 * and not tile_list, so InitDict has to run after the list changes. Layer 0 is written as terrain
 * and layer 1 as detail, with disable_detail_set recording the hidden detail cells.
 */
#include "world/world_map.h"

#include <stdexcept>

#include "engine/core/debug.h"

using engine::Vector3;
using engine::Vector3Int;

namespace {

// Id 0 and ids missing from the table both give null, the same value ClearRect writes to empty a
// cell.
std::shared_ptr<engine::Tile> TileOf(const WorldMap::Layer& layer, int id) {
  if (id == 0) return nullptr;
  auto it = layer.tile_dict.find(id);
  return it == layer.tile_dict.end() ? nullptr : it->second->tile;
}

// An odd negative sum leaves -1, not 1, so comparing with 0 is right on both sides of the origin.
bool IsCell(int64_t x, int64_t y) { return (x + y) % 2 == 0; }

// Exact in 64 bits for every int cell (the float form loses whole cells past 2^24). Only world cell
// (INT_MIN, INT_MIN) has no tilemap cell: its y would be 2^31.
Vector3Int TilemapCell(int64_t x, int64_t y) {
  // Needs x + y even, which makes x - y even too, so both halves are exact: (3, 1) gives (1, -2).
  // An odd cell would be truncated onto a neighbour, as (2, 1) and (1, 1) both give (0, -1).
  const int64_t cx = (x - y) / 2, cy = -(x + y) / 2;
  if (cx < INT32_MIN || cx > INT32_MAX || cy < INT32_MIN || cy > INT32_MAX)
    throw std::out_of_range("WorldMap: world cell (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") has no tilemap cell in the int range");
  return Vector3Int(int(cx), int(cy), 0);
}

// 9-slice: the middle repeats, the borders stay.
// In 64 bits: every operand is an int, so no step can overflow.
int64_t Slice(int64_t u, int64_t extent, int64_t data_extent, int64_t border_lo, int64_t border_hi) {
  // With extent 10, data_extent 4 and borders of 1, u = 0 stays 0, u = 5 gives 1 + 4 % 2 = 1, u =
  // 6 gives 2, and u = 9 gives 9 - 10 + 4 = 3.
  if (u < border_lo) return u;
  if (u < extent - border_hi) {
    const int64_t m = data_extent - border_lo - border_hi;
    // Borders that use up all the data leave no middle to repeat, and m == 0 would divide by zero.
    return m == 0 ? u : border_lo + (u - border_lo) % m;
  }
  return u - extent + data_extent;
}

}  // namespace

int16_t WorldMap::LayerData::GetData(int px, int py) const {
  int64_t u = int64_t(px) - x, v = int64_t(py) - y;
  // Outside its rectangle a block answers 0, so the blocks below it show through.
  if (u < 0 || v < 0 || u >= width || v >= height) return 0;
  u = Slice(u, width, data_width, border_left, border_right);
  v = Slice(v, height, data_height, border_top, border_bottom);
  // u and v stay within a few times the int range; the product may not, so it is checked.
  int64_t index = 0;
  // Data runs column by column and holds only the cells with an even sum, hence the halving. With
  // data_height 4, (u, v) = (3, 1) gives 12 / 2 + 0 = 6 and (3, 3) gives 7.
  const bool overflow = __builtin_mul_overflow(u, int64_t(data_height), &index);
  if (!overflow) index = index / 2 + v / 2;
  if (overflow || index < 0 || index >= int64_t(data.size()))
    throw std::out_of_range("WorldMap: block \"" + name + "\" has no data at index " + std::to_string(index));
  return data[size_t(index)];
}

int16_t WorldMap::Layer::GetData(int x, int y) const {
  // Later blocks lie on top, so the first non-zero value decides. A -1 ends the search and is
  // reported as 0, meaning no tile.
  for (size_t i = layer_data_list.size(); i-- > 0;) {
    const int16_t v = layer_data_list[i]->GetData(x, y);
    if (v == 0) continue;
    return v == -1 ? 0 : v;
  }
  return 0;
}

void WorldMap::OnCloned(const engine::CloneMap& map) {
  for (std::shared_ptr<Layer>& l : layer_list) {
    // Copying a Layer copies only its pointers, so the blocks and tile entries still belong to the
    // source until they are replaced below.
    l = std::make_shared<Layer>(*l);
    for (auto& d : l->layer_data_list) d = std::make_shared<LayerData>(*d);
    // Maps each old entry to its copy, so an entry found in both tile_list and tile_dict stays one
    // object in the new layer.
    std::map<const TileData*, std::shared_ptr<TileData>> copies;
    for (auto& t : l->tile_list) {
      auto& c = copies[t.get()];
      if (!c) c = std::make_shared<TileData>(*t);
      t = c;
    }
    for (auto& [id, t] : l->tile_dict) {
      auto& c = copies[t.get()];
      if (!c) c = std::make_shared<TileData>(*t);
      t = c;
    }
    l->tile_map = map.Remap(l->tile_map);
  }
}

void WorldMap::InitDict() {
  for (const std::shared_ptr<Layer>& l : layer_list) {
    // Clearing first drops ids no longer listed; if an id occurs twice, the later entry wins.
    l->tile_dict.clear();
    for (const std::shared_ptr<TileData>& t : l->tile_list) l->tile_dict[t->id] = t;
  }
}

Vector3 WorldMap::WorldCellToCell(const Vector3& w) {
  return Vector3((w.x - w.y) * 0.5f, (w.x + w.y) * -0.5f, w.z);
}

Vector3 WorldMap::CellToWorldCell(const Vector3& c) {
  return Vector3(c.x - c.y, -c.x - c.y, c.z);
}

int WorldMap::WorldCellKey(int x, int y) {
  // Unsigned arithmetic makes the wrap well defined. Keys are distinct while x and y both stay in
  // the signed 16-bit range; (1, 0) and (0, 65536) would share one.
  return int32_t((uint32_t(x) << 16) + uint32_t(y) + 0x40000000u);
}

const WorldMap::Layer& WorldMap::LayerAt(size_t i, const char* op) const {
  if (i >= layer_list.size())
    throw std::out_of_range(std::string("WorldMap.") + op + ": layer " + std::to_string(i) + " is missing (" +
                            std::to_string(layer_list.size()) + " layers)");
  return *layer_list[i];
}

WorldMap::Layer& WorldMap::LayerAt(size_t i, const char* op) {
  return const_cast<Layer&>(static_cast<const WorldMap*>(this)->LayerAt(i, op));
}

uint8_t WorldMap::GetFlag(int x, int y) const {
  for (size_t l = layer_list.size(); l-- > 0;) {
    const Layer& layer = *layer_list[l];
    for (size_t b = layer.layer_data_list.size(); b-- > 0;) {
      // Tests every block's own value instead of the layer's visible one, so a blocking tile
      // counts even when a higher block covers it or hides it with -1.
      auto it = layer.tile_dict.find(layer.layer_data_list[b]->GetData(x, y));
      if (it != layer.tile_dict.end() && it->second->is_block) return 1;
    }
  }
  return 0;
}

template <class F>
void WorldMap::WriteRect(engine::Tilemap* map, int x_min, int y_min, int x_max, int y_max, F tile_of) {
  // Both ends are inclusive, and a reversed rectangle is a silent no-op.
  if (x_min > x_max || y_min > y_max) return;
  // Each side fits in 33 bits but their product may not: compare by division.
  const int64_t w = int64_t(x_max) - x_min + 1, h = int64_t(y_max) - y_min + 1;
  // The limit counts the whole rectangle, including the odd cells skipped below. At h = 2048, w
  // may be at most 2048.
  if (w > kMaxRectCells / h)
    throw std::length_error("WorldMap: a rectangle of more than " + std::to_string(kMaxRectCells) + " cells");
  std::vector<Vector3Int> cells;
  std::vector<std::shared_ptr<engine::Tile>> tiles;
  // The counters are 64-bit so that the loop can end when x_max or y_max is INT_MAX.
  for (int64_t x = x_min; x <= x_max; ++x)
    for (int64_t y = y_min; y <= y_max; ++y) {
      if (!IsCell(x, y)) continue;
      cells.push_back(TilemapCell(x, y));
      tiles.push_back(tile_of(int(x), int(y)));
    }
  // Checked after the loop, so lookup errors are thrown even when there is no tilemap.
  if (cells.empty() || !map) return;
  map->SetTiles(cells, tiles);
}

void WorldMap::UpdateTerrainRect(int x_min, int y_min, int x_max, int y_max) {
  Layer& l0 = LayerAt(0, "UpdateTerrainRect");
  WriteRect(l0.tile_map.Get(), x_min, y_min, x_max, y_max, [&](int x, int y) { return TileOf(l0, l0.GetData(x, y)); });
}

void WorldMap::UpdateDetailRect(int x_min, int y_min, int x_max, int y_max) {
  Layer& l1 = LayerAt(1, "UpdateDetailRect");
  WriteRect(l1.tile_map.Get(), x_min, y_min, x_max, y_max, [&](int x, int y) {
    // Hidden cells are written as null, so redrawing an area keeps them hidden.
    return disable_detail_set.count(WorldCellKey(x, y)) ? nullptr : TileOf(l1, l1.GetData(x, y));
  });
}

void WorldMap::SetDetailVisible(int x, int y, bool is_visible) {
  if (!IsCell(x, y)) return;
  const Vector3Int cell = TilemapCell(x, y);  // refused before anything is recorded
  if (is_visible)
    disable_detail_set.erase(WorldCellKey(x, y));
  else
    disable_detail_set.insert(WorldCellKey(x, y));
  Layer& l1 = LayerAt(1, "SetDetailVisible");
  const int16_t id = l1.GetData(x, y);
  // Nothing is drawn for id 0, but the set already remembers the choice for later UpdateDetailRect
  // calls.
  if (id == 0) return;
  if (engine::Tilemap* map = l1.tile_map.Get()) map->SetTile(cell, is_visible ? TileOf(l1, id) : nullptr);
}

void WorldMap::SetDetailVisibleByList(const std::vector<int>& cell_list, const std::vector<bool>& is_visible_list) {
  Layer& l1 = LayerAt(1, "SetDetailVisibleByList");
  std::vector<Vector3Int> cells;
  std::vector<std::shared_ptr<engine::Tile>> tiles;
  for (size_t i = 0; i < is_visible_list.size(); ++i) {
    // Flag i belongs to the pair at 2i and 2i + 1, so flag 3 reads values 6 and 7. Surplus cell
    // values are ignored.
    if (2 * i + 1 >= cell_list.size())
      throw std::out_of_range("WorldMap.SetDetailVisibleByList: " + std::to_string(cell_list.size()) +
                              " cell values for " + std::to_string(is_visible_list.size()) + " flags");
    const int x = cell_list[2 * i], y = cell_list[2 * i + 1];
    if (!IsCell(x, y)) continue;
    const Vector3Int cell = TilemapCell(x, y);
    const bool visible = is_visible_list[i];
    if (visible)
      disable_detail_set.erase(WorldCellKey(x, y));
    else
      disable_detail_set.insert(WorldCellKey(x, y));
    const int16_t id = l1.GetData(x, y);
    cells.push_back(cell);
    // Unlike SetDetailVisible, a cell with id 0 is still written, as null.
    tiles.push_back(id == 0 || !visible ? nullptr : TileOf(l1, id));
  }
  if (engine::Tilemap* map = l1.tile_map.Get(); map && !cells.empty()) map->SetTiles(cells, tiles);
}

void WorldMap::UpdateFlagRect(int x_min, int y_min, int x_max, int y_max) {
  Layer& l0 = LayerAt(0, "UpdateFlagRect");
  auto it = l0.tile_dict.find(30);
  if (it == l0.tile_dict.end()) throw std::out_of_range("WorldMap.UpdateFlagRect: layer 0 has no tile with id 30");
  // One tile is fetched up front and shared by all flagged cells; the others get null, which
  // removes old flags.
  const std::shared_ptr<engine::Tile> flag = it->second->tile;
  WriteRect(flag_tile_map.Get(), x_min, y_min, x_max, y_max,
            [&](int x, int y) { return GetFlag(x, y) ? flag : nullptr; });
}

// Leaves disable_detail_set alone, so hidden detail stays hidden at the next UpdateDetailRect.
void WorldMap::ClearRect(int x_min, int y_min, int x_max, int y_max) {
  auto empty = [](int, int) { return std::shared_ptr<engine::Tile>(); };
  WriteRect(LayerAt(0, "ClearRect").tile_map.Get(), x_min, y_min, x_max, y_max, empty);
  WriteRect(LayerAt(1, "ClearRect").tile_map.Get(), x_min, y_min, x_max, y_max, empty);
  WriteRect(flag_tile_map.Get(), x_min, y_min, x_max, y_max, empty);
}

void WorldMap::DumpTile(int x, int y) const {
  std::string text = "DumpTile: " + std::to_string(x) + ", " + std::to_string(y) + "\n";
  for (size_t l = layer_list.size(); l-- > 0;) {
    const Layer& layer = *layer_list[l];
    text += "  layer: " + std::to_string(l) + " " + layer.name + "\n";
    for (size_t b = layer.layer_data_list.size(); b-- > 0;) {
      const LayerData& block = *layer.layer_data_list[b];
      // Prints each block's raw value, including the 0 and -1 that Layer::GetData resolves away;
      // an id without a table entry gets no tile line.
      const int16_t v = block.GetData(x, y);
      text += "    data: " + std::to_string(b) + " " + block.name + " " + std::to_string(v) + "\n";
      auto it = layer.tile_dict.find(v);
      if (it != layer.tile_dict.end())
        text += std::string("      tile: ") + (it->second->is_block ? "True" : "False") + " " +
                (it->second->tile ? it->second->tile->ToString() : "null") + "\n";
    }
  }
  engine::Debug::Log(text);
}
