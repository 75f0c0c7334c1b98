/*
 * Fits one interface rectangle over another and reads preferred sizes, for use from Lua. A fit
 * takes the target's four world corners to the screen, brings them into the space of the moved
 * rectangle's parent, and derives position, size and, on request, rotation from those four local
 * points. The checks here that throw run before the first setter, so a refused call leaves the
 * rectangle as it was.
 */
#include "host/rect_transform_manual_wrap.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/layout.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/lua/lua_binding.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

namespace {

// Goes from the nearest canvas up to its root, because render mode and camera are read from the
// root. `which` becomes the subject of the error text, so the message tells which of the two
// rectangles failed.
engine::Canvas* RootCanvas(const RectTransform& rect, const char* which) {
  auto* canvas = rect.gameObject()->GetComponentInParent<engine::Canvas>(true);
  if (canvas) canvas = canvas->rootCanvas();
  if (!canvas)
    throw std::runtime_error(std::string("RectTransform.FitToOtherRectTransform: ") + which + " is not under a canvas");
  return canvas;
}

const engine::Camera* CameraOf(const engine::Canvas* canvas) {
  return canvas->renderMode() == engine::RenderMode::ScreenSpaceOverlay ? nullptr : canvas->worldCamera();
}

}  // namespace

Vector2 RectTransformManualWrap::GetPreferredSize(RectTransform& rect) {
  // Must come before the two reads below, or they could report sizes from an earlier layout pass.
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(&rect);
  return Vector2(engine::LayoutUtility::GetPreferredWidth(&rect), engine::LayoutUtility::GetPreferredHeight(&rect));
}

void RectTransformManualWrap::FitToOtherRectTransform(RectTransform& self, const RectTransform& other,
                                                      bool keep_rotation) {
  const engine::Canvas* other_canvas = RootCanvas(other, "the other rectangle");
  const engine::Canvas* self_canvas = RootCanvas(self, "this rectangle");
  // The corners are expressed in this parent's local space, so a plain transform will not do; the
  // cast gives null for that and for no parent at all.
  auto* parent = dynamic_cast<RectTransform*>(self.parent());
  if (!parent) throw std::runtime_error("RectTransform.FitToOtherRectTransform: this rectangle has no rectangle parent");

  // Bottom-left, top-left, top-right, bottom-right, in the parent's rectangle.
  const auto world = other.GetWorldCorners();
  Vector2 local[4];
  for (int i = 0; i < 4; ++i) {
    // The two cameras are not interchangeable: other's projects the corner, self's brings the
    // screen point back.
    const Vector2 screen = engine::RectTransformUtility::WorldToScreenPoint(CameraOf(other_canvas), world[size_t(i)]);
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(parent, screen, CameraOf(self_canvas), &local[i]);
  }
  const Vector2 pivot = self.pivot();
  if (!keep_rotation) {
    Vector2 lo = local[0], hi = local[0];
    for (const Vector2& p : local) {
      lo = Vector2(std::min(lo.x, p.x), std::min(lo.y, p.y));
      hi = Vector2(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    const float w = hi.x - lo.x, h = hi.y - lo.y;
    // Corners spanning (0,0) to (100,50) with pivot (0.5,0.5) give w 100, h 50 and the position
    // (50,25).
    self.SetAnchoredPosition(Vector2(lo.x + pivot.x * w, lo.y + pivot.y * h));
    self.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, w);
    self.SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, h);
    return;
  }
  // pivot.y picks a point on the left and on the right edge, pivot.x the point between them. Pivot
  // (0.5,0) lands in the middle of the bottom edge.
  const Vector2 left = Vector2::Lerp(local[0], local[1], pivot.y);
  const Vector2 right = Vector2::Lerp(local[3], local[2], pivot.y);
  self.SetAnchoredPosition(Vector2::Lerp(left, right, pivot.x));
  // Edge lengths do not change with rotation: a 100 by 50 rectangle turned a quarter still
  // measures 100 by 50, while its bounds would be 50 by 100.
  self.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, Vector2::Distance(local[0], local[3]));
  self.SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, Vector2::Distance(local[0], local[1]));
  // Takes the root canvas's own rotation out, so that a turned canvas does not add to the angle.
  const engine::Quaternion relative =
      engine::Quaternion::Inverse(other_canvas->transform()->rotation()) * other.rotation();
  self.SetLocalRotation(engine::Quaternion::Euler(0, 0, relative.eulerAngles().z));
}

void RectTransformManualWrap::reg(lua_State* L) {
  namespace lua = engine::lua;
  lua::Class<RectTransform, engine::Transform>(L, "RectTransform")
      .Method("GetPreferredSize", [](RectTransform& rt) { return GetPreferredSize(rt); })
      .Method("FitToOtherRectTransform", [](RectTransform& self, const RectTransform& other, bool keep_rotation) {
        FitToOtherRectTransform(self, other, keep_rotation);
      })
      .Args("other, keep_rotation", "moves and sizes this rectangle to cover the other one on screen");
}
