// PolygonCollider2D: a flat hit area made of closed paths, for point tests in the plane.
//
//   auto* poly = go->AddComponent<PolygonCollider2D>();
//   poly->SetPath(0, {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}});
//   poly->OverlapPoint({x, y});   // world (x, y): is it inside the shape as the object now places it?
//
// Paths are in the object's local plane, shifted by offset; the object places them by its world position
// (x, y), its rotation about z and its scale in x and y (the plane's view of the transform; z is ignored).
// A point overlaps when it lies inside any path or on its edge; a path of fewer than three points has no
// area. The collider counts while enabled and its object is active in the hierarchy. It takes no part in
// the 3D queries.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/math/vector2.h"

namespace engine {

class PolygonCollider2D final : public Component {
 public:
  static constexpr int kMaxPaths = 4096;

  PolygonCollider2D();

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  Vector2 offset() const { return offset_; }
  void SetOffset(Vector2 offset) { offset_ = offset; }

  int pathCount() const { return static_cast<int>(paths_.size()); }
  // Grows (with empty paths) or shrinks the list of paths; clamped to 0..kMaxPaths.
  void SetPathCount(int count);
  // The path at index; empty when out of range.
  std::vector<Vector2> GetPath(int index) const;
  // Sets the path at index, growing the list as needed; false (logged) for an index outside 0..kMaxPaths-1.
  bool SetPath(int index, std::vector<Vector2> points);
  // Path 0.
  std::vector<Vector2> points() const { return GetPath(0); }
  void SetPoints(std::vector<Vector2> points) { SetPath(0, std::move(points)); }

  bool OverlapPoint(Vector2 point) const;

 private:
  bool enabled_ = true;
  Vector2 offset_;
  std::vector<std::vector<Vector2>> paths_;
};

}  // namespace engine
