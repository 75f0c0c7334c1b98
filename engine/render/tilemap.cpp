/*
 * Turns world positions into integer grid cells and back, and stores tiles sparsely by cell. A
 * world position passes through the object's inverse transform, Unswizzle and a division by the
 * cell step before it is floored. The way back takes the opposite steps and gives the point at the
 * cell's integer coordinates, not its centre. The tile setters write through Put, which keeps
 * empty cells out of the map, so HasTile and tileCount can go by keys alone.
 */
#include "engine/render/tilemap.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <stdexcept>

#include "engine/core/transform.h"

namespace engine {
namespace {

Vector3 Swizzle(CellSwizzle s, const Vector3& v) {
  switch (s) {
    case CellSwizzle::XZY: return {v.x, v.z, v.y};
    case CellSwizzle::YXZ: return {v.y, v.x, v.z};
    case CellSwizzle::YZX: return {v.y, v.z, v.x};
    case CellSwizzle::ZXY: return {v.z, v.x, v.y};
    case CellSwizzle::ZYX: return {v.z, v.y, v.x};
    default: return v;
  }
}

// YZX and ZXY rotate three axes and undo each other: YZX turns (1, 2, 3) into (2, 3, 1), and ZXY
// turns that back into (1, 2, 3).
Vector3 Unswizzle(CellSwizzle s, const Vector3& v) {
  switch (s) {
    case CellSwizzle::YZX: return Swizzle(CellSwizzle::ZXY, v);
    case CellSwizzle::ZXY: return Swizzle(CellSwizzle::YZX, v);
    default: return Swizzle(s, v);  // the others are their own inverse
  }
}

float Div(float a, float b) { return b == 0 ? 0.0f : a / b; }

int FloorToInt(float f) {
  const double d = std::floor(double(f));
  // The negated comparison is also true for NaN, which therefore gives INT32_MIN; casting NaN or
  // an out-of-range double to int would be undefined.
  if (!(d > -2147483648.0)) return INT32_MIN;
  if (!(d < 2147483647.0)) return INT32_MAX;
  return int(d);
}

}  // namespace

Vector3 Grid::CellToLocalInterpolated(const Vector3& cell) const {
  const Vector3 step = cell_size_ + cell_gap_;
  return Swizzle(swizzle_, Vector3(cell.x * step.x, cell.y * step.y, cell.z * step.z));
}

Vector3 Grid::LocalToCellInterpolated(const Vector3& local) const {
  const Vector3 step = cell_size_ + cell_gap_;
  const Vector3 c = Unswizzle(swizzle_, local);
  return Vector3(Div(c.x, step.x), Div(c.y, step.y), Div(c.z, step.z));
}

Vector3Int Grid::WorldToCell(const Vector3& world) const {
  const Vector3 c = LocalToCellInterpolated(transform()->InverseTransformPoint(world));
  // Flooring, unlike a cast, keeps cells even across zero: with a step of 1, -0.25 lands in cell
  // -1 rather than 0.
  return Vector3Int(FloorToInt(c.x), FloorToInt(c.y), FloorToInt(c.z));
}

Vector3 Grid::CellToWorld(const Vector3Int& cell) const {
  return transform()->TransformPoint(CellToLocalInterpolated(Vector3(cell)));
}

void Tilemap::Put(const Vector3Int& pos, const std::shared_ptr<Tile>& tile) {
  if (tile)
    tiles_[pos] = tile;
  else
    tiles_.erase(pos);
}

void Tilemap::SetTile(const Vector3Int& pos, std::shared_ptr<Tile> tile) {
  ++write_count_;
  Put(pos, tile);
}

void Tilemap::SetTiles(const std::vector<Vector3Int>& positions, const std::vector<std::shared_ptr<Tile>>& tiles) {
  ++write_count_;
  const size_t n = std::min(positions.size(), tiles.size());
  // Pairs are applied in order, so the last tile wins when a position is repeated.
  for (size_t i = 0; i < n; ++i) Put(positions[i], tiles[i]);
}

void Tilemap::SetTilesBlock(const BoundsInt& block, const std::vector<std::shared_ptr<Tile>>& tiles) {
  if (block.size.x < 0 || block.size.y < 0 || block.size.z < 0)
    throw std::invalid_argument("Tilemap.SetTilesBlock: a block size is negative");
  // The last cell must be an int too, or a position would wrap to the far side of the map.
  const int pos[3] = {block.position.x, block.position.y, block.position.z};
  const int size[3] = {block.size.x, block.size.y, block.size.z};
  // An empty block has no last cell and skips the check. The 64-bit sum cannot wrap: position
  // 2147483646 with size 3 ends at 2147483648 and is refused.
  for (int a = 0; a < 3 && block.volume() > 0; ++a)
    if (int64_t(pos[a]) + size[a] - 1 > INT32_MAX)
      throw std::out_of_range("Tilemap.SetTilesBlock: the block from " + std::to_string(pos[a]) + " over " +
                              std::to_string(size[a]) + " cells leaves the int range");
  ++write_count_;
  size_t i = 0;
  for (int z = 0; z < block.size.z; ++z)
    for (int y = 0; y < block.size.y; ++y)
      for (int x = 0; x < block.size.x; ++x, ++i)
        Put(Vector3Int(block.position.x + x, block.position.y + y, block.position.z + z),
            i < tiles.size() ? tiles[i] : nullptr);
}

std::shared_ptr<Tile> Tilemap::GetTile(const Vector3Int& pos) const {
  auto it = tiles_.find(pos);
  return it == tiles_.end() ? nullptr : it->second;
}

void Tilemap::ClearAllTiles() {
  ++write_count_;
  tiles_.clear();
}

}  // namespace engine
