/*
 * Builds an outline by repeating the mesh. OnEnable turns quality and offset into a list of
 * shifts, and ModifyMesh writes one recoloured copy per shift ahead of the original. A change to
 * quality or offset therefore shows only after the next enable, while the colour is read at each
 * build.
 */
#include "text/ui_out_line.h"

#include <cmath>

#include "engine/gui/vertex_helper.h"
#include "text/text_color.h"

using engine::Vector2;

std::vector<Vector2> UIOutLine::SampleOffsets(SampleQuality q, Vector2 offset) {
  int first = 0, rings = 0;
  switch (q) {
    case SampleQuality::Low_X8: first = 8, rings = 1; break;
    case SampleQuality::Normal_X12: first = 12, rings = 1; break;
    case SampleQuality::High_X18: first = 8, rings = 2; break;
    case SampleQuality::VeryHigh_X26: first = 12, rings = 2; break;
  }
  std::vector<Vector2> out;
  constexpr double kTau = 6.283185307179586;
  for (int j = 1; j <= rings; ++j) {
    // High_X18 gets 8 + 10 samples, VeryHigh_X26 12 + 14.
    const int n = first + 2 * (j - 1);
    const Vector2 r = offset / static_cast<float>(rings) * static_cast<float>(j);
    const double step = kTau / n;
    for (int k = 0; k < n; ++k) {
      // Odd rings are turned by half a step: the first of 8 samples stands at 22.5 degrees.
      const double a = step * (j % 2) * 0.5 + k * step;
      out.emplace_back(static_cast<float>(r.x * std::cos(a)), static_cast<float>(r.y * std::sin(a)));
    }
  }
  return out;
}

void UIOutLine::SetColor(const engine::Color& c) {
  color = c;
  SetGraphicDirty();
}

void UIOutLine::OnEnable() {
  // Done before the base call, so the shifts are ready for any build it leads to.
  offset_pos_list = SampleOffsets(quality, offset);
  MeshEffect::OnEnable();
}

void UIOutLine::ModifyMesh(engine::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  std::vector<engine::UIVertex>& verts = vh.editVertices();
  std::vector<int>& indices = vh.editIndices();
  const size_t n = verts.size(), samples = offset_pos_list.size(), m = indices.size();
  if (n == 0 || samples == 0) return;
  verts.resize(n * (samples + 1));
  // The incoming vertices move to the last block first, so every copy reads them from there.
  std::copy_backward(verts.begin(), verts.begin() + static_cast<std::ptrdiff_t>(n), verts.end());
  // Taken after the resize, which may move the storage.
  const engine::UIVertex* src = verts.data() + n * samples;
  const float ca = color.a;
  engine::Color32 rgb = text_color::Truncated(color);  // the effects' byte rule: 0.5 gives 127
  for (size_t i = 0; i < samples; ++i) {
    const Vector2 d = offset_pos_list[i];
    engine::UIVertex* dst = verts.data() + n * i;
    for (size_t k = 0; k < n; ++k) {
      dst[k] = src[k];
      dst[k].position.x += d.x;
      dst[k].position.y += d.y;
      const double a = std::floor(static_cast<double>(ca) * src[k].color.a);
      // An outline alpha of 0.5 over a vertex alpha of 255 gives 127.
      rgb.a = static_cast<uint8_t>(a < 0 ? 0 : a > 255 ? 255 : a);
      dst[k].color = rgb;
    }
  }
  indices.resize(m * (samples + 1));
  // Block 0 stays as it is and is the source for the rest: with 4 vertices, index 2 becomes 14 in
  // block 3.
  for (size_t i = 1; i <= samples; ++i)
    for (size_t k = 0; k < m; ++k) indices[m * i + k] = indices[k] + static_cast<int>(n * i);
}
