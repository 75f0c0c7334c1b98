#pragma once
// Rect: an axis-aligned 2D rectangle given by its corner (x, y) and its size (width, height).
//
// Rules:
//   - xMin/yMin are the corner, xMax/yMax = corner + size. A negative width or height is kept
//     as given (xMax < xMin then); Contains/Overlaps with allowInverse accept such rects.
//   - SetXMin/SetYMin keep the opposite edge and change the size; SetXMax/SetYMax change the size.
//   - Contains(point) is half-open: xMin <= x < xMax and yMin <= y < yMax.
//   - Overlaps is strict: rects that only touch along an edge do not overlap.
// Plain value; nothing allocates or throws.

#include "engine/math/mathf.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  constexpr Rect(Vector2 position, Vector2 size)
      : x(position.x), y(position.y), width(size.x), height(size.y) {}

  static const Rect zero;
  static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
    return {xmin, ymin, xmax - xmin, ymax - ymin};
  }

  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  void SetXMin(float v) {
    float old = xMax();
    x = v;
    width = old - x;
  }
  void SetYMin(float v) {
    float old = yMax();
    y = v;
    height = old - y;
  }
  void SetXMax(float v) { width = v - x; }
  void SetYMax(float v) { height = v - y; }
  Vector2 position() const { return {x, y}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width / 2.0f, y + height / 2.0f}; }
  Vector2 min() const { return {xMin(), yMin()}; }
  Vector2 max() const { return {xMax(), yMax()}; }
  void SetPosition(Vector2 p) {
    x = p.x;
    y = p.y;
  }
  void SetSize(Vector2 s) {
    width = s.x;
    height = s.y;
  }
  // Moves the rect so its centre is c; the size stays.
  void SetCenter(Vector2 c) {
    x = c.x - width / 2.0f;
    y = c.y - height / 2.0f;
  }
  void SetMin(Vector2 m) {
    SetXMin(m.x);
    SetYMin(m.y);
  }
  void SetMax(Vector2 m) {
    SetXMax(m.x);
    SetYMax(m.y);
  }
  void Set(float nx, float ny, float w, float h) {
    x = nx;
    y = ny;
    width = w;
    height = h;
  }

  bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
  // z is ignored.
  bool Contains(Vector3 p) const { return Contains(Vector2(p.x, p.y)); }
  bool Contains(Vector3 p, bool allowInverse) const {
    if (!allowInverse) return Contains(p);
    bool xAxis =
        (width < 0.0f && p.x <= xMin() && p.x > xMax()) || (width >= 0.0f && p.x >= xMin() && p.x < xMax());
    bool yAxis =
        (height < 0.0f && p.y <= yMin() && p.y > yMax()) || (height >= 0.0f && p.y >= yMin() && p.y < yMax());
    return xAxis && yAxis;
  }
  bool Overlaps(const Rect& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
  bool Overlaps(const Rect& o, bool allowInverse) const {
    if (!allowInverse) return Overlaps(o);
    return Normalized(*this).Overlaps(Normalized(o));
  }
  // Point for normalised coordinates (0, 0) = min corner, (1, 1) = max corner; clamped.
  static Vector2 NormalizedToPoint(const Rect& r, Vector2 n) {
    return {Mathf::Lerp(r.x, r.xMax(), n.x), Mathf::Lerp(r.y, r.yMax(), n.y)};
  }
  static Vector2 PointToNormalized(const Rect& r, Vector2 p) {
    return {Mathf::InverseLerp(r.x, r.xMax(), p.x), Mathf::InverseLerp(r.y, r.yMax(), p.y)};
  }

 private:
  static Rect Normalized(Rect r) {
    if (r.width < 0.0f) {
      r.x += r.width;
      r.width = -r.width;
    }
    if (r.height < 0.0f) {
      r.y += r.height;
      r.height = -r.height;
    }
    return r;
  }
};

inline constexpr Rect Rect::zero{0.0f, 0.0f, 0.0f, 0.0f};

// Exact comparison.
inline bool operator==(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Rect& a, const Rect& b) {
  return !(a == b);
}

}  // namespace engine
