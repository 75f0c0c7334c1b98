// RectTransformUtility: screen points against interface rectangles.
//
//   Vector2 local;
//   if (RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, Input::mousePosition(), cam, &local)) ...
//
// The camera is the canvas's event camera (Canvas::eventCamera); null means a screen-overlay canvas, where
// a screen point (x, y) is the world line through (x, y) along +Z, so it meets a rect at any depth. With a
// camera the point is the camera's ray through that screen pixel (viewport (0, 0) bottom-left), and only
// what lies in front of the camera counts. The plane is the rect's own (its rotation counts). "Hit" means
// the ray meets that plane; the point may lie outside the rect itself (ScreenPointToLocalPointInRectangle
// answers it then too). A ray parallel to the plane, a plane behind the camera, a NaN point and a camera
// whose projection gives no finite ray (near = far, zero orthographic size) never hit; no answer is NaN.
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
  // The ray through a screen point; false (and the overlay ray) when the camera gives no finite ray.
  static bool ScreenPointToRay(const Camera* cam, Vector2 screenPoint, Ray* ray);
  static Ray ScreenPointToRay(const Camera* cam, Vector2 screenPoint);
  // World point on the rect's plane under the screen point; false when the ray misses the plane.
  static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* cam,
                                                 Vector3* worldPoint);
  // The same in the rect's local space (x, y).
  static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* cam,
                                                 Vector2* localPoint);
  // The local point (and the world point) where a ray made by ScreenPointToRay meets the rect's plane, for
  // callers that test many rects against one screen point; `fromCamera`: only what lies ahead counts.
  static bool RayToLocalPointInRectangle(const RectTransform* rect, const Ray& ray, bool fromCamera,
                                         Vector2* localPoint, Vector3* worldPoint = nullptr);
  // Whether the point falls inside the rect (edges included).
  static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint, const Camera* cam = nullptr);
  // World to screen pixels: with no camera, (x, y) of the world point. A point behind a camera comes back
  // mirrored, as the camera's projection gives it; a non-finite answer is (0, 0).
  static Vector2 WorldToScreenPoint(const Camera* cam, Vector3 worldPoint);
  // Pixel adjustment: with pixelPerfect on the root canvas of a screen-space canvas, a point of the
  // element's local space moves so that it lands on a whole screen pixel (through the root canvas's camera
  // in camera mode), and a rect's corners alike; otherwise, or when the camera gives no finite answer,
  // they come back as given.
  static Vector2 PixelAdjustPoint(Vector2 point, const Transform* elementTransform, const Canvas* canvas);
  static Rect PixelAdjustRect(const RectTransform* rect, const Canvas* canvas);
};

}  // namespace engine
