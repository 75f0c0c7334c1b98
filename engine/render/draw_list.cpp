/*
 * Turns what a camera sees into a sorted list of draw items and paints such a list into an RGBA
 * byte buffer on the CPU. Record walks the renderers, drops what lies outside the view and stores
 * plain meshes compactly apart from the other items; Finish merges the two lists in recording
 * order and sorts them. DrawItems then resolves geometry, material and texture per item, and
 * either hands the item to a shader behaviour or clips, projects and fills its triangles here.
 * Record must run before Finish, and the depth buffer carries over between DrawItems calls of one
 * size. Other code joins in through hooks shared by the whole process.
 */
#include "engine/render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <typeinfo>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/rasteriser.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {

// Filled by the DrawList setters. An empty function means nothing is hooked in, and the callers
// test for that before calling.
struct Hooks {
  DrawList::CameraHook camera;
  DrawList::ScreenHook screen;
  std::function<void()> prepare;
};
// A function-local static is built on first use, so a hook may be set from another file's static
// initialiser.
Hooks& TheHooks() {
  static Hooks h;
  return h;
}

// Queue 2500 itself still counts as opaque. The limit decides sort direction, depth writes and
// default blending, so the places that compare with it must agree.
constexpr int kLastOpaqueQueue = 2500;

// The material of a slot as drawn: frozen, with the renderer's property blocks over it.
std::shared_ptr<const Material> DrawnMaterial(const Renderer& r, const std::shared_ptr<Material>& m, int slot) {
  if (!m || m->IsDestroyed()) return nullptr;
  const bool block = r.HasPropertyBlock(), slot_block = r.HasPropertyBlock(slot);
  if (!block && !slot_block) return m->frozen();
  // The blocks are applied to a private copy, so other renderers sharing the material keep their
  // own look.
  auto copy = std::make_shared<Material>(*m);
  MaterialPropertyBlock b;
  if (block) {
    r.GetPropertyBlock(b);
    b.ApplyTo(*copy);
  }
  // Applied after the renderer-wide block, so the slot's own values have the last word.
  if (slot_block) {
    r.GetPropertyBlock(b, slot);
    b.ApplyTo(*copy);
  }
  return copy;
}

// A strip of `width` along points, turned to face the camera at `eye`.
std::shared_ptr<DrawGeometry> Strip(const std::vector<Vector3>& points, const Vector3& eye, float w0, float w1,
                                    const Color& c0, const Color& c1) {
  auto g = std::make_shared<DrawGeometry>();
  const size_t n = points.size();
  // One point has no direction to widen across. The empty geometry may still be recorded;
  // DrawItems skips it for its empty index list.
  if (n < 2) return g;
  for (size_t i = 0; i < n; ++i) {
    const float t = float(i) / float(n - 1);
    // Inner points take the direction from their previous to their next neighbour, which smooths
    // the joint; the two ends use their single segment. With three points, the middle one uses
    // points[2] - points[0].
    const Vector3 along = points[std::min(i + 1, n - 1)] - points[i > 0 ? i - 1 : 0];
    Vector3 side = Vector3::Cross(along, eye - points[i]);
    const float len = side.magnitude();
    // The length is 0 when neighbours coincide or the strip points straight at the eye. Both edge
    // vertices then fall on the point itself, with no division by zero.
    side = len > 0 ? side / len : Vector3::zero;
    const float half = (w0 + (w1 - w0) * t) * 0.5f;
    g->positions.push_back(points[i] - side * half);
    g->positions.push_back(points[i] + side * half);
    g->uvs.emplace_back(t, 0.0f);
    g->uvs.emplace_back(t, 1.0f);
    const Color c = Color::Lerp(c0, c1, t);
    g->colors.push_back(c);
    g->colors.push_back(c);
    if (i + 1 < n) {
      // Point i owns vertices 2i and 2i + 1, so the quad from point 1 to point 2 is made of
      // triangles 2, 3, 4 and 4, 3, 5.
      const int k = int(i) * 2;
      g->indices.insert(g->indices.end(), {k, k + 1, k + 2, k + 2, k + 1, k + 3});
    }
  }
  return g;
}

// The six clip planes of a view over world points (x, y, z, 1), in InView's order (x > -w, x < w, y...,
// z...), with the sums of the absolute coefficients of the two rows each is made of (what rounding in
// either test scales with). Laid out plane by plane in lanes of eight (the last two always pass), so that
// a box meets all of them in a few vector steps.
struct ClipPlanes {
  static constexpr int kLanes = 8;
  alignas(32) float n[4][kLanes], g[4][kLanes], an[3][kLanes];
  bool usable = true;  // no coefficient so large that the sums below could overflow (nor one not finite)
  explicit ClipPlanes(const Matrix4x4& vp) {
    const float r[4][4] = {{vp.m00, vp.m01, vp.m02, vp.m03},
                           {vp.m10, vp.m11, vp.m12, vp.m13},
                           {vp.m20, vp.m21, vp.m22, vp.m23},
                           {vp.m30, vp.m31, vp.m32, vp.m33}};
    // Lanes go in pairs, one per axis, with the sign telling the two sides apart: lane 3 has i = 1
    // and sign -1, giving w - y. Lanes 6 and 7 become the constant 1 with no tolerance, which
    // passes as inside.
    for (int k = 0; k < kLanes; ++k) {
      const int i = k / 2;
      const float sign = k % 2 ? -1.0f : 1.0f;
      for (int j = 0; j < 4; ++j) {
        n[j][k] = k < 6 ? r[3][j] + sign * r[i][j] : (j == 3 ? 1.0f : 0.0f);
        g[j][k] = k < 6 ? std::fabs(r[3][j]) + std::fabs(r[i][j]) : 0.0f;
        if (j < 3) an[j][k] = std::fabs(n[j][k]);
        // Written as "less than" so that a NaN coefficient also makes the planes unusable.
        usable = usable && g[j][k] < 1e15f;
      }
    }
  }
};

// InView(vp * model, box) where the answer is plain, from the box's world box against the planes: 1
// when it lies inside every plane, 0 when outside one, each by a margin far above what rounding in
// either test could move; -1 when it is too close to tell (or the numbers are too large), for InView.
int QuickInView(const ClipPlanes& p, const Matrix4x4& m, const Bounds& box) {
  // The centre and extents arithmetic below holds only for an affine matrix, whose last row is 0,
  // 0, 0, 1.
  if (!p.usable || m.m30 != 0 || m.m31 != 0 || m.m32 != 0 || m.m33 != 1) return -1;
  constexpr float kMargin = 1e-3f;
  const float rows[3][4] = {{m.m00, m.m01, m.m02, m.m03}, {m.m10, m.m11, m.m12, m.m13}, {m.m20, m.m21, m.m22, m.m23}};
  const float c[3] = {box.center.x, box.center.y, box.center.z};
  // A negative extent spans the same corners as a positive one, and InView treats both alike, so
  // the sign is dropped.
  const float e[3] = {std::fabs(box.extents.x), std::fabs(box.extents.y), std::fabs(box.extents.z)};
  float wc[3], h[3], a[3];  // world centre, world half-extents, magnitudes
  for (int r = 0; r < 3; ++r) {
    const float* M = rows[r];
    wc[r] = M[0] * c[0] + M[1] * c[1] + M[2] * c[2] + M[3];
    // Absolute coefficients give the half-size of the axis-aligned box around the turned one.
    // Extents (1, 1, 0) turned 45 degrees about z give 0.707 + 0.707 = 1.414 along x.
    h[r] = std::fabs(M[0]) * e[0] + std::fabs(M[1]) * e[1] + std::fabs(M[2]) * e[2];
    // Bounds the size of the terms added up for the centre and extents, even where they cancel,
    // because rounding error grows with the terms and not with their sum.
    a[r] = std::fabs(M[0]) * (std::fabs(c[0]) + e[0]) + std::fabs(M[1]) * (std::fabs(c[1]) + e[1]) +
           std::fabs(M[2]) * (std::fabs(c[2]) + e[2]) + std::fabs(M[3]);
  }
  // Below this (and the planes' bound) every sum below stays finite.
  if (!(a[0] + a[1] + a[2] < 1e15f)) return -1;
  int outside = 0, inside = 0;
  for (int k = 0; k < ClipPlanes::kLanes; ++k) {
    // f is the plane's value at the box centre and s the most it can change within the box, so
    // values run from f - s to f + s. With f = -3, s = 1 and a tiny tol, the highest is -2:
    // outside. With f = 0.5 and s = 1 the box straddles the plane, and neither test holds.
    const float f = p.n[0][k] * wc[0] + p.n[1][k] * wc[1] + p.n[2][k] * wc[2] + p.n[3][k];
    const float s = p.an[0][k] * h[0] + p.an[1][k] * h[1] + p.an[2][k] * h[2];
    const float tol = kMargin * (p.g[0][k] * a[0] + p.g[1][k] * a[1] + p.g[2][k] * a[2] + p.g[3][k]);
    outside |= f + s < -tol;
    inside += f - s > tol;
  }
  // One plane with the whole box behind it is enough to reject. The world box encloses the real
  // one, so the answer holds for that too.
  if (outside) return 0;
  return inside == ClipPlanes::kLanes ? 1 : -1;
}

// --- rasterising ---

struct ClipVertex {
  // Positions are in clip space, before the division by w, and in double so that cuts lose little
  // precision. Attributes stay in float.
  double x, y, z, w;
  float u, v;
  Color c;
};

// Works before the division by w, where position, uv and colour all vary linearly along an edge,
// so one t serves them all.
ClipVertex Lerp(const ClipVertex& p, const ClipVertex& q, double t) {
  const float tf = float(t);
  return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t, p.w + (q.w - p.w) * t,
          p.u + (q.u - p.u) * tf, p.v + (q.v - p.v) * tf,
          Color(p.c.r + (q.c.r - p.c.r) * tf, p.c.g + (q.c.g - p.c.g) * tf, p.c.b + (q.c.b - p.c.b) * tf,
                p.c.a + (q.c.a - p.c.a) * tf)};
}

// Signed distance to clip plane `k`: near, far, then the sides at twice the view.
double PlaneDistance(const ClipVertex& p, int k) {
  switch (k) {
    case 0: return p.z + p.w;
    case 1: return p.w - p.z;
    // With w = 1 and x = -1.5 the distance is 0.5, so a vertex a little outside the view is not
    // cut. The painted box trims the excess pixels, and fewer triangles need splitting.
    case 2: return 2 * p.w + p.x;
    case 3: return 2 * p.w - p.x;
    case 4: return 2 * p.w + p.y;
    default: return 2 * p.w - p.y;
  }
}

// Compares position alone, so two triangles that share an edge but differ in uv or colour there
// still agree on its direction.
bool Before(const ClipVertex& a, const ClipVertex& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  if (a.z != b.z) return a.z < b.z;
  return a.w < b.w;
}

// The polygon left of a triangle inside every plane (first_plane..5); n its vertex count.
int ClipTriangle(const ClipVertex in[3], int first_plane, ClipVertex out[12]) {
  ClipVertex buf[12];
  int n = 3;
  std::copy(in, in + 3, out);
  for (int k = first_plane; k < 6 && n > 0; ++k) {
    bool any_out = false;
    for (int i = 0; i < n; ++i) any_out |= PlaneDistance(out[i], k) < 0;
    // A triangle wholly inside this plane passes through untouched. One wholly outside comes out
    // with n = 0, which ends the loop.
    if (!any_out) continue;
    int m = 0;
    // One step can add two vertices, a kept one and a cut, so stopping at 11 keeps the writes
    // within the 12 slots.
    for (int i = 0; i < n && m < 11; ++i) {
      const ClipVertex& p = out[i];
      const ClipVertex& q = out[(i + 1) % n];
      const double dp = PlaneDistance(p, k), dq = PlaneDistance(q, k);
      if (dp >= 0) buf[m++] = p;
      // The endpoints lie on different sides, so da - db below cannot be 0.
      if ((dp >= 0) != (dq >= 0)) {
        // Cut from the endpoints in a fixed order: an edge two triangles share is cut at one point.
        const bool flip = Before(q, p);
        const ClipVertex& a = flip ? q : p;
        const ClipVertex& b = flip ? p : q;
        // The distances are swapped along with the endpoints. With da = 3 and db = -1 the cut lies
        // at 3 / (3 + 1) = 0.75 of the way from a to b.
        const double da = flip ? dq : dp, db = flip ? dp : dq;
        buf[m++] = Lerp(a, b, da / (da - db));
      }
    }
    n = m;
    std::copy(buf, buf + m, out);
  }
  return n;
}

// Values divided by w vary linearly across the screen, so the filler can weigh them and then
// divide by the weighted q. Halfway between w = 1, u = 0 and w = 3, u = 1, q is 0.667 and uq
// 0.167, giving u = 0.25 and not 0.5.
struct Projected {
  int64_t x, y;
  float z, q;  // depth in -1..1, 1 / w
  float uq, vq;
  Color cq;  // attributes over w
};

// How one item is painted, worked out once in DrawItems and shared by its triangles. The defaults
// give plain white.
struct Unlit {
  Sampler tex;
  bool textured = false;
  Vector2 scale{1, 1}, offset;
  Color tint{1, 1, 1, 1};
  Blend blend;
  bool test = true, write = true;
};

// The painted box is clamped to the target by DrawItems, which keeps the pixel and depth indices
// in range. The depth pointer may be null: then nothing is tested or stored.
struct Target {
  uint8_t* pixels;
  int width, height;
  int x0, y0, x1, y1;  // the painted box
  DepthBuffer* depth;
};

void FillProjected(const Target& t, const Projected& a, const Projected& b, const Projected& c, const Unlit& look) {
  // An overlay neither tests nor writes, so it leaves the depth buffer alone even when one is
  // given.
  float* depth = t.depth && (look.test || look.write) ? t.depth->depth.data() : nullptr;
  const size_t w = size_t(t.width);
  raster::blend_detail::ForEachCovered(
      a.x, a.y, b.x, b.y, c.x, c.y, t.x0, t.y0, t.x1, t.y1, [&](int x, int y, float w0, float w1, float w2) {
        const size_t i = size_t(y) * w + size_t(x);
        const float z = a.z * w0 + b.z * w1 + c.z * w2;
        if (depth) {
          // Strictly nearer wins, so at equal depth the first drawn stays. The buffer starts at
          // infinity, which lets the first finite depth through.
          if (look.test && !(z < depth[i])) return;
          // Depth is stored before the colour is known, so even a pixel that blends to nothing
          // hides what is behind it when writing is on.
          if (look.write) depth[i] = z;
        }
        const float q = a.q * w0 + b.q * w1 + c.q * w2;
        const float iq = q != 0 ? 1.0f / q : 0.0f;
        Color col((a.cq.r * w0 + b.cq.r * w1 + c.cq.r * w2) * iq, (a.cq.g * w0 + b.cq.g * w1 + c.cq.g * w2) * iq,
                  (a.cq.b * w0 + b.cq.b * w1 + c.cq.b * w2) * iq, (a.cq.a * w0 + b.cq.a * w1 + c.cq.a * w2) * iq);
        // Vertex colour, tint and texture sample are multiplied together, so white in any of them
        // leaves the others unchanged.
        col = Color(col.r * look.tint.r, col.g * look.tint.g, col.b * look.tint.b, col.a * look.tint.a);
        if (look.textured) {
          const float u = (a.uq * w0 + b.uq * w1 + c.uq * w2) * iq, v = (a.vq * w0 + b.vq * w1 + c.vq * w2) * iq;
          const Color s = look.tex.Sample(u * look.scale.x + look.offset.x, v * look.scale.y + look.offset.y);
          col = Color(col.r * s.r, col.g * s.g, col.b * s.b, col.a * s.a);
        }
        uint8_t* p = t.pixels + i * 4;
        if (look.blend.mode == Blend::Mode::None) raster::blend_detail::NoneOp::Apply(p, col, look.blend);
        else raster::BlendPixel(p, col, look.blend);
      });
}

// Each triangle goes through clip_vertex, ClipTriangle and project, and the polygon that is left
// is filled as a fan.
void DrawUnlitTriangles(const Target& t, const DrawView& view, const Matrix4x4& mvp, const std::vector<Vector3>& pos,
                        const std::vector<Vector2>& uvs, const std::vector<Color>& colors, const std::vector<int>& idx,
                        const Unlit& look, bool overlay) {
  const int n = int(pos.size());
  const double rx = view.pixelRect.x, ry = view.pixelRect.y, rw = view.pixelRect.width, rh = view.pixelRect.height;
  auto clip_vertex = [&](int i) {
    const Vector3& p = pos[size_t(i)];
    const Vector4 c = mvp * Vector4(p.x, p.y, p.z, 1.0f);
    ClipVertex v{c.x, c.y, c.z, c.w, 0, 0, Color(1, 1, 1, 1)};
    // Arrays shorter than the positions are allowed: the vertex keeps uv (0, 0) here and white
    // below.
    if (size_t(i) < uvs.size()) {
      v.u = uvs[size_t(i)].x;
      v.v = uvs[size_t(i)].y;
    }
    if (size_t(i) < colors.size()) v.c = colors[size_t(i)];
    return v;
  };
  auto project = [&](const ClipVertex& v, Projected* out) {
    // Clipping can still leave a vertex with w at 0, which has no place on the screen. The negated
    // test catches NaN too.
    if (!(v.w > 0) || !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    const double iw = 1.0 / v.w;
    // Maps -1..1 onto the pixel rect. For a rect starting at 0 and 1920 wide, x / w = 0.5 gives
    // (0.25 + 0.5) * 1920 = 1440.
    const double sx = rx + (v.x * iw * 0.5 + 0.5) * rw, sy = ry + (v.y * iw * 0.5 + 0.5) * rh;
    constexpr double g = raster::blend_detail::kGuardBand;
    // A vertex beyond the guard band fails the projection, and the caller then drops the whole
    // triangle, not just this corner.
    if (std::fabs(sx) > g || std::fabs(sy) > g) return false;
    const float q = float(iw);
    *out = {raster::blend_detail::Snap(sx), raster::blend_detail::Snap(sy), float(v.z * iw), q, v.u * q, v.v * q,
            Color(v.c.r * q, v.c.g * q, v.c.b * q, v.c.a * q)};
    return true;
  };
  // Leftover indices that make no full triangle are ignored: seven indices draw two triangles.
  for (size_t k = 0; k + 2 < idx.size(); k += 3) {
    const int i0 = idx[k], i1 = idx[k + 1], i2 = idx[k + 2];
    // A bad index costs its own triangle only; the rest of the list is still drawn.
    if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= n || i1 >= n || i2 >= n) continue;
    const ClipVertex tri[3] = {clip_vertex(i0), clip_vertex(i1), clip_vertex(i2)};
    ClipVertex poly[12];
    // Overlays keep every depth: only the sides bound them.
    const int m = ClipTriangle(tri, overlay ? 2 : 0, poly);
    if (m < 3) continue;
    Projected pr[12];
    bool ok = true;
    for (int j = 0; j < m && ok; ++j) ok = project(poly[j], &pr[j]);
    if (!ok) continue;
    // Clipping a triangle by planes leaves a convex polygon, so a fan from vertex 0 covers it:
    // five vertices make three triangles.
    for (int j = 1; j + 1 < m; ++j) FillProjected(t, pr[0], pr[j], pr[j + 1], look);
  }
}

// Blends each vertex between its bones' matrices by weight. The results are still in the
// renderer's local space, as Record built the matrices that way, so item.model applies afterwards
// as for any mesh.
std::vector<Vector3> Skinned(const DrawItem& item, const Mesh::DrawData& d) {
  std::vector<Vector3> out(d.vertices.size());
  for (size_t v = 0; v < d.vertices.size(); ++v) {
    Vector3 p = Vector3::zero;
    float total = 0;
    if (v < d.weights.size()) {
      const BoneWeight& w = d.weights[v];
      const int idx[4] = {w.boneIndex0, w.boneIndex1, w.boneIndex2, w.boneIndex3};
      const float wt[4] = {w.weight0, w.weight1, w.weight2, w.weight3};
      for (int k = 0; k < 4; ++k) {
        // Unusable bones are left out of both the sum and the total.
        if (wt[k] == 0 || idx[k] < 0 || size_t(idx[k]) >= item.skin.size() || !item.skinned[size_t(idx[k])]) continue;
        p += item.skin[size_t(idx[k])].MultiplyPoint3x4(d.vertices[v]) * wt[k];
        total += wt[k];
      }
    }
    // Dividing by the weight actually used keeps the vertex from sliding towards the origin. If
    // weights 0.6 and 0.3 count and a 0.1 bone is unset, the sum is divided by 0.9. With no usable
    // weight the vertex stays unskinned.
    out[v] = total > 0 ? p / total : d.vertices[v];
  }
  return out;
}

}  // namespace

// Also serves as the clear: the depths go back to infinity even when the size is unchanged. A
// negative size gives an empty buffer.
void DepthBuffer::Fit(int w, int h) {
  width = w;
  height = h;
  depth.assign(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), std::numeric_limits<float>::infinity());
}

// Setting a hook replaces the one before it, and an empty function switches it off.
void DrawList::SetCameraHook(CameraHook hook) { TheHooks().camera = std::move(hook); }
void DrawList::SetScreenHook(ScreenHook hook) { TheHooks().screen = std::move(hook); }
void DrawList::SetPrepareHook(std::function<void()> hook) { TheHooks().prepare = std::move(hook); }
void DrawList::Prepare() {
  if (TheHooks().prepare) TheHooks().prepare();
}

// Rejects a box only when its eight corners all lie outside the same plane. A box near a corner of
// the view can therefore pass without being visible, but a visible one is not lost. Comparing with
// w avoids the division, which would go wrong behind the camera.
bool DrawList::InView(const Matrix4x4& vp, const Bounds& b) {
  int outside[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the signs: i = 5 is +x, -y, +z.
    const Vector3 p(b.center.x + ((i & 1) ? b.extents.x : -b.extents.x), b.center.y + ((i & 2) ? b.extents.y : -b.extents.y),
                    b.center.z + ((i & 4) ? b.extents.z : -b.extents.z));
    const Vector4 c = vp * Vector4(p.x, p.y, p.z, 1.0f);
    outside[0] += c.x < -c.w;
    outside[1] += c.x > c.w;
    outside[2] += c.y < -c.w;
    outside[3] += c.y > c.w;
    outside[4] += c.z < -c.w;
    outside[5] += c.z > c.w;
  }
  for (int k : outside)
    if (k == 8) return false;
  return true;
}

std::vector<DrawItem> DrawList::Collect(const Camera& camera, const DrawView& view) {
  DrawRecording recording;
  Record(camera, view, recording);
  // Finish returns a reference to the recording's own list, so the move takes its contents instead
  // of copying them.
  return std::move(recording.Finish());
}

// Clearing the vectors keeps their storage, so a recording used again each frame need not allocate
// anew.
void DrawRecording::Clear() {
  items_.clear();
  plain_.clear();
  sorted_.clear();
  opaque_ = 0;
  finished_ = false;
}

std::vector<DrawItem>& DrawRecording::Finish() {
  // The first call moves the recorded items away, so later calls must hand back the sorted list as
  // it is.
  if (finished_) return sorted_;
  finished_ = true;
  sorted_.clear();
  sorted_.reserve(size());
  // Numbered in the order of recording, as the items were met.
  uint64_t order = 0;
  size_t k = 0;
  for (Plain& p : plain_) {
    // p.before is the number of full items recorded ahead of this plain one. For full item A,
    // plain P, full item B, P has before = 1, and the order comes out as A 0, P 1, B 2.
    for (; k < p.before; ++k) {
      items_[k].order = order++;
      sorted_.push_back(std::move(items_[k]));
    }
    DrawItem& item = sorted_.emplace_back();
    item.mesh = std::move(p.mesh);
    item.material = std::move(p.material);
    item.model = p.model;
    item.depth = p.depth;
    item.submesh = p.submesh;
    item.queue = p.queue;
    item.sortingLayer = p.sortingLayer;
    item.sortingOrder = p.sortingOrder;
    item.order = order++;
  }
  // Full items recorded after the last plain one.
  for (; k < items_.size(); ++k) {
    items_[k].order = order++;
    sorted_.push_back(std::move(items_[k]));
  }
  DrawList::Sort(sorted_);
  return sorted_;
}

// Refills the recording for one camera: each live renderer is tested by layer and by view, then
// stored as one item per usable material slot. Whatever the recording held before is dropped.
void DrawList::Record(const Camera& camera, const DrawView& view, DrawRecording& out) {
  out.Clear();
  std::vector<DrawItem>& items = out.items_;
  const Matrix4x4 vp = view.projection * view.view;
  const ClipPlanes planes(vp);
  const int mask = camera.cullingMask();
  const Vector3 eye = camera.transform() ? camera.transform()->position() : Vector3::zero;
  // The view's right and up axes in the world: the first two rows of the view matrix.
  const Vector3 right(view.view.m00, view.view.m01, view.view.m02), up(view.view.m10, view.view.m11, view.view.m12);
  // Held apart from the live list: a renderer's own geometry may come from code that adds or removes some.
  std::vector<Renderer*>& renderers = out.renderers_;
  Renderer::AllRenderers(renderers);
  // Called once for each item recorded. As queue is the first sort key, the first opaque_ entries
  // of the finished list are exactly the opaque ones.
  auto counted = [&out](int queue) { out.opaque_ += queue <= kLastOpaqueQueue ? 1 : 0; };
  for (Renderer* r : renderers) {
    if (!r->enabled() || r->IsDestroyed() || !r->gameObject() || !r->gameObject()->activeInHierarchy()) continue;
    // A layer is one bit of the mask, so layer 5 needs bit 32. The & 31 keeps the shift within the
    // width of an int.
    if ((mask & (1 << (r->gameObject()->layer() & 31))) == 0) continue;
    const auto& mats = r->sharedMaterials();
    if (mats.empty()) continue;
    std::shared_ptr<DrawGeometry> own = r->DrawnGeometry(eye, right, up);
    if (!own && r->drawnAs() == Renderer::DrawnAs::Mesh) {
      // A plain mesh: its own box through its matrix (no world box built on the way), recorded compactly.
      // The commonest renderer lends its handle (no count taken).
      std::shared_ptr<Mesh> held;
      const Mesh* mesh;
      // The exact type is asked for, so a class derived from MeshRenderer goes through drawnMesh()
      // instead; held then keeps that mesh alive while it is read.
      if (typeid(*r) == typeid(MeshRenderer)) {
        mesh = static_cast<const MeshRenderer*>(r)->drawnMeshRef().get();
      } else {
        held = r->drawnMesh();
        mesh = held.get();
      }
      if (!mesh || mesh->IsDestroyed()) continue;
      const Matrix4x4 model = r->transform()->localToWorldMatrix();
      const int quick = QuickInView(planes, model, mesh->bounds());
      // The exact test with its eight corners runs only when the quick one cannot tell.
      if (quick == 0 || (quick < 0 && !InView(vp * model, mesh->bounds()))) continue;
      // The camera looks along its negative z axis, so the sign is turned: a centre at view z = -7
      // has depth 7.
      const float depth = -view.view.MultiplyPoint3x4(model.MultiplyPoint3x4(mesh->bounds().center)).z;
      std::shared_ptr<const Mesh::DrawData> data = mesh->drawData();
      // Read ahead of the loop because the last slot moves data away.
      const int submeshes = int(data->submeshes.size());
      for (size_t slot = 0; slot < mats.size(); ++slot) {
        std::shared_ptr<const Material> material = DrawnMaterial(*r, mats[slot], int(slot));
        if (!material) continue;
        // Read here because the material is moved into the record next, while the count after it
        // still needs the queue.
        const int queue = material->renderQueue();
        // Slots past the sub-meshes draw the last one again.
        out.plain_.push_back({slot + 1 < mats.size() ? data : std::move(data), std::move(material), model, depth,
                              std::min(int(slot), submeshes - 1), queue, r->sortingLayerID(), r->sortingOrder(),
                              items.size()});
        counted(queue);
      }
      continue;
    }
    DrawItem base;
    // Own geometry may lie anywhere (particles leave their object's box): the rasteriser clips it.
    const Bounds b = r->bounds();
    if (!own && !InView(vp, b)) continue;
    base.depth = -view.view.MultiplyPoint3x4(b.center).z;
    base.sortingLayer = r->sortingLayerID();
    base.sortingOrder = r->sortingOrder();
    if (own) {
      // Nothing was generated this frame, for example, so no item is worth sorting.
      if (own->indices.empty()) continue;
      base.geometry = std::move(own);
    } else if (r->drawnAs() == Renderer::DrawnAs::Line) {
      auto* line = static_cast<LineRenderer*>(r);
      std::vector<Vector3> pts = line->positions();
      // Strip compares the points with the eye, which is in world space, so local points are
      // converted first.
      if (!line->useWorldSpace() && line->transform())
        for (Vector3& p : pts) p = line->transform()->localToWorldMatrix().MultiplyPoint3x4(p);
      // Repeating the first point closes the ring. With two points it would only run back over the
      // same segment.
      if (line->loop() && pts.size() > 2) pts.push_back(pts.front());
      const float m = line->widthMultiplier();
      base.geometry = Strip(pts, eye, line->startWidth() * m, line->endWidth() * m, line->startColor(), line->endColor());
    } else if (r->drawnAs() == Renderer::DrawnAs::Trail) {
      auto* trail = static_cast<TrailRenderer*>(r);
      std::vector<Vector3> pts;
      for (int i = 0; i < trail->positionCount(); ++i) pts.push_back(trail->GetPosition(i));
      const float m = trail->widthMultiplier();
      base.geometry = Strip(pts, eye, trail->startWidth() * m, trail->endWidth() * m, trail->startColor(), trail->endColor());
    } else {
      std::shared_ptr<Mesh> mesh = r->drawnMesh();
      if (!mesh || mesh->IsDestroyed()) continue;
      base.mesh = mesh->drawData();
      base.model = r->transform()->localToWorldMatrix();
      // A skinned renderer whose mesh has no weights is drawn as a rigid mesh.
      if (r->drawnAs() == Renderer::DrawnAs::Skinned && !base.mesh->weights.empty()) {
        auto* skin = static_cast<SkinnedMeshRenderer*>(r);
        const auto& bones = skin->bones();
        base.skin.assign(bones.size(), Matrix4x4::identity);
        base.skinned.assign(bones.size(), false);
        const Matrix4x4 to_local = skin->transform()->worldToLocalMatrix();
        for (size_t i = 0; i < bones.size(); ++i) {
          Transform* bone = bones[i].Get();
          // The entry stays marked as not skinned, and Skinned then ignores the weights that refer
          // to it.
          if (!bone || i >= base.mesh->bindposes.size()) continue;
          // Read from right to left: bind pose into the bone's space, the bone into the world,
          // then back into the renderer's local space. The last step cancels item.model, which is
          // applied again when drawing.
          base.skin[i] = to_local * bone->localToWorldMatrix() * base.mesh->bindposes[i];
          base.skinned[i] = true;
        }
      }
    }
    // Both values are taken before the loop, since the last slot moves base away.
    const bool has_mesh = base.mesh != nullptr;
    const int submeshes = has_mesh ? int(base.mesh->submeshes.size()) : 1;
    for (size_t slot = 0; slot < mats.size(); ++slot) {
      DrawItem item = slot + 1 < mats.size() ? base : std::move(base);
      item.material = DrawnMaterial(*r, mats[slot], int(slot));
      // An empty or destroyed material skips its slot, and the other slots still draw.
      if (!item.material) continue;
      // Slots past the sub-meshes draw the last one again.
      item.submesh = has_mesh ? std::min(int(slot), submeshes - 1) : -1;
      item.queue = item.material->renderQueue();
      counted(item.queue);
      items.push_back(std::move(item));
    }
  }
  if (TheHooks().camera) {
    // Marks where the hook's items begin, so that the renderers' items are not counted twice. The
    // hook must therefore only append. Its items also get later order numbers and come after the
    // renderers' on a full tie.
    const size_t from = items.size();
    TheHooks().camera(camera, view, items);
    for (size_t i = from; i < items.size(); ++i) counted(items[i].queue);
  }
}

// Appends one item per usable material slot, for callers that place a mesh themselves. It makes no
// test of layer, view or enabled state.
void DrawList::MeshRendererItems(const Renderer& r, const DrawItem& base, std::vector<DrawItem>& out) {
  const std::shared_ptr<Mesh> mesh = r.drawnMesh();
  const auto& mats = r.sharedMaterials();
  if (!mesh || mesh->IsDestroyed() || mats.empty() || !r.transform()) return;
  std::shared_ptr<const Mesh::DrawData> data = mesh->drawData();
  const int submeshes = int(data->submeshes.size());
  for (size_t slot = 0; slot < mats.size(); ++slot) {
    std::shared_ptr<const Material> material = DrawnMaterial(r, mats[slot], int(slot));
    if (!material) continue;
    // The queue, depth and sorting fields stay those of base; the material's own render queue is
    // not consulted.
    DrawItem item = base;
    item.mesh = data;
    item.model = r.transform()->localToWorldMatrix();
    item.submesh = std::min(int(slot), submeshes - 1);
    item.material = std::move(material);
    out.push_back(std::move(item));
  }
}

// Screen items keep the order in which the hook gave them; they are numbered but not sorted.
std::vector<DrawItem> DrawList::CollectScreen() {
  std::vector<DrawItem> items;
  if (TheHooks().screen) TheHooks().screen(items);
  for (size_t i = 0; i < items.size(); ++i) items[i].order = i;
  return items;
}

void DrawList::Sort(std::vector<DrawItem>& items) {
  // Sorted by index, then moved once each: items are large.
  std::vector<uint32_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  std::stable_sort(order.begin(), order.end(), [&items](uint32_t ia, uint32_t ib) {
    const DrawItem& a = items[ia];
    const DrawItem& b = items[ib];
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer < b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    // Opaque items go near to far, so the depth test can reject hidden pixels early. Transparent
    // ones go far to near, so each blends over what is behind it. Depths 5 and 9 draw as 5, 9 in
    // queue 2000 but as 9, 5 in queue 3000.
    if (a.depth != b.depth) return a.queue <= kLastOpaqueQueue ? a.depth < b.depth : a.depth > b.depth;
    return a.order < b.order;
  });
  std::vector<DrawItem> sorted;
  sorted.reserve(items.size());
  for (uint32_t i : order) sorted.push_back(std::move(items[i]));
  items.swap(sorted);
}

void DrawList::DrawItems(const std::vector<DrawItem>& items, const DrawView& view, uint8_t* pixels, int width,
                         int height, DepthBuffer* depth) {
  DrawItems(items.data(), items.size(), view, pixels, width, height, depth);
}

void DrawList::DrawItems(const DrawItem* first, size_t count, const DrawView& view, uint8_t* pixels, int width,
                         int height, DepthBuffer* depth) {
  if (!pixels || width <= 0 || height <= 0) return;
  // A buffer of the right size keeps its depths, so successive calls can draw parts of one list
  // against each other. A change of size resets it.
  if (depth && (depth->width != width || depth->height != height)) depth->Fit(width, height);
  const Rect& pr = view.pixelRect;
  // Both edges are rounded, not the width, so rects that share an edge meet without a gap or
  // overlap. A rect at x = 100.4 with width 50 paints from 100 to 150.
  Target t{pixels, width, height,
           std::clamp(int(std::lround(pr.x)), 0, width), std::clamp(int(std::lround(pr.y)), 0, height),
           std::clamp(int(std::lround(pr.xMax())), 0, width), std::clamp(int(std::lround(pr.yMax())), 0, height),
           depth};
  static const std::vector<Vector2> no_uvs;
  static const std::vector<Color> no_colors;
  for (const DrawItem& item : std::span(first, count)) {
    const std::vector<Vector3>* pos = nullptr;
    const std::vector<Vector2>* uvs = &no_uvs;
    const std::vector<Color>* colors = &no_colors;
    const std::vector<int>* idx = nullptr;
    // These two own data that pos and idx may point at, so they have to live until the item is
    // drawn.
    std::vector<Vector3> skinned;
    std::vector<int> all;
    if (item.mesh) {
      const Mesh::DrawData& d = *item.mesh;
      pos = &d.vertices;
      if (!item.skin.empty()) {
        skinned = Skinned(item, d);
        pos = &skinned;
      }
      uvs = &d.uv;
      colors = &d.colors;
      // A sub-mesh of -1 falls to the other branch, which joins the triangles of the whole mesh.
      if (item.submesh >= 0 && size_t(item.submesh) < d.submeshes.size()) {
        idx = &d.submeshes[size_t(item.submesh)];
      } else {
        for (const auto& s : d.submeshes) all.insert(all.end(), s.begin(), s.end());
        idx = &all;
      }
    } else if (item.geometry) {
      pos = &item.geometry->positions;
      uvs = &item.geometry->uvs;
      colors = &item.geometry->colors;
      idx = &item.geometry->indices;
    }
    if (!pos || !idx || idx->empty()) continue;
    const Material* m = item.material.get();
    const bool opaque = item.queue <= kLastOpaqueQueue && !item.overlay;
    // The item's own behaviour name comes before the material's shader name. If that name finds
    // nothing, the shader is not tried and the item takes the unlit path below.
    const ShaderBehaviour* behaviour =
        !item.behaviour.empty() ? ShaderBehaviours::Find(item.behaviour, item.pass)
        : m && m->shader()      ? ShaderBehaviours::Find(m->shader()->name(), item.pass)
                                : nullptr;
    if (behaviour) {
      DrawInput in;
      in.target = Surface{pixels, width, height};
      in.material = m;
      in.pass = item.pass;
      in.positions = pos;
      in.uvs = uvs;
      in.colors = colors;
      in.indices = idx;
      if (item.mesh) {
        in.normals = &item.mesh->normals;
        in.uvs2 = &item.mesh->uv2;
      }
      // This is model to camera space, not model to world: the view is already folded in, and
      // projection completes the chain.
      in.model = view.view * item.model;
      in.projection = view.projection;
      in.texture = item.textureSet ? item.texture.get() : nullptr;
      in.alpha = item.alpha;
      (*behaviour)(in);
      continue;
    }
    Unlit look;
    // With textureSet the item's texture replaces the material's even when it is null, which then
    // draws without a texture.
    std::shared_ptr<Texture> tex = item.textureSet ? item.texture : (m ? m->GetTexture("_MainTex") : nullptr);
    if (tex && !tex->IsDestroyed()) {
      look.tex = Sampler::Of(tex.get());
      // A texture that offers no pixels counts as none, leaving vertex colour and tint.
      look.textured = look.tex.pixels != nullptr;
    }
    if (m) {
      // Scale and offset belong to the material's own _MainTex, so a texture set on the item is
      // sampled with its uvs unchanged.
      if (!item.textureSet) {
        look.scale = m->GetTextureScale("_MainTex");
        look.offset = m->GetTextureOffset("_MainTex");
      }
      if (m->HasProperty("_Color")) look.tint = m->GetColor("_Color");
    }
    Blend fallback;
    fallback.mode = opaque ? Blend::Mode::None : Blend::Mode::Alpha;
    look.blend = m ? MaterialBlend(*m, fallback) : fallback;
    look.test = !item.overlay;
    // Transparent items are tested against the depth but do not write it, so they are hidden by
    // opaque ones without hiding each other.
    look.write = opaque;
    DrawUnlitTriangles(t, view, view.projection * view.view * item.model, *pos, *uvs, *colors, *idx, look, item.overlay);
  }
}

}  // namespace engine
