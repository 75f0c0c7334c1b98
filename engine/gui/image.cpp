/*
 * Builds the mesh of an image component from its sprite, rectangle and fill settings. Setters
 * store a value and mark the graphic dirty; OnPopulateMesh later clears the vertex helper and
 * picks one of four shapes: plain, nine-sliced, tiled or partly filled. UV rectangles are kept in
 * a Vector4 as left, bottom, right, top, the same order as sprite borders. All sizes taken from
 * the sprite are divided by pixelsPerUnit, so that borders, tiles and preferred size agree.
 */
#include "engine/gui/image.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/math/mathf.h"
#include "engine/render/sprite.h"
#include "engine/render/texture_2d.h"

namespace engine {
// Turns the sprite's pixel rectangle into texture fractions: pixels 64 to 128 of a 256 wide
// texture give 0.25 to 0.5. Without a usable texture the whole 0 to 1 range is returned, which
// also avoids dividing by zero.
Vector4 OuterUV(const Sprite* s) {
  if (!s || !s->texture() || s->texture()->width() <= 0 || s->texture()->height() <= 0) return Vector4(0, 0, 1, 1);
  const float w = static_cast<float>(s->texture()->width()), h = static_cast<float>(s->texture()->height());
  const Rect r = s->textureRect();
  return Vector4(r.xMin() / w, r.yMin() / h, r.xMax() / w, r.yMax() / h);
}

namespace {

constexpr float kPi = 3.14159265358979f;

// Moves each side of the outer UVs inwards by that side's border, so the right and top borders are
// subtracted.
Vector4 InnerUV(const Sprite* s) {
  const Vector4 o = OuterUV(s);
  if (!s || !s->texture()) return o;
  const float w = static_cast<float>(s->texture()->width()), h = static_cast<float>(s->texture()->height());
  const Vector4 b = s->border();
  return Vector4(o.x + b.x / w, o.y + b.y / h, o.z - b.z / w, o.w - b.w / h);
}

// p0 is the lower left corner and p1 the upper right. Indices count from the vertices already
// present, so quads can be added one after another to the same mesh.
void Quad(VertexHelper& vh, Vector2 p0, Vector2 p1, Vector2 uv0, Vector2 uv1, Color32 c) {
  const int start = vh.currentVertCount();
  vh.AddVert(Vector3(p0.x, p0.y, 0), c, Vector2(uv0.x, uv0.y));
  vh.AddVert(Vector3(p0.x, p1.y, 0), c, Vector2(uv0.x, uv1.y));
  vh.AddVert(Vector3(p1.x, p1.y, 0), c, Vector2(uv1.x, uv1.y));
  vh.AddVert(Vector3(p1.x, p0.y, 0), c, Vector2(uv1.x, uv0.y));
  vh.AddTriangle(start, start + 1, start + 2);
  vh.AddTriangle(start + 2, start + 3, start);
}

}  // namespace

// Clamps before comparing, so setting 1.5 on an image already at 1 causes no rebuild.
void Image::SetFillAmount(float amount) {
  const float a = Mathf::Clamp01(amount);
  if (a == fill_amount_) return;
  fill_amount_ = a;
  SetVerticesDirty();
}

void Image::SetType(Type t) {
  if (t == type_) return;
  type_ = t;
  SetVerticesDirty();
}
void Image::SetFillMethod(FillMethod m) {
  if (m == fill_method_) return;
  fill_method_ = m;
  SetVerticesDirty();
}
// Any integer is stored, since its meaning depends on the fill method; Filled wraps it or compares
// it when drawing.
void Image::SetFillOrigin(int32_t origin) {
  if (origin == fill_origin_) return;
  fill_origin_ = origin;
  SetVerticesDirty();
}
void Image::SetFillClockwise(bool v) {
  if (v == fill_clockwise_) return;
  fill_clockwise_ = v;
  SetVerticesDirty();
}
// A sprite decides the texture and preferred size as well as the mesh, hence SetAllDirty where the
// other setters mark only the vertices. The comparison is by pointer, so passing the same sprite
// again does nothing.
void Image::SetSprite(std::shared_ptr<Sprite> s) {
  if (s == sprite_) return;
  sprite_ = std::move(s);
  SetAllDirty();
}
void Image::SetPreserveAspect(bool v) {
  if (v == preserve_aspect_) return;
  preserve_aspect_ = v;
  SetVerticesDirty();
}
void Image::SetFillCenter(bool v) {
  if (v == fill_center_) return;
  fill_center_ = v;
  SetVerticesDirty();
}
void Image::SetPixelsPerUnitMultiplier(float v) {
  // Written as a negated >= so that NaN is refused too; infinity needs the second test. The value
  // is a divisor in Sliced and Tiled, so it must stay above zero.
  if (!(v >= 0.01f) || !std::isfinite(v)) {
    Debug::LogError("Image.pixelsPerUnitMultiplier: " + std::to_string(v) + " refused; it must be at least 0.01");
    return;
  }
  ppu_multiplier_ = v;
  SetVerticesDirty();
}

bool Image::hasBorder() const {
  if (!sprite_) return false;
  const Vector4 b = sprite_->border();
  return b.x > 0 || b.y > 0 || b.z > 0 || b.w > 0;
}

// The number of sprite pixels to one canvas unit. A sprite of 200 on a canvas with a reference of
// 100 gives 2, so 64 pixels prefer a width of 32. A missing sprite or canvas counts as 100.
float Image::pixelsPerUnit() const {
  const float sprite_ppu = sprite_ ? sprite_->pixelsPerUnit() : 100.0f;
  const Canvas* c = canvas();
  const float ref = c ? c->referencePixelsPerUnit() : 100.0f;
  return sprite_ppu / ref;
}

float Image::preferredWidth() const { return sprite_ ? sprite_->rect().width / pixelsPerUnit() : 0.0f; }
float Image::preferredHeight() const { return sprite_ ? sprite_->rect().height / pixelsPerUnit() : 0.0f; }

std::shared_ptr<Texture> Image::OwnTexture() const {
  if (sprite_ && sprite_->texture()) return sprite_->texture();
  return Graphic::OwnTexture();
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  const Rect r = GetPixelAdjustedRect();
  const Vector4 uv = OuterUV(sprite_.get());
  switch (type_) {
    case Type::Simple:
      Simple(vh, r, uv);
      break;
    case Type::Sliced:
      // Sliced reads sprite_ without a null check and relies on this test, which is false when
      // there is no sprite.
      if (hasBorder()) {
        Sliced(vh, r);
      } else {
        Simple(vh, r, uv);
      }
      break;
    case Type::Tiled:
      Tiled(vh, r);
      break;
    case Type::Filled:
      Filled(vh, r, uv);
      break;
  }
}

// With preserve_aspect_ set, fits the sprite's proportions inside the rectangle and centres them.
// A 200 by 100 sprite in a 100 by 100 rectangle has ratio 2 against 1, so it becomes 50 high and
// moves up by 25.
void Image::Simple(VertexHelper& vh, const Rect& rect, const Vector4& uv) const {
  Rect r = rect;
  if (preserve_aspect_ && sprite_ && sprite_->rect().height > 0 && r.height > 0) {
    const float sprite_ratio = sprite_->rect().width / sprite_->rect().height;
    const float rect_ratio = r.width / r.height;
    if (sprite_ratio > rect_ratio) {
      const float h = r.width / sprite_ratio;
      r = Rect(r.x, r.y + (r.height - h) * 0.5f, r.width, h);
    } else {
      const float w = r.height * sprite_ratio;
      r = Rect(r.x + (r.width - w) * 0.5f, r.y, w, r.height);
    }
  }
  Quad(vh, r.min(), r.max(), Vector2(uv.x, uv.y), Vector2(uv.z, uv.w), vertexColor());
}

void Image::Sliced(VertexHelper& vh, const Rect& r) const {
  const Vector4 outer = OuterUV(sprite_.get()), inner = InnerUV(sprite_.get());
  const float ppu = pixelsPerUnit() * ppu_multiplier_;
  Vector4 b = sprite_->border() / ppu;
  // Borders larger than the rect shrink in proportion.
  for (int ax = 0; ax < 2; ++ax) {
    const float size = ax == 0 ? r.width : r.height;
    const float sum = ax == 0 ? b.x + b.z : b.y + b.w;
    if (sum > size && sum > 0) {
      // Two borders of 30 over a width of 40 give k = 2/3, so each becomes 20 and the middle
      // column vanishes. The UVs aren't scaled, so the border art is squeezed rather than cut.
      const float k = size / sum;
      if (ax == 0) {
        b.x *= k;
        b.z *= k;
      } else {
        b.y *= k;
        b.w *= k;
      }
    }
  }
  const float xs[4] = {r.xMin(), r.xMin() + b.x, r.xMax() - b.z, r.xMax()};
  const float ys[4] = {r.yMin(), r.yMin() + b.y, r.yMax() - b.w, r.yMax()};
  const float us[4] = {outer.x, inner.x, inner.z, outer.z};
  const float vs[4] = {outer.y, inner.y, inner.w, outer.w};
  const Color32 c = vertexColor();
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      if (!fill_center_ && x == 1 && y == 1) continue;
      // Skips columns and rows without extent, which come from a zero border or from borders that
      // fill the whole side.
      if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;
      Quad(vh, Vector2(xs[x], ys[y]), Vector2(xs[x + 1], ys[y + 1]), Vector2(us[x], vs[y]), Vector2(us[x + 1], vs[y + 1]), c);
    }
  }
}

void Image::Tiled(VertexHelper& vh, const Rect& r) const {
  // With borders, only the inner part of the sprite repeats, and the tile size below leaves the
  // borders out to match.
  const Vector4 uv = hasBorder() ? InnerUV(sprite_.get()) : OuterUV(sprite_.get());
  const float ppu = pixelsPerUnit() * ppu_multiplier_;
  float tw = r.width, th = r.height;
  if (sprite_) {
    const Vector4 b = sprite_->border();
    tw = (sprite_->rect().width - b.x - b.z) / ppu;
    th = (sprite_->rect().height - b.y - b.w) / ppu;
  }
  // The negated tests also catch NaN; a tile size that isn't positive would keep the loops below
  // from advancing.
  if (!(tw > 0) || !(th > 0) || r.width <= 0 || r.height <= 0) return;
  // A tiny tile over a huge rect would make millions of quads: cap the count, stretching the tiles.
  constexpr float kMaxTiles = 16384.0f;
  if ((r.width / tw) * (r.height / th) > kMaxTiles) {
    // The square root shares the reduction between both axes. Tiles of 1 by 1 over 1000 by 1000
    // are 1000000, about 61 times the cap; k is 7.8125 and leaves 128 by 128.
    const float k = std::sqrt((r.width / tw) * (r.height / th) / kMaxTiles);
    tw *= k;
    th *= k;
  }
  const Color32 c = vertexColor();
  for (float y = r.yMin(); y < r.yMax(); y += th) {
    // The last row and column are cropped, not squeezed: a tile of 40 across 100 starts at 0, 40
    // and 80, and the last is 20 wide with half the UV range.
    const float y1 = std::min(y + th, r.yMax());
    const float v1 = uv.y + (uv.w - uv.y) * (y1 - y) / th;
    for (float x = r.xMin(); x < r.xMax(); x += tw) {
      const float x1 = std::min(x + tw, r.xMax());
      const float u1 = uv.x + (uv.z - uv.x) * (x1 - x) / tw;
      Quad(vh, Vector2(x, y), Vector2(x1, y1), Vector2(uv.x, uv.y), Vector2(u1, v1), c);
    }
  }
}

void Image::Filled(VertexHelper& vh, const Rect& r, const Vector4& uv) const {
  if (fill_amount_ <= 0.001f) return;
  const Color32 c = vertexColor();
  if (fill_method_ == FillMethod::Horizontal || fill_method_ == FillMethod::Vertical) {
    Vector2 p0 = r.min(), p1 = r.max();
    Vector2 t0(uv.x, uv.y), t1(uv.z, uv.w);
    const int ax = fill_method_ == FillMethod::Horizontal ? 0 : 1;
    // Position and UV are cut by the same fraction, so the picture is revealed without stretching.
    // A quarter from the right of 0 to 200 draws 150 to 200 with the last quarter of the UVs.
    const float len = (p1[ax] - p0[ax]) * fill_amount_;
    const float ulen = (t1[ax] - t0[ax]) * fill_amount_;
    if (fill_origin_ == 1) {  // Right / Top
      p0[ax] = p1[ax] - len;
      t0[ax] = t1[ax] - ulen;
    } else {
      p1[ax] = p0[ax] + len;
      t1[ax] = t0[ax] + ulen;
    }
    Quad(vh, p0, p1, t0, t1, c);
    return;
  }
  // Radial fills: a fan from a centre over the swept part of the rect. Angles counter-clockwise from +x.
  Vector2 center = r.center();
  float range_start = 0, range = 360;
  const int o = fill_origin_;
  if (fill_method_ == FillMethod::Radial90) {
    range = 90;
    const Vector2 corners[4] = {r.min(), Vector2(r.xMin(), r.yMax()), r.max(), Vector2(r.xMax(), r.yMin())};
    const float starts[4] = {0, 270, 180, 90};
    // The double modulo also wraps negative origins: -1 becomes 3. Each corner is paired with the
    // angle at which its quarter turn into the rectangle begins.
    center = corners[((o % 4) + 4) % 4];
    range_start = starts[((o % 4) + 4) % 4];
  } else if (fill_method_ == FillMethod::Radial180) {
    range = 180;
    const Vector2 mids[4] = {Vector2(r.center().x, r.yMin()), Vector2(r.xMin(), r.center().y),
                             Vector2(r.center().x, r.yMax()), Vector2(r.xMax(), r.center().y)};
    const float starts[4] = {0, -90, 180, 90};
    center = mids[((o % 4) + 4) % 4];
    range_start = starts[((o % 4) + 4) % 4];
  } else {
    const float starts[4] = {270, 0, 90, 180};  // Bottom, Right, Top, Left
    range_start = starts[((o % 4) + 4) % 4];
  }
  const float sweep = range * fill_amount_;
  // Clockwise runs from the far end of the range downwards; 360 fills start at the origin either way.
  const float start = fill_method_ == FillMethod::Radial360 ? range_start
                                                           : (fill_clockwise_ ? range_start + range : range_start);
  const float dir = fill_clockwise_ ? -1.0f : 1.0f;
  // Follows a ray from the centre to the nearest edge it meets. Directions almost parallel to an
  // edge are left out of the division by the 1e-6 limits.
  auto boundary = [&](float deg) {
    const float a = deg * kPi / 180.0f;
    const float dx = std::cos(a), dy = std::sin(a);
    float t = INFINITY;
    if (dx > 1e-6f) t = std::min(t, (r.xMax() - center.x) / dx);
    if (dx < -1e-6f) t = std::min(t, (r.xMin() - center.x) / dx);
    if (dy > 1e-6f) t = std::min(t, (r.yMax() - center.y) / dy);
    if (dy < -1e-6f) t = std::min(t, (r.yMin() - center.y) / dy);
    if (!std::isfinite(t)) t = 0;
    return Vector2(center.x + dx * t, center.y + dy * t);
  };
  std::vector<std::pair<float, Vector2>> points;  // (progress along the sweep, point)
  points.emplace_back(0.0f, boundary(start));
  const Vector2 corners[4] = {r.min(), Vector2(r.xMin(), r.yMax()), r.max(), Vector2(r.xMax(), r.yMin())};
  // The rectangle's corners inside the sweep must join the outline, or the fan would cut straight
  // across them. A corner that is itself the centre has no angle and is skipped.
  for (const Vector2& k : corners) {
    const Vector2 d = k - center;
    if (d.x * d.x + d.y * d.y < 1e-8f) continue;
    float ang = std::atan2(d.y, d.x) * 180.0f / kPi;
    // Adding 720 keeps the value positive before fmod. In a square filled clockwise from the
    // bottom (start 270, dir -1), the lower left corner at -135 gives 405 + 720 = 1125, so
    // progress 45.
    float progress = std::fmod((ang - start) * dir + 720.0f, 360.0f);
    if (progress > 0 && progress < sweep) points.emplace_back(progress, k);
  }
  points.emplace_back(sweep, boundary(start + dir * sweep));
  // Corners were added in storage order; the fan needs them in sweep order, or its triangles would
  // overlap.
  std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto uv_of = [&](Vector2 p) {
    const float u = r.width != 0 ? (p.x - r.xMin()) / r.width : 0;
    const float v = r.height != 0 ? (p.y - r.yMin()) / r.height : 0;
    return Vector2(uv.x + (uv.z - uv.x) * u, uv.y + (uv.w - uv.y) * v);
  };
  const int base = vh.currentVertCount();
  vh.AddVert(Vector3(center.x, center.y, 0), c, uv_of(center));
  for (const auto& [progress, p] : points) vh.AddVert(Vector3(p.x, p.y, 0), c, uv_of(p));
  // Each neighbouring pair of outline points makes one triangle with the centre at base, so n
  // points give n - 1 triangles.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const int a = base + 1 + static_cast<int>(i), b = a + 1;
    // Keep a clockwise winding seen from the front (-Z), as the quads have.
    if (fill_clockwise_) {
      vh.AddTriangle(base, a, b);
    } else {
      vh.AddTriangle(base, b, a);
    }
  }
}

}  // namespace engine
