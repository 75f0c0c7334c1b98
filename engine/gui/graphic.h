// Graphic: the base of every interface component that shows something (images now; raw images and text
// later). It holds what all of them share: the tint colour and whether interface raycasts hit it.
//
// Not created on its own (no public constructor): add a concrete graphic such as Image. Scripts and
// templates reach the shared fields through any graphic ("Graphic" finds the first one on an object).
#pragma once

#include "engine/core/behaviour.h"
#include "engine/math/color.h"

namespace engine {

class Graphic : public Behaviour {
 public:
  // Multiplies the graphic's own colours; white on a new graphic. Not clamped (HDR tints are allowed).
  Color color() const { return color_; }
  void SetColor(const Color& c) { color_ = c; }
  // Whether interface raycasts hit this graphic; true on a new graphic.
  bool raycastTarget() const { return raycast_target_; }
  void SetRaycastTarget(bool v) { raycast_target_ = v; }

 protected:
  Graphic() = default;
  Graphic(const Graphic& other) = default;

 private:
  Color color_ = Color(1.0f, 1.0f, 1.0f, 1.0f);
  bool raycast_target_ = true;
};

}  // namespace engine
