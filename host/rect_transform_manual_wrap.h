#pragma once
// RectTransformManualWrap: what the scripts' interface rectangles add to the engine's members.
//
//   RectTransformManualWrap::GetPreferredSize(*rt);               // layout rebuilt now, then read
//   RectTransformManualWrap::FitToOtherRectTransform(*rt, *other, false);
//
// FitToOtherRectTransform moves and sizes `self` to cover `other` on screen, across canvases and
// cameras: other's world corners go to the screen through the camera of other's root canvas, then into
// the rectangle of self's parent through the camera of self's root canvas (no camera for an overlay
// canvas). Without keep_rotation: the anchored position is the pivot point of the corners' axis-aligned
// bounds, the size their size (relative to the current anchors). With keep_rotation: the anchored
// position is the pivot point inside the corner quadrilateral, the width and height its bottom and left
// edge lengths, and self's local rotation becomes (0, 0, z), z the Euler z of other's rotation relative
// to its root canvas. The anchored position is the parent-rectangle point itself, exact when self's
// anchors meet at its parent's pivot. Either rectangle outside a canvas, or self without a rectangle
// parent, is an error (std::runtime_error naming the call).
#include <lua.hpp>

#include "engine/math/vector2.h"

namespace engine {
class RectTransform;
}

class RectTransformManualWrap {
 public:
  static engine::Vector2 GetPreferredSize(engine::RectTransform& rect);
  static void FitToOtherRectTransform(engine::RectTransform& self, const engine::RectTransform& other,
                                      bool keep_rotation);
  // Adds GetPreferredSize and FitToOtherRectTransform to the scripts' "RectTransform".
  static void reg(lua_State* L);
};
