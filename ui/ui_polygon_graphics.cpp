/*
 * Builds meshes for a radar chart and a stroked line drawing, leaves one graphic empty, and
 * switches fog around a camera's rendering. The chart's SetValue and Update only change values and
 * mark the vertices dirty; OnPopulateMesh turns the current values into a fan. The wire frame does
 * its work in Build, which treats every edge as two opposite half-edges, sorts them by angle
 * around each point and walks them in loops, and OnPopulateMesh hands over the result. The
 * camera's two callbacks share enable_fog, so the pre-render one has to run first.
 */
#include "ui/ui_polygon_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"

using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

engine::UIVertex Vertex(Vector2 p, engine::Color32 color, Vector2 uv) {
  engine::UIVertex v;
  v.position = Vector3(p.x, p.y, 0);
  v.color = color;
  v.uv0 = Vector4(uv.x, uv.y, 0, 0);
  return v;
}

// Formats with %g, so the log shows 90 where std::to_string would give 90.000000.
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

// --- UIPolygon ---

void UIPolygon::SetValue(std::vector<float> list, bool is_anim) {
  // The size is read here because the list is moved away at the end.
  sides_ = static_cast<int>(list.size());
  is_play_anim_ = is_anim;
  if (is_anim) {
    // Zeros put every corner on the centre until the first Update, and give cur_list one entry per
    // side.
    cur_list.assign(list.size(), 0.0f);
    cur_time_ = 0.0f;
  } else {
    cur_list = list;
  }
  target_list = std::move(list);
  SetVerticesDirty();
}

void UIPolygon::Update() {
  if (!is_play_anim_) return;
  cur_time_ += engine::Time::deltaTime();
  // Example: 0.05 s into the 0.2 s run t is 0.25, so a target of 0.8 is drawn as 0.2.
  float t = cur_time_ / ANIM_TIME;
  if (cur_time_ >= ANIM_TIME) {
    // The last frame usually overshoots ANIM_TIME; setting t to 1 makes the values end exactly on
    // their targets.
    t = 1.0f;
    is_play_anim_ = false;
  }
  cur_list.resize(target_list.size());
  for (size_t i = 0; i < target_list.size(); ++i) cur_list[i] = t * target_list[i];
  SetVerticesDirty();
}

void UIPolygon::OnPopulateMesh(engine::VertexHelper& vh) {
  const engine::RectTransform* rt = rectTransform();
  radius_ = (rt ? rt->rect().width : 0.0f) * 0.5f;
  // Cleared before the early return, so an empty list leaves an empty mesh.
  vh.Clear();
  // No corners: nothing to draw (and no 360 / 0).
  if (sides_ <= 0) return;
  const engine::Color32 color = vertexColor();
  vh.AddVert(Vector3(0, 0, 0), color, Vector2(0, 0));
  // Integer division: 7 sides give a step of 51, so the last corner is at 306 degrees and the
  // closing gap is 54.
  const int step = 360 / sides_;
  for (int i = 0; i < sides_; ++i) {
    const float angle = static_cast<float>(step * i + rot_) * kPi / 180.0f;
    // A corner without a current value is drawn at the full radius.
    const float r = static_cast<size_t>(i) < cur_list.size() ? radius_ * cur_list[static_cast<size_t>(i)] : radius_;
    vh.AddVert(Vector3(r * std::cos(angle), r * std::sin(angle), 0), color, Vector2(0, 0));
  }
  for (int i = 1; i < sides_; ++i) vh.AddTriangle(0, i, i + 1);
  // Closes the fan from the last corner to the first: 4 sides give (0, 1, 2), (0, 2, 3), (0, 3, 4)
  // and then (0, 4, 1).
  vh.AddTriangle(0, sides_, 1);
}

// --- UIWireFrame ---

std::shared_ptr<engine::Texture> UIWireFrame::OwnTexture() const {
  if (m_Texture) return m_Texture;
  if (const std::shared_ptr<engine::Material> m = material()) {
    if (std::shared_ptr<engine::Texture> t = m->mainTexture()) return t;
  }
  return whiteTexture();
}

void UIWireFrame::OnPopulateMesh(engine::VertexHelper& vh) {
  vh.Clear();
  if (!Build()) return;
  const engine::Color c = color();
  char rgba[96];
  std::snprintf(rgba, sizeof rgba, "RGBA(%.3f, %.3f, %.3f, %.3f)", static_cast<double>(c.r),
                static_cast<double>(c.g), static_cast<double>(c.b), static_cast<double>(c.a));
  engine::Debug::Log("out_verts " + std::to_string(out_verts.size()) + ":" + std::to_string(out_indices.size()) +
                     " " + rgba);
  vh.AddUIVertexStream(out_verts, out_indices);
}

// Fills out_verts and out_indices from the drawing. On false both are empty, so the caller has no
// partial mesh to deal with.
bool UIWireFrame::Build() {
  const int n = static_cast<int>(vertex_list.size());
  const int m = static_cast<int>(index_list.size());
  out_pos.clear();
  out_verts.clear();
  out_indices.clear();
  // 1. Checks: every position names a point and has a partner; no edge from a point to itself.
  for (int i = 0; i < m; ++i) {
    const int p = index_list[static_cast<size_t>(i)];
    if (p < 0 || p >= n || (i == m - 1 && m % 2 == 1)) {
      engine::Debug::LogError("index out of range:" + std::to_string(i));
      return false;
    }
  }
  // An edge from a point to itself has no direction, and the angle sort below needs one.
  for (int k = 0; 2 * k + 1 < m; ++k) {
    if (index_list[static_cast<size_t>(2 * k)] == index_list[static_cast<size_t>(2 * k + 1)]) {
      engine::Debug::LogError("index repeat:" + std::to_string(2 * k));
      return false;
    }
  }
  // Takes a position in index_list, not a point index.
  auto point = [&](int q) { return vertex_list[static_cast<size_t>(index_list[static_cast<size_t>(q)])]; };
  // 2. Half-edge q leaves the point at position q ^ 1 for the point at position q; each point's range of
  //    slots holds its outgoing half-edges.
  edge_start.assign(static_cast<size_t>(n) + 1, 0);
  // q ^ 1 is the other end of the same edge. Counts go one entry up so that the running sum yields
  // range starts: index_list {0, 1, 1, 2} gives {0, 1, 3, 4}, so point 1 owns slots 1 and 2.
  for (int q = 0; q < m; ++q) ++edge_start[static_cast<size_t>(index_list[static_cast<size_t>(q ^ 1)]) + 1];
  for (int u = 0; u < n; ++u) edge_start[static_cast<size_t>(u) + 1] += edge_start[static_cast<size_t>(u)];
  sorted_edge.assign(static_cast<size_t>(m), 0);
  edge_angle.assign(static_cast<size_t>(m), 0.0f);
  // A moving copy of the range starts; edge_start itself must stay intact for the walk.
  std::vector<int> fill(edge_start.begin(), edge_start.end() - 1);
  for (int q = 0; q < m; ++q) {
    const int s = fill[static_cast<size_t>(index_list[static_cast<size_t>(q ^ 1)])]++;
    sorted_edge[static_cast<size_t>(s)] = q;
    // The direction of edge k's second position (first point to second); its reverse is turned by pi.
    const int fwd = q | 1;
    const Vector2 d = point(fwd) - point(fwd ^ 1);
    const float a = std::atan2(d.y, d.x);
    // Both halves of an edge derive from one atan2 result, and the choice of sign keeps the
    // reversed angle within -pi to pi.
    edge_angle[static_cast<size_t>(s)] = q == fwd ? a : (a > 0 ? a - kPi : a + kPi);
  }
  // 3. Each range by angle, largest first.
  for (int u = 0; u < n; ++u) {
    const int lo = edge_start[static_cast<size_t>(u)], hi = edge_start[static_cast<size_t>(u) + 1];
    // Insertion sort within one point's range. Angle and half-edge are swapped together, as a slot
    // number indexes both arrays.
    for (int i = lo + 1; i < hi; ++i) {
      for (int j = i; j > lo && edge_angle[static_cast<size_t>(j - 1)] < edge_angle[static_cast<size_t>(j)]; --j) {
        std::swap(edge_angle[static_cast<size_t>(j - 1)], edge_angle[static_cast<size_t>(j)]);
        std::swap(sorted_edge[static_cast<size_t>(j - 1)], sorted_edge[static_cast<size_t>(j)]);
      }
    }
  }
  index_2_edge.assign(static_cast<size_t>(m), 0);
  // The inverse of sorted_edge: from a half-edge to its slot.
  for (int s = 0; s < m; ++s) index_2_edge[static_cast<size_t>(sorted_edge[static_cast<size_t>(s)])] = s;
  // 4. The points themselves first.
  const engine::Color32 color = vertexColor();
  // Point i becomes vertex i, which lets the triangles below use `from` and `to` directly as
  // vertex indexes.
  for (const Vector2& p : vertex_list) {
    out_pos.push_back(p);
    out_verts.push_back(Vertex(p, color, Vector2(0.5f, 0.5f)));
  }
  auto outline = [&](Vector2 p) {
    out_pos.push_back(p);
    out_verts.push_back(Vertex(p, color, Vector2(0.5f, 1.0f)));
  };
  auto tri = [&](int a, int b, int c) {
    out_indices.push_back(a);
    out_indices.push_back(b);
    out_indices.push_back(c);
  };
  auto far_end = [&](int slot) { return index_list[static_cast<size_t>(sorted_edge[static_cast<size_t>(slot)])]; };
  auto deg = [](float r) { return Num(r * 180.0f / kPi); };
  // Index of the newest vertex. Each outline() call must be followed by c += 1 once its triangles
  // are added, or later indexes drift.
  int c = n - 1;
  edge_used.assign(static_cast<size_t>(m), false);
  // The max avoids a division by zero; 16 steps a turn make 22.5 degrees each.
  const float arc_step = 2.0f * kPi / static_cast<float>(std::max(angle_interp_count, 1));
  // 5. One loop from each unused slot: the band runs to the right of each half-edge.
  for (int u = 0; u < n; ++u) {
    for (int s = edge_start[static_cast<size_t>(u)]; s < edge_start[static_cast<size_t>(u) + 1]; ++s) {
      if (edge_used[static_cast<size_t>(s)]) continue;
      engine::Debug::Log("loop start " + std::to_string(u) + ":" + std::to_string(far_end(s)) + " " + std::to_string(s));
      // The first triangle is written before the loop's last corner exists, so its first index is
      // provisional and is replaced after the walk.
      const size_t first_index = out_indices.size();
      int h = s, from = u, to = far_end(s);
      while (true) {
        if (edge_used[static_cast<size_t>(h)]) {
          engine::Debug::LogError("index loop:");
          out_verts.clear();
          out_indices.clear();
          return false;
        }
        edge_used[static_cast<size_t>(h)] = true;
        // The next half-edge leaves `to`: one slot before the way back, wrapping within to's range.
        const int back = index_2_edge[static_cast<size_t>(sorted_edge[static_cast<size_t>(h)] ^ 1)];
        const int lo = edge_start[static_cast<size_t>(to)], hi = edge_start[static_cast<size_t>(to) + 1];
        // With angles falling along the range, the slot before is the next direction
        // counterclockwise, which bounds the face on the right. At a free end the range has one
        // slot, so next equals back and the walk returns along the same edge.
        const int next = back == lo ? hi - 1 : back - 1;
        const float a1 = edge_angle[static_cast<size_t>(h)], a2 = edge_angle[static_cast<size_t>(next)];
        float d = kPi;
        if (next != back) {
          // The turn, brought into the range above -pi and up to pi; positive is a left turn. A
          // free end keeps the pi set above.
          d = a2 - a1;
          if (d > kPi) d -= 2.0f * kPi;
          else if (d <= -kPi) d += 2.0f * kPi;
        }
        engine::Debug::Log("v " + std::to_string(from) + ":" + std::to_string(to) + " " + std::to_string(h));
        engine::Debug::Log("diff_angle " + deg(d) + ":" + deg(a1) + ":" + deg(a2));
        const Vector2 at = vertex_list[static_cast<size_t>(to)];
        if (d <= 0) {
          // A mitre: the corner of the two offset lines.
          const float half = (d + kPi) / 2.0f;
          engine::Debug::Log("half_angle " + Num(half));
          // Example: a right turn of 90 degrees has d = -pi/2 and half = pi/4, so the corner lies
          // 1.414 widths from the point; going straight on, it is exactly one width.
          const float reach = width / std::sin(half);
          outline(at + Vector2(std::cos(a2 - half), std::sin(a2 - half)) * reach);
          // Two triangles fill the band along this edge, between the previous outline vertex and
          // the new one.
          tri(c, from, c + 1);
          tri(c + 1, from, to);
          c += 1;
        } else {
          // A round join or an end cap: an arc around `to` from the incoming band's side.
          const float start = a1 - kPi / 2.0f;
          // At a free end the arc sweeps half a turn, from a1 - pi/2 to a1 + pi/2, which is the
          // right side of the way back.
          outline(at + Vector2(std::cos(start), std::sin(start)) * width);
          tri(c, from, c + 1);
          tri(c + 1, from, to);
          c += 1;
          // Whole steps up to the turn, the last one clamped to it; counted rather than accumulated, so
          // that rounding never adds a step of nothing (a quarter turn is 4 steps of 16 a turn).
          const int steps = std::max(1, static_cast<int>(std::ceil(d / arc_step - 1e-4f)));
          for (int k = 1; k <= steps; ++k) {
            const float theta = start + std::min(static_cast<float>(k) * arc_step, d);
            outline(at + Vector2(std::cos(theta), std::sin(theta)) * width);
            tri(c, to, c + 1);
            c += 1;
          }
        }
        // The corner at the loop's starting point has been emitted by now, so the walk can close.
        if (next == s) break;
        h = next;
        from = to;
        to = far_end(next);
      }
      // The loop's first triangle joins its last corner.
      out_indices[first_index] = c;
    }
  }
  return true;
}

// --- UIEmpty ---

void UIEmpty::OnPopulateMesh(engine::VertexHelper& vh) { vh.Clear(); }

// --- UICamera ---

void UICamera::OnPreRender() {
  // Read afresh before each render, so a fog change made between frames survives the restore.
  enable_fog = engine::RenderSettings::fog();
  engine::RenderSettings::SetFog(false);
}

void UICamera::OnPostRender() { engine::RenderSettings::SetFog(enable_fog); }
