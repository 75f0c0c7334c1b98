/*
 * Rebuilds a mesh quad by quad as coloured bands. ModifyMesh unpacks the builder into raw_verts,
 * Local or Global appends bands to new_verts, and the builder is refilled from that list alone, so
 * whatever neither of them appends disappears. Both walk from a quad's start edge to its end edge
 * and cut at inner gradient keys; they differ in whether key times are measured along the quad or
 * along the graphic.
 */
#include "text/ui_gradient.h"

#include <algorithm>
#include <cfloat>

#include "engine/math/mathf.h"
#include "text/text_color.h"

namespace {

using engine::UIVertex;

// The vertex at t between p and q; its colour is the caller's.
UIVertex Between(const UIVertex& p, const UIVertex& q, float t) {
  UIVertex v;
  v.position = engine::Vector3::LerpUnclamped(p.position, q.position, t);
  v.normal = engine::Vector3::LerpUnclamped(p.normal, q.normal, t);
  v.tangent = engine::Vector4::LerpUnclamped(p.tangent, q.tangent, t);
  v.uv0 = engine::Vector4::LerpUnclamped(p.uv0, q.uv0, t);
  v.uv1 = engine::Vector4::LerpUnclamped(p.uv1, q.uv1, t);
  v.uv2 = v.uv3 = engine::Vector4();
  v.color = engine::Color32::LerpUnclamped(p.color, q.color, t);
  return v;
}

struct Edge {
  UIVertex a, b;  // on the s0 side and the s1 side
};

// Both orders make two triangles that share the diagonal from.a to to.b. With left and right
// edges, taking to.a second gives top-left, top-right, bottom-right, as in the incoming stream.
void Band(std::vector<UIVertex>& out, const Edge& from, const Edge& to, bool global_horizontal) {
  if (global_horizontal)
    out.insert(out.end(), {from.a, to.a, to.b, to.b, from.b, from.a});
  else
    out.insert(out.end(), {from.a, from.b, to.b, to.b, to.a, from.a});
}

}  // namespace

void UIGradient::ModifyMesh(engine::VertexHelper& vh) {
  if (!isActiveAndEnabled() || vh.currentVertCount() == 0) return;
  vh.GetUIVertexStream(raw_verts);
  new_verts.clear();
  if (is_gradient_global)
    Global();
  else
    Local();
  vh.Clear();
  vh.AddUIVertexTriangleStream(new_verts);
}

void UIGradient::Local() {
  const auto& keys = gradient_color.colorKeys();
  const size_t n = keys.size();
  auto paint = [&](UIVertex& v, engine::Color32 c) {
    v.color = is_multiply_text_color ? text_color::Multiply(v.color, c) : c;
  };
  // Six stream vertices make a quad; an incomplete one at the end is not carried over.
  for (size_t q = 0; q + 5 < raw_verts.size(); q += 6) {
    const UIVertex* s = raw_verts.data() + q;
    // Stream order: top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    UIVertex s0 = s[0], s1 = is_vertical ? s[1] : s[4];
    UIVertex e0 = is_vertical ? s[4] : s[1], e1 = s[2];
    Edge cur{s0, s1};
    for (size_t k = 0; k < n; ++k) {
      const engine::Color32 c = text_color::Truncated(gradient_color.Evaluate(keys[k].time));
      // The first and last keys colour the quad's own edges whatever their times: keys at 0.2 and
      // 0.8 still paint the very top and bottom.
      if (k == 0) {
        paint(s0, c);
        paint(s1, c);
        cur = {s0, s1};
      } else if (k + 1 < n) {
        // The key's time is used directly as the fraction along the quad. On a vertical quad from
        // y 100 down to 60, a key at 0.25 puts an edge at y 90. Bands are laid in key order, so
        // the times need to rise.
        const float t = keys[k].time;
        Edge next{Between(s0, e0, t), Between(s1, e1, t)};
        for (UIVertex* v : {&next.a, &next.b}) {
          const engine::Color32 blend = v->color;
          v->color = is_multiply_text_color ? text_color::Multiply(c, blend) : c;
        }
        Band(new_verts, cur, next, false);
        cur = next;
      } else {
        paint(e0, c);
        paint(e1, c);
        Band(new_verts, cur, Edge{e0, e1}, false);
      }
    }
  }
}

void UIGradient::Global() {
  if (raw_verts.empty()) return;
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (const UIVertex& v : raw_verts) {
    const float p = is_vertical ? v.position.y : v.position.x;
    lo = std::min(lo, p), hi = std::max(hi, p);
  }
  // Vertical runs from the top (largest y), horizontal from the left.
  const float from = is_vertical ? hi : lo, to = is_vertical ? lo : hi;
  auto param = [&](const UIVertex& v) {
    const float p = is_vertical ? v.position.y : v.position.x;
    // With y running from 100 to 0, a vertex at 75 gets 0.25. A graphic without extent takes the
    // gradient's start instead of dividing by zero.
    return to == from ? 0.0f : (p - from) / (to - from);
  };
  const auto& keys = gradient_color.colorKeys();
  const bool horizontal = !is_vertical;
  for (size_t q = 0; q + 5 < raw_verts.size(); q += 6) {
    const UIVertex* s = raw_verts.data() + q;
    UIVertex s0 = s[0], s1 = is_vertical ? s[1] : s[4];
    UIVertex e0 = is_vertical ? s[4] : s[1], e1 = s[2];
    const float t0 = param(s0), t1 = param(e0);
    s0.color = s1.color = text_color::Truncated(gradient_color.Evaluate(t0));
    const engine::Color32 end = text_color::Truncated(gradient_color.Evaluate(t1));
    Edge cur{s0, s1};
    for (size_t k = 1; k + 1 < keys.size(); ++k) {
      const float t = keys[k].time;
      // Being strictly between also means t1 > t0, so the division below cannot be by zero. The
      // cut is needed because colours run straight between two edges and would pass over the key.
      if (!(t > t0 && t < t1)) continue;
      // Turns the place in the graphic into a place in the quad: a key at 0.4 in a quad from 0.2
      // to 0.6 cuts it at 0.5.
      const float u = (t - t0) / (t1 - t0);
      Edge next{Between(s0, e0, u), Between(s1, e1, u)};
      next.a.color = next.b.color = text_color::Truncated(gradient_color.Evaluate(t));
      Band(new_verts, cur, next, horizontal);
      cur = next;
    }
    e0.color = e1.color = end;
    Band(new_verts, cur, Edge{e0, e1}, horizontal);
  }
}
