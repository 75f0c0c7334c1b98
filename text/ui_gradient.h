#pragma once
// UIGradient: colours a graphic's mesh with a multi-key colour gradient, vertically (top to bottom) or
// horizontally (left to right), per quad (local) or across the whole graphic (global), splitting each
// quad into bands at the inner keys' times.
//   local: each quad's start edge takes key 0, its end edge the last key, an inner key at time k adds
//          an edge at k between them (so a three-key gradient makes 12 stream vertices a quad); with
//          is_multiply_text_color the vertex colours are multiplied in ((a x b) >> 8: 255 x 255 = 254).
//          A single key appends nothing: the graphic vanishes.
//   global: a quad's edges take the gradient at their place in the graphic's extent; an inner key that
//          falls strictly inside the quad splits it. Vertex colours are replaced, never multiplied.
// Colours are bytes truncated from the gradient's value (alpha from its alpha keys). Nothing happens on
// an empty mesh or when not active and enabled.
#include <vector>

#include "engine/animation/gradient.h"
#include "engine/gui/vertex_helper.h"
#include "text/mesh_effect.h"

class UIGradient : public MeshEffect {
 public:
  engine::Gradient gradient_color;
  bool is_vertical = true;
  bool is_multiply_text_color = false;
  bool is_gradient_global = false;
  std::vector<engine::UIVertex> raw_verts, new_verts;

  UIGradient() = default;
  UIGradient(const UIGradient& other)
      : MeshEffect(other),
        gradient_color(other.gradient_color),
        is_vertical(other.is_vertical),
        is_multiply_text_color(other.is_multiply_text_color),
        is_gradient_global(other.is_gradient_global) {}

  void ModifyMesh(engine::VertexHelper& vh) override;

 private:
  void Local();
  void Global();
};
