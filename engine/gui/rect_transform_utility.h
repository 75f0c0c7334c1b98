// RectTransformUtility: screen points against interface rectangles.
//
//   Vector2 local;
//   if (RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, Input::mousePosition(), nullptr, &local)) ...
//
// The camera is the canvas's event camera; pass null for a screen-overlay canvas, where a screen point
// (x, y) is the world ray through (x, y) along +Z, so it meets a rect at any depth. The plane is the
// rect's own (its rotation counts). "Hit" means the ray meets that plane; the point may lie outside the
// rect itself (ScreenPointToLocalPointInRectangle answers it then too). A NaN point never hits.
#pragma once

#include "engine/core/rect_transform.h"
#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

class Camera;
class Canvas;

class RectTransformUtility {
 public:
  static Ray ScreenPointToRay(const Camera* cam, Vector2 screenPoint);
  // World point on the rect's plane under the screen point; false when the ray misses the plane.
  static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* cam,
                                                 Vector3* worldPoint);
  // The same in the rect's local space (x, y).
  static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* cam,
                                                 Vector2* localPoint);
  // Whether the point falls inside the rect (edges included).
  static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint, const Camera* cam = nullptr);
  // World to screen: with no camera, (x, y) of the world point.
  static Vector2 WorldToScreenPoint(const Camera* cam, Vector3 worldPoint);
  // Pixel adjustment: with pixelPerfect on the root canvas of a screen-space canvas, a point rounds to
  // whole screen pixels and a rect's corners to whole pixels; otherwise they come back as given.
  static Vector2 PixelAdjustPoint(Vector2 point, const Transform* elementTransform, const Canvas* canvas);
  static Rect PixelAdjustRect(const RectTransform* rect, const Canvas* canvas);
};

}  // namespace engine
