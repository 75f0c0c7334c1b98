// Template bodies of rasteriser.h (kept out of the manual).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

// --- sampling ---

inline Sampler Sampler::Of(const Texture* t) {
  Sampler s;
  if (!t) return s;
  s.pixels = t->pixelData();
  s.width = t->width();
  s.height = t->height();
  s.bilinear = t->filterMode() != FilterMode::Point;
  s.wrap = t->wrapMode();
  if (s.width <= 0 || s.height <= 0) s.pixels = nullptr;
  return s;
}

namespace raster_detail {
inline int Wrap(int v, int size, TextureWrapMode mode) {
  switch (mode) {
    case TextureWrapMode::Repeat: {
      int m = v % size;
      return m < 0 ? m + size : m;
    }
    case TextureWrapMode::Mirror: {
      int period = 2 * size, m = v % period;
      if (m < 0) m += period;
      return m < size ? m : period - 1 - m;
    }
    default: return v < 0 ? 0 : (v >= size ? size - 1 : v);
  }
}
constexpr float kInv255 = 1.0f / 255.0f;
inline float ClampCoord(float f) { return f < -1e7f ? -1e7f : (f > 1e7f ? 1e7f : f); }
// floor for values within +-1e7, without a library call.
inline int FloorInt(float f) {
  const int i = int(f);
  return i - (f < float(i) ? 1 : 0);
}
}  // namespace raster_detail

inline Color Sampler::Texel(int x, int y) const {
  if (!pixels) return Color(1, 1, 1, 1);
  x = raster_detail::Wrap(x, width, wrap);
  y = raster_detail::Wrap(y, height, wrap);
  const uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
  return Color(p[0] * ::engine::raster_detail::kInv255, p[1] * ::engine::raster_detail::kInv255, p[2] * ::engine::raster_detail::kInv255, p[3] * ::engine::raster_detail::kInv255);
}

inline Color Sampler::Sample(float u, float v) const {
  if (!pixels) return Color(1, 1, 1, 1);
  if (!std::isfinite(u) || !std::isfinite(v)) return Color(0, 0, 0, 0);
  if (!bilinear)
    return Texel(raster_detail::FloorInt(raster_detail::ClampCoord(u * float(width))),
                 raster_detail::FloorInt(raster_detail::ClampCoord(v * float(height))));
  const float fx = raster_detail::ClampCoord(u * float(width) - 0.5f), fy = raster_detail::ClampCoord(v * float(height) - 0.5f);
  const int x0i = raster_detail::FloorInt(fx), y0i = raster_detail::FloorInt(fy);
  const float x0f = float(x0i), y0f = float(y0i);
  const float tx = fx - x0f, ty = fy - y0f;
  const int x0 = x0i, y0 = y0i;
  const bool inside = x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height;
  const int xa = inside ? x0 :  raster_detail::Wrap(x0, width, wrap);
  const int xb = inside ? x0 + 1 : raster_detail::Wrap(x0 + 1, width, wrap);
  const int ya = inside ? y0 : raster_detail::Wrap(y0, height, wrap);
  const int yb = inside ? y0 + 1 : raster_detail::Wrap(y0 + 1, height, wrap);
  const uint8_t* r0 = pixels + size_t(ya) * size_t(width) * 4;
  const uint8_t* r1 = pixels + size_t(yb) * size_t(width) * 4;
  const uint8_t *p00 = r0 + xa * 4, *p10 = r0 + xb * 4, *p01 = r1 + xa * 4, *p11 = r1 + xb * 4;
  const float w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
  auto ch = [&](int k) { return (p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11) * ::engine::raster_detail::kInv255; };
  return Color(ch(0), ch(1), ch(2), ch(3));
}

// --- blending ---

namespace raster {

namespace blend_detail {
inline float Factor(BlendFactor f, const Color& s, const Color& d, int channel) {
  auto sc = [&](const Color& c) { return channel == 0 ? c.r : channel == 1 ? c.g : channel == 2 ? c.b : c.a; };
  switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 1;
    case BlendFactor::DstColor: return sc(d);
    case BlendFactor::SrcColor: return sc(s);
    case BlendFactor::OneMinusDstColor: return 1 - sc(d);
    case BlendFactor::SrcAlpha: return s.a;
    case BlendFactor::OneMinusSrcColor: return 1 - sc(s);
    case BlendFactor::DstAlpha: return d.a;
    case BlendFactor::OneMinusDstAlpha: return 1 - d.a;
    case BlendFactor::SrcAlphaSaturate: return channel == 3 ? 1 : std::min(s.a, 1 - d.a);
    case BlendFactor::OneMinusSrcAlpha: return 1 - s.a;
  }
  return 0;
}
}  // namespace blend_detail

inline void BlendPixel(uint8_t* dst, const Color& s, const Blend& blend) {
  switch (blend.mode) {
    case Blend::Mode::None:
      dst[0] = ToByte(s.r);
      dst[1] = ToByte(s.g);
      dst[2] = ToByte(s.b);
      dst[3] = ToByte(s.a);
      return;
    case Blend::Mode::Alpha: {
      const float a = s.a < 0 ? 0 : (s.a > 1 ? 1 : s.a), ia = (1 - a) * ::engine::raster_detail::kInv255;
      dst[0] = ToByte(s.r * a + dst[0] * ia);
      dst[1] = ToByte(s.g * a + dst[1] * ia);
      dst[2] = ToByte(s.b * a + dst[2] * ia);
      dst[3] = ToByte(a * a + dst[3] * ia);
      return;
    }
    case Blend::Mode::Over: {
      const float sa = s.a < 0 ? 0 : (s.a > 1 ? 1 : s.a);
      const float da = dst[3] * ::engine::raster_detail::kInv255, keep = da * (1 - sa), oa = sa + keep;
      if (oa <= 0) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        return;
      }
      const float k = keep * ::engine::raster_detail::kInv255, inv = 1.0f / oa;
      dst[0] = ToByte((s.r * sa + dst[0] * k) * inv);
      dst[1] = ToByte((s.g * sa + dst[1] * k) * inv);
      dst[2] = ToByte((s.b * sa + dst[2] * k) * inv);
      dst[3] = ToByte(oa);
      return;
    }
    case Blend::Mode::Additive:
      dst[0] = ToByte(s.r + dst[0] * ::engine::raster_detail::kInv255);
      dst[1] = ToByte(s.g + dst[1] * ::engine::raster_detail::kInv255);
      dst[2] = ToByte(s.b + dst[2] * ::engine::raster_detail::kInv255);
      dst[3] = ToByte(s.a + dst[3] * ::engine::raster_detail::kInv255);
      return;
    case Blend::Mode::Factors: {
      const Color d(dst[0] * ::engine::raster_detail::kInv255, dst[1] * ::engine::raster_detail::kInv255, dst[2] * ::engine::raster_detail::kInv255, dst[3] * ::engine::raster_detail::kInv255);
      const float sv[4] = {s.r, s.g, s.b, s.a}, dv[4] = {d.r, d.g, d.b, d.a};
      for (int k = 0; k < 4; ++k)
        dst[k] = ToByte(sv[k] * blend_detail::Factor(blend.src, s, d, k) + dv[k] * blend_detail::Factor(blend.dst, s, d, k));
      return;
    }
  }
}

}  // namespace raster


namespace raster {

namespace blend_detail {
// The common modes as inlined operations, so the per-pixel loop carries no switch or call.
struct OverOp {
  static void Apply(uint8_t* d, const Color& s, const Blend&) {
    const float sa = s.a < 0 ? 0 : (s.a > 1 ? 1 : s.a);
    if (sa <= 0) return;  // a transparent source leaves the pixel as it was
    if (d[3] == 255) {    // over an opaque pixel the result stays opaque
      const float k = (1 - sa) * ::engine::raster_detail::kInv255;
      d[0] = ToByte(s.r * sa + d[0] * k);
      d[1] = ToByte(s.g * sa + d[1] * k);
      d[2] = ToByte(s.b * sa + d[2] * k);
      return;
    }
    if (d[3] == 0) {  // over nothing the source stands as it is
      d[0] = ToByte(s.r);
      d[1] = ToByte(s.g);
      d[2] = ToByte(s.b);
      d[3] = ToByte(sa);
      return;
    }
    const float da = d[3] * ::engine::raster_detail::kInv255, keep = da * (1 - sa), oa = sa + keep;
    const float k = keep * ::engine::raster_detail::kInv255, inv = 1.0f / oa;
    d[0] = ToByte((s.r * sa + d[0] * k) * inv);
    d[1] = ToByte((s.g * sa + d[1] * k) * inv);
    d[2] = ToByte((s.b * sa + d[2] * k) * inv);
    d[3] = ToByte(oa);
  }
};
struct NoneOp {
  static void Apply(uint8_t* d, const Color& s, const Blend&) {
    d[0] = ToByte(s.r);
    d[1] = ToByte(s.g);
    d[2] = ToByte(s.b);
    d[3] = ToByte(s.a);
  }
};
struct AnyOp {
  static void Apply(uint8_t* d, const Color& s, const Blend& b) { BlendPixel(d, s, b); }
};

template <class Op, class Shade>
void Fill(const Surface& s, RasterVertex a, RasterVertex b, RasterVertex c, const Shade& shade, const Blend& blend);
}  // namespace blend_detail

template <class Shade>
void FillTriangle(const Surface& s, RasterVertex a, RasterVertex b, RasterVertex c, const Shade& shade,
                  const Blend& blend) {
  switch (blend.mode) {
    case Blend::Mode::Over: return blend_detail::Fill<blend_detail::OverOp>(s, a, b, c, shade, blend);
    case Blend::Mode::None: return blend_detail::Fill<blend_detail::NoneOp>(s, a, b, c, shade, blend);
    default: return blend_detail::Fill<blend_detail::AnyOp>(s, a, b, c, shade, blend);
  }
}

namespace blend_detail {

// Vertex positions in fixed point, so that the edge tests (and the top-left rule) are exact: a shared
// edge gives both of its triangles the same edge function, with opposite signs.
constexpr int kSubpixelBits = 8;
constexpr int64_t kSubpixels = int64_t(1) << kSubpixelBits;
// Vertices are snapped only within this many pixels of the origin: edge functions of such coordinates
// fit in 64 bits (|difference| < 2^29, products < 2^59). Triangles reaching farther are clipped to it.
constexpr double kGuardBand = double(1 << 20);

struct Snapped {
  int64_t x = 0, y = 0;
  float u = 0, v = 0;
  Color color;
};

// Rounded to the nearest 1/256 pixel, halves up; |v| <= kGuardBand.
inline int64_t Snap(double v) { return int64_t(std::floor(v * double(kSubpixels) + 0.5)); }
inline Snapped SnapVertex(double x, double y, const RasterVertex& a) { return {Snap(x), Snap(y), a.u, a.v, a.color}; }

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The pixels whose centres a triangle of snapped positions covers, by the edge rule above, within the
// box x0 <= x < x1, y0 <= y < y1: `fn(x, y, w0, w1, w2)` for each, with the weights of a, b and c.
template <class Fn>
void ForEachCovered(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy, int bx0, int by0,
                    int bx1, int by1, const Fn& fn) {
  struct P {
    int64_t x, y;
  };
  P a{ax, ay}, b{bx, by}, c{cx, cy};
  int64_t area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area == 0) return;
  const bool swapped = area < 0;
  if (swapped) {
    std::swap(b, c);
    area = -area;
  }
  // Counter-clockwise now (y up): the inside is left of each edge a->b, b->c, c->a.
  auto is_top_left = [](const P& p, const P& q) {
    const int64_t dx = q.x - p.x, dy = q.y - p.y;
    return dy < 0 || (dy == 0 && dx < 0);
  };
  // A centre on an edge that is not top or left is outside: such edges test e - 1 >= 0.
  const int64_t bias0 = is_top_left(b, c) ? 0 : 1, bias1 = is_top_left(c, a) ? 0 : 1, bias2 = is_top_left(a, b) ? 0 : 1;
  // Pixel x is a candidate when its centre x * 256 + 128 lies within the box.
  constexpr int64_t half = kSubpixels / 2;
  const int64_t minx = std::min({a.x, b.x, c.x}), maxx = std::max({a.x, b.x, c.x});
  const int64_t miny = std::min({a.y, b.y, c.y}), maxy = std::max({a.y, b.y, c.y});
  const int64_t x0 = std::max<int64_t>(bx0, FloorDiv(minx - half + kSubpixels - 1, kSubpixels));
  const int64_t x1 = std::min<int64_t>(bx1 - 1, FloorDiv(maxx - half, kSubpixels));
  const int64_t y0 = std::max<int64_t>(by0, FloorDiv(miny - half + kSubpixels - 1, kSubpixels));
  const int64_t y1 = std::min<int64_t>(by1 - 1, FloorDiv(maxy - half, kSubpixels));
  if (x0 > x1 || y0 > y1) return;
  const float inv = 1.0f / float(area);
  // Edge function of p->q at (x, y): (q - p) x (pt - p); its step per pixel in x.
  auto edge = [](const P& p, const P& q, int64_t x, int64_t y) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
  };
  const int64_t dx0 = -(c.y - b.y) * kSubpixels, dx1 = -(a.y - c.y) * kSubpixels, dx2 = -(b.y - a.y) * kSubpixels;
  uint64_t covered = 0;
  for (int64_t y = y0; y <= y1; ++y) {
    const int64_t py = y * kSubpixels + half, px0 = x0 * kSubpixels + half;
    int64_t e0 = edge(b, c, px0, py) - bias0, e1 = edge(c, a, px0, py) - bias1, e2 = edge(a, b, px0, py) - bias2;
    for (int64_t x = x0; x <= x1; ++x, e0 += dx0, e1 += dx1, e2 += dx2) {
      if ((e0 | e1 | e2) < 0) continue;
      ++covered;
      const float w0 = float(e0 + bias0) * inv, w1 = float(e1 + bias1) * inv, w2 = float(e2 + bias2) * inv;
      if (swapped) fn(int(x), int(y), w0, w2, w1);
      else fn(int(x), int(y), w0, w1, w2);
    }
  }
  AddPixelsWritten(covered);
}

template <class Op, class Shade>
void FillSnapped(const Surface& s, Snapped a, Snapped b, Snapped c, const Shade& shade, const Blend& blend) {
  ForEachCovered(a.x, a.y, b.x, b.y, c.x, c.y, 0, 0, s.width, s.height, [&](int x, int y, float w0, float w1, float w2) {
    const float u = a.u * w0 + b.u * w1 + c.u * w2;
    const float v = a.v * w0 + b.v * w1 + c.v * w2;
    Color col(a.color.r * w0 + b.color.r * w1 + c.color.r * w2, a.color.g * w0 + b.color.g * w1 + c.color.g * w2,
              a.color.b * w0 + b.color.b * w1 + c.color.b * w2, a.color.a * w0 + b.color.a * w1 + c.color.a * w2);
    Op::Apply(s.pixels + (size_t(y) * size_t(s.width) + size_t(x)) * 4, shade(u, v, col), blend);
  });
}

// A vertex being clipped: double coordinates, attributes carried along.
struct ClipVertex {
  double x = 0, y = 0;
  float u = 0, v = 0;
  Color color;
};

// Where p->q crosses coordinate `axis` == bound. Worked from the endpoints in a fixed order, so that
// the two triangles of a shared edge cut it at the very same point.
inline ClipVertex Crossing(ClipVertex p, ClipVertex q, int axis, double bound) {
  if (q.x < p.x || (q.x == p.x && q.y < p.y)) std::swap(p, q);
  const double pc = axis == 0 ? p.x : p.y, qc = axis == 0 ? q.x : q.y;
  const double t = (bound - pc) / (qc - pc);
  const float tf = float(t);
  ClipVertex r;
  r.x = axis == 0 ? bound : p.x + (q.x - p.x) * t;
  r.y = axis == 1 ? bound : p.y + (q.y - p.y) * t;
  r.u = p.u + (q.u - p.u) * tf;
  r.v = p.v + (q.v - p.v) * tf;
  r.color = Color(p.color.r + (q.color.r - p.color.r) * tf, p.color.g + (q.color.g - p.color.g) * tf,
                  p.color.b + (q.color.b - p.color.b) * tf, p.color.a + (q.color.a - p.color.a) * tf);
  return r;
}

}  // namespace blend_detail

template <class Op, class Shade>
void blend_detail::Fill(const Surface& s, RasterVertex a, RasterVertex b, RasterVertex c, const Shade& shade,
                        const Blend& blend) {
  if (!s.pixels || s.width <= 0 || s.height <= 0) return;
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
      !std::isfinite(c.x) || !std::isfinite(c.y))
    return;
  constexpr double g = kGuardBand;
  auto within = [](const RasterVertex& p) { return std::fabs(p.x) <= g && std::fabs(p.y) <= g; };
  if (within(a) && within(b) && within(c))
    return FillSnapped<Op>(s, SnapVertex(a.x, a.y, a), SnapVertex(b.x, b.y, b), SnapVertex(c.x, c.y, c), shade, blend);
  // A vertex far out (a huge coordinate): the triangle is cut to the guard band, then drawn as a fan.
  ClipVertex poly[8], next[8];
  int n = 0;
  for (const RasterVertex* p : {&a, &b, &c}) poly[n++] = {double(p->x), double(p->y), p->u, p->v, p->color};
  for (int plane = 0; plane < 4 && n > 0; ++plane) {
    const int axis = plane / 2;
    const double bound = (plane % 2) ? g : -g;
    auto in = [&](const ClipVertex& p) {
      const double coord = axis == 0 ? p.x : p.y;
      return (plane % 2) ? coord <= bound : coord >= bound;
    };
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ClipVertex& p = poly[i];
      const ClipVertex& q = poly[(i + 1) % n];
      if (in(p)) next[m++] = p;
      if (in(p) != in(q)) next[m++] = Crossing(p, q, axis, bound);
    }
    n = m;
    std::copy(next, next + m, poly);
  }
  if (n < 3) return;
  auto snapped = [](const ClipVertex& p) { return Snapped{Snap(p.x), Snap(p.y), p.u, p.v, p.color}; };
  const Snapped first = snapped(poly[0]);
  for (int i = 1; i + 1 < n; ++i) FillSnapped<Op>(s, first, snapped(poly[i]), snapped(poly[i + 1]), shade, blend);
}

}  // namespace raster

template <class Shade>
void DrawMeshTriangles(const DrawInput& in, Placement placement, const Blend& blend, const Shade& shade) {
  if (!in.positions || !in.indices || !in.target.pixels) return;
  const auto& pos = *in.positions;
  const Matrix4x4 mvp = in.projection * in.model;
  const float w = float(in.target.width), h = float(in.target.height);
  auto vertex = [&](int i) {
    RasterVertex r;
    Vector3 p = pos[size_t(i)];
    if (placement == Placement::Unit) {
      Vector3 q = in.model.MultiplyPoint3x4(p);
      r.x = q.x * w;
      r.y = q.y * h;
    } else {
      Vector4 clip = mvp * Vector4(p.x, p.y, p.z, 1.0f);
      float iw = clip.w != 0 ? 1.0f / clip.w : 0.0f;
      r.x = (clip.x * iw * 0.5f + 0.5f) * w;
      r.y = (clip.y * iw * 0.5f + 0.5f) * h;
    }
    if (in.uvs && size_t(i) < in.uvs->size()) {
      r.u = (*in.uvs)[size_t(i)].x;
      r.v = (*in.uvs)[size_t(i)].y;
    }
    if (in.colors && size_t(i) < in.colors->size()) r.color = (*in.colors)[size_t(i)];
    return r;
  };
  const auto& idx = *in.indices;
  const int n = int(pos.size());
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    int i0 = idx[t], i1 = idx[t + 1], i2 = idx[t + 2];
    if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= n || i1 >= n || i2 >= n) continue;
    raster::FillTriangle(in.target, vertex(i0), vertex(i1), vertex(i2), shade, blend);
  }
}

}  // namespace engine
