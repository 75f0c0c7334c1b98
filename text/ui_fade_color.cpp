/*
 * Recolours a mesh by position. ModifyMesh copies the triangles out of the builder, finds a centre
 * and a reach for the whole graphic or for one triangle at a time, paints the vertices and hands
 * the triangles back. Positions stay as they were, and the old vertex colours are replaced, alpha
 * included.
 */
#include "text/ui_fade_color.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "text/text_color.h"

namespace {

// Starts inside out, so the first point added sets all four sides.
struct Span {
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  void Add(const engine::Vector3& p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
};

}  // namespace

void UIFadeColor::ModifyMesh(engine::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  const float a = angle * 0.017453292f;
  const float dx = std::cos(a), dy = std::sin(a);
  vh.GetUIVertexStream(ui_v_list);
  auto dot = [&](float x, float y) { return dx * x + dy * y; };
  auto paint = [&](engine::UIVertex& v, float cx, float cy, float m) {
    const float s = dot(v.position.x - cx, v.position.y - cy);
    // At s = -5 with m = 10 this gives 0.25, a quarter of the way to end_color.
    float f = m > 0 ? (s / m + 1) * 0.5f : 0.5f;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    v.color = text_color::Truncated(engine::Color::LerpUnclamped(start_color, end_color, f));
  };
  if (is_whole_rect) {
    if (ui_v_list.empty()) return;
    Span b;
    for (const engine::UIVertex& v : ui_v_list) b.Add(v.position);
    const float cx = (b.x0 + b.x1) * 0.5f, cy = (b.y0 + b.y1) * 0.5f;
    // Two corners are enough: the other two mirror them through the centre and lie equally far.
    const float m = std::max(std::fabs(dot(b.x1 - cx, b.y1 - cy)), std::fabs(dot(b.x0 - cx, b.y1 - cy)));
    for (engine::UIVertex& v : ui_v_list) paint(v, cx, cy, m);
  } else {
    for (size_t i = 0; i + 2 < ui_v_list.size(); i += 3) {
      Span b;
      for (size_t k = 0; k < 3; ++k) b.Add(ui_v_list[i + k].position);
      const float cx = (b.x0 + b.x1) * 0.5f, cy = (b.y0 + b.y1) * 0.5f;
      float m = 0;
      for (size_t k = 0; k < 3; ++k)
        m = std::max(m, std::fabs(dot(ui_v_list[i + k].position.x - cx, ui_v_list[i + k].position.y - cy)));
      for (size_t k = 0; k < 3; ++k) paint(ui_v_list[i + k], cx, cy, m);
    }
  }
  vh.Clear();
  vh.AddUIVertexTriangleStream(ui_v_list);
}
