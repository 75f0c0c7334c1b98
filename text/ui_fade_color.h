#pragma once
// UIFadeColor: a two-colour fade along the direction of `angle` (degrees; 90: bottom to top), across the
// whole graphic (is_whole_rect) or within each triangle. A vertex at signed distance s along the direction
// from the centre (of the bounding box of all vertices, or of its triangle), with m the largest such
// distance, takes start_color blended to end_color at (s / m + 1) / 2, clamped to 0..1, as truncated
// bytes. With no extent along the direction (m = 0: a flat triangle, white space) the blend is the
// middle, 0.5. Nothing happens when not active and enabled; the per-triangle fade leaves a trailing
// incomplete triangle alone.
#include <vector>

#include "engine/gui/vertex_helper.h"
#include "engine/math/color.h"
#include "text/mesh_effect.h"

class UIFadeColor : public MeshEffect {
 public:
  bool is_whole_rect = true;
  engine::Color start_color = engine::Color(0, 0, 0, 1);
  engine::Color end_color = engine::Color(1, 0, 0, 1);
  float angle = 90;
  std::vector<engine::UIVertex> ui_v_list;

  UIFadeColor() = default;
  UIFadeColor(const UIFadeColor& other)
      : MeshEffect(other), is_whole_rect(other.is_whole_rect), start_color(other.start_color),
        end_color(other.end_color), angle(other.angle) {}

  void ModifyMesh(engine::VertexHelper& vh) override;
};
