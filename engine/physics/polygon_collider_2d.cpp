/*
 * Tests whether a world (x, y) point falls in a set of closed paths. OverlapPoint carries the
 * point into the paths' local plane once, then asks each path in turn until one holds it, so
 * overlapping paths add up and cut no holes. The setters bound the number of paths but store the
 * points as given.
 */
#include "engine/physics/polygon_collider_2d.h"

#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {
namespace {

// On the segment within a small tolerance (edges count as inside).
bool OnSegment(Vector2 p, Vector2 a, Vector2 b) {
  const Vector2 ab = b - a, ap = p - a;
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  const float cross = ab.x * ap.y - ab.y * ap.x;
  const float eps = 1e-5f;
  if (len2 == 0.0f) return std::fabs(ap.x) <= eps && std::fabs(ap.y) <= eps;
  // The distance from the line is |cross| / sqrt(len2); comparing squares avoids the root.
  if (cross * cross > eps * eps * len2) return false;
  const float t = (ap.x * ab.x + ap.y * ab.y) / len2;
  return t >= -eps && t <= 1.0f + eps;
}

bool InsidePath(const std::vector<Vector2>& path, Vector2 p) {
  if (path.size() < 3) return false;
  bool inside = false;
  for (size_t i = 0, j = path.size() - 1; i < path.size(); j = i++) {
    const Vector2 a = path[i], b = path[j];
    if (OnSegment(p, a, b)) return true;
    // A ray towards +x flips the state at each edge it crosses. Level edges fail the y test, so
    // b.y - a.y is not 0 here. For the default square and (0, 0), only the edge at x = 0.5 flips:
    // inside.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

}  // namespace

PolygonCollider2D::PolygonCollider2D() {
  // The default shape: a unit square around the origin.
  paths_.push_back({{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}});
}

void PolygonCollider2D::SetPathCount(int count) {
  paths_.resize(static_cast<size_t>(count < 0 ? 0 : (count > kMaxPaths ? kMaxPaths : count)));
}

std::vector<Vector2> PolygonCollider2D::GetPath(int index) const {
  if (index < 0 || index >= pathCount()) return {};
  return paths_[index];
}

bool PolygonCollider2D::SetPath(int index, std::vector<Vector2> points) {
  if (index < 0 || index >= kMaxPaths) {
    Debug::LogError("PolygonCollider2D.SetPath: path index " + std::to_string(index) + " is not in 0.." +
                    std::to_string(kMaxPaths - 1));
    return false;
  }
  // Paths skipped over stay empty: index 3 on a one-path collider leaves 1 and 2 without area.
  if (index >= pathCount()) paths_.resize(static_cast<size_t>(index) + 1);
  paths_[index] = std::move(points);
  return true;
}

bool PolygonCollider2D::OverlapPoint(Vector2 point) const {
  const GameObject* go = gameObject();
  if (!enabled_ || !go || !go->activeInHierarchy()) return false;
  const Transform* t = transform();
  const Vector3 pos = t->position();
  const Vector3 scale = t->lossyScale();
  // A flattened object has no area, and the divisions below need a non-zero scale.
  if (scale.x == 0.0f || scale.y == 0.0f) return false;
  // The turn in the plane: where the rotation takes the x axis.
  const Vector3 x_axis = t->rotation() * Vector3::right;
  const float angle = std::atan2(x_axis.y, x_axis.x);
  // Into the local plane: undo the translation, the turn about z and the scale, then the offset.
  const float dx = point.x - pos.x, dy = point.y - pos.y;
  const float c = std::cos(angle), s = std::sin(angle);
  // The offset is in local units: at scale 2 and offset 1, a point 2 to the right lands on local x
  // = 0.
  const Vector2 local((c * dx + s * dy) / scale.x - offset_.x, (-s * dx + c * dy) / scale.y - offset_.y);
  for (const auto& path : paths_) {
    if (InsidePath(path, local)) return true;
  }
  return false;
}

}  // namespace engine
