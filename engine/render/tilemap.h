#pragma once
// Grids of cells and tilemaps.
//
// Grid: the layout of rectangle cells on its object: a cell spans cellSize plus cellGap; cellSwizzle
// orders the cell axes into the object's local axes (XYZ keeps them, XZY lays cells on the ground, ...).
//   CellToLocalInterpolated(cell)  = swizzle(cell * (cellSize + cellGap)) per axis
//   LocalToCellInterpolated(local) = the inverse (0 on an axis of zero extent)
//   WorldToCell(world)             = floor of LocalToCellInterpolated(the object's world-to-local of world)
//   CellToWorld(cell)              = the object's local-to-world of CellToLocalInterpolated(cell)
// Designer fields: "cellSize", "cellGap", "cellSwizzle" (0 XYZ, 1 XZY, 2 YXZ, 3 YZX, 4 ZXY, 5 ZYX).
//
// Tile: a tile asset ("Tile", a JSON object of its own; only its name matters here); its text form is
// "<name> (Tile)".
//
// Tilemap: one tile (or none) per integer cell. SetTile writes one cell, SetTiles many (positions and
// tiles pairwise; the shorter list decides), SetTilesBlock a block (tiles row by row, x fastest, then y,
// then z; missing tiles empty their cells; a block whose last cell lies past the int range is refused,
// std::out_of_range, before anything is written). A null tile empties a cell. Each of the three calls is one
// write (writeCount), whatever it covers. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "engine/math/vector3_int.h"

namespace engine {

enum class CellSwizzle { XYZ = 0, XZY = 1, YXZ = 2, YZX = 3, ZXY = 4, ZYX = 5 };

class Grid : public Behaviour {
 public:
  Grid() = default;
  Grid(const Grid&) = default;

  Vector3 cellSize() const { return cell_size_; }
  void SetCellSize(const Vector3& v) { cell_size_ = v; }
  Vector3 cellGap() const { return cell_gap_; }
  void SetCellGap(const Vector3& v) { cell_gap_ = v; }
  CellSwizzle cellSwizzle() const { return swizzle_; }
  void SetCellSwizzle(CellSwizzle s) { swizzle_ = s; }

  Vector3 CellToLocalInterpolated(const Vector3& cell) const;
  Vector3 LocalToCellInterpolated(const Vector3& local) const;
  Vector3Int WorldToCell(const Vector3& world) const;
  Vector3 CellToWorld(const Vector3Int& cell) const;

 private:
  Vector3 cell_size_{1, 1, 0};
  Vector3 cell_gap_;
  CellSwizzle swizzle_ = CellSwizzle::XYZ;
};

class Tile : public Object {
 public:
  std::string ToString() const { return name() + " (Tile)"; }
};

class Tilemap : public Behaviour {
 public:
  Tilemap() = default;
  Tilemap(const Tilemap&) = default;

  void SetTile(const Vector3Int& pos, std::shared_ptr<Tile> tile);
  void SetTiles(const std::vector<Vector3Int>& positions, const std::vector<std::shared_ptr<Tile>>& tiles);
  void SetTilesBlock(const BoundsInt& block, const std::vector<std::shared_ptr<Tile>>& tiles);
  std::shared_ptr<Tile> GetTile(const Vector3Int& pos) const;
  bool HasTile(const Vector3Int& pos) const { return tiles_.count(pos) != 0; }
  int tileCount() const { return int(tiles_.size()); }
  int writeCount() const { return write_count_; }
  void ClearAllTiles();

 private:
  void Put(const Vector3Int& pos, const std::shared_ptr<Tile>& tile);
  std::map<Vector3Int, std::shared_ptr<Tile>> tiles_;
  int write_count_ = 0;
};

}  // namespace engine
