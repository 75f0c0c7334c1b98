// Template bodies of rasteriser.h (kept out of the manual).
#pragma once

#include <algorithm>
#include <cmath>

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

template <class Op, class Shade>
void blend_detail::Fill(const Surface& s, RasterVertex a, RasterVertex b, RasterVertex c, const Shade& shade,
                        const Blend& blend) {
  if (!s.pixels || s.width <= 0 || s.height <= 0) return;
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (!(std::fabs(area) > 0)) return;  // degenerate or not finite
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  }
  // Counter-clockwise now (y up): the inside is left of each edge a->b, b->c, c->a.
  auto is_top_left = [](const RasterVertex& p, const RasterVertex& q) {
    float dx = q.x - p.x, dy = q.y - p.y;
    return dy < 0 || (dy == 0 && dx < 0);
  };
  const bool tl0 = is_top_left(b, c), tl1 = is_top_left(c, a), tl2 = is_top_left(a, b);
  float minx = std::min({a.x, b.x, c.x}), maxx = std::max({a.x, b.x, c.x});
  float miny = std::min({a.y, b.y, c.y}), maxy = std::max({a.y, b.y, c.y});
  if (!std::isfinite(minx) || !std::isfinite(maxx) || !std::isfinite(miny) || !std::isfinite(maxy)) return;
  int x0 = int(std::max(0.0f, std::floor(minx - 0.5f)));
  int x1 = int(std::min(float(s.width - 1), std::ceil(maxx - 0.5f)));
  int y0 = int(std::max(0.0f, std::floor(miny - 0.5f)));
  int y1 = int(std::min(float(s.height - 1), std::ceil(maxy - 0.5f)));
  if (x0 > x1 || y0 > y1) return;
  const float inv = 1.0f / area;
  // Edge function of p->q at (x, y): (q - p) x (pt - p); steps per pixel in x and y.
  auto edge = [](const RasterVertex& p, const RasterVertex& q, float x, float y) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
  };
  const float dx0 = -(c.y - b.y), dx1 = -(a.y - c.y), dx2 = -(b.y - a.y);
  for (int y = y0; y <= y1; ++y) {
    const float py = float(y) + 0.5f, px0 = float(x0) + 0.5f;
    float e0 = edge(b, c, px0, py), e1 = edge(c, a, px0, py), e2 = edge(a, b, px0, py);
    uint8_t* row = s.pixels + (size_t(y) * size_t(s.width)) * 4;
    for (int x = x0; x <= x1; ++x, e0 += dx0, e1 += dx1, e2 += dx2) {
      if (e0 < 0 || e1 < 0 || e2 < 0) continue;
      if ((e0 == 0 && !tl0) || (e1 == 0 && !tl1) || (e2 == 0 && !tl2)) continue;
      const float w0 = e0 * inv, w1 = e1 * inv, w2 = e2 * inv;
      const float u = a.u * w0 + b.u * w1 + c.u * w2;
      const float v = a.v * w0 + b.v * w1 + c.v * w2;
      Color col(a.color.r * w0 + b.color.r * w1 + c.color.r * w2, a.color.g * w0 + b.color.g * w1 + c.color.g * w2,
                a.color.b * w0 + b.color.b * w1 + c.color.b * w2, a.color.a * w0 + b.color.a * w1 + c.color.a * w2);
      Op::Apply(row + size_t(x) * 4, shade(u, v, col), blend);
    }
  }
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
