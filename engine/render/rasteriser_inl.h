// Template bodies of rasteriser.h (kept out of the manual).
#pragma once

#include <algorithm>
#include <cmath>

namespace engine {
namespace raster {

template <class Shade>
void FillTriangle(const Surface& s, RasterVertex a, RasterVertex b, RasterVertex c, const Shade& shade,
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
      BlendPixel(row + size_t(x) * 4, shade(u, v, col), blend);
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
