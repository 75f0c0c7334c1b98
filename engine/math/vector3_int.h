#pragma once
// Vector3Int: a cell of a grid or tilemap. BoundsInt: a block of cells from `position` spanning `size`
// (cells position.x .. position.x + size.x - 1 on each axis; an empty block when a size is 0 or less).
#include <cstdint>

#include "engine/math/vector3.h"

namespace engine {

struct Vector3Int {
  int x = 0, y = 0, z = 0;
  Vector3Int() = default;
  constexpr Vector3Int(int x_, int y_, int z_ = 0) : x(x_), y(y_), z(z_) {}
  explicit operator Vector3() const { return Vector3(float(x), float(y), float(z)); }
  friend bool operator==(const Vector3Int& a, const Vector3Int& b) = default;
  friend bool operator<(const Vector3Int& a, const Vector3Int& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
  }
};

struct BoundsInt {
  Vector3Int position;
  Vector3Int size;
  // Cells in the block; 0 when any size is 0 or less.
  int64_t volume() const {
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) return 0;
    return int64_t(size.x) * size.y * size.z;
  }
};

}  // namespace engine
