/*
 * Converts between screen points, world points and points on interface rectangles. A screen point
 * becomes a ray, the ray is met with the rect's plane, and the hit is taken into the rect's local
 * space, where containment is a range test. Pixel adjustment starts from the local side instead:
 * out to world or screen, rounded, and back. Non-finite values end as a miss or a fallback, so
 * callers must look at the bool before using a result.
 */
#include "engine/gui/rect_transform_utility.h"

#include <cmath>

#include "engine/gui/canvas.h"
#include "engine/math/mathf.h"
#include "engine/math/plane.h"
#include "engine/render/camera.h"

namespace engine {
namespace {

bool Finite(Vector2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool Finite(Vector3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The start depth doesn't limit what is hit, since RayOnPlane also accepts planes behind the
// origin when there is no camera.
Ray OverlayRay(Vector2 p) { return Ray(Vector3(p.x, p.y, -100.0f), Vector3::forward); }

}  // namespace

// `ray` is written even on failure. A sound direction has squared length 1 and a degenerate one 0,
// so the 0.5 threshold separates them with room for rounding.
bool RectTransformUtility::ScreenPointToRay(const Camera* cam, Vector2 screenPoint, Ray* ray) {
  if (!cam) {
    *ray = OverlayRay(screenPoint);
    return Finite(screenPoint);
  }
  const Ray r = cam->ScreenPointToRay(Vector3(screenPoint.x, screenPoint.y, 0.0f));
  // A degenerate projection (near = far, zero size) gives NaN or a zero direction.
  if (!Finite(r.origin) || !Finite(r.direction) || r.direction.sqrMagnitude() < 0.5f) {
    *ray = OverlayRay(screenPoint);
    return false;
  }
  *ray = r;
  return true;
}

Ray RectTransformUtility::ScreenPointToRay(const Camera* cam, Vector2 screenPoint) {
  Ray r;
  ScreenPointToRay(cam, screenPoint, &r);
  return r;
}

namespace {

// Solves for the distance t at which the ray satisfies the plane equation. For an overlay ray from
// z = -100 and an unrotated rect at z = 0, the normal is (0, 0, -1) and the plane distance 0, so t
// = -100 / -1 = 100.
bool RayOnPlane(const RectTransform* rect, const Ray& ray, bool ahead_only, Vector3* worldPoint) {
  const Vector3 normal = rect->rotation() * Vector3::back;
  const Plane plane(normal, rect->position());
  if (!Finite(plane.normal) || !std::isfinite(plane.distance)) return false;
  const float vdot = Vector3::Dot(ray.direction, plane.normal);
  if (std::fabs(vdot) < 1e-6f) return false;  // parallel (both are unit vectors)
  // Without a camera the ray is a projection line: a plane behind its origin still counts.
  const float t = (-Vector3::Dot(ray.origin, plane.normal) - plane.distance) / vdot;
  if (!std::isfinite(t) || (ahead_only && t <= 0.0f)) return false;
  const Vector3 p = ray.GetPoint(t);
  if (!Finite(p)) return false;
  *worldPoint = p;
  return true;
}

}  // namespace

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              const Camera* cam, Vector3* worldPoint) {
  if (!rect || !Finite(screenPoint)) return false;
  Ray ray;
  if (!ScreenPointToRay(cam, screenPoint, &ray)) return false;
  Vector3 p;
  if (!RayOnPlane(rect, ray, cam != nullptr, &p)) return false;
  if (worldPoint) *worldPoint = p;
  return true;
}

// Both output pointers may be null, and neither is written unless every check has passed.
bool RectTransformUtility::RayToLocalPointInRectangle(const RectTransform* rect, const Ray& ray, bool fromCamera,
                                                      Vector2* localPoint, Vector3* worldPoint) {
  Vector3 world;
  if (!rect || !RayOnPlane(rect, ray, fromCamera, &world)) return false;
  // A rect scaled to zero has no local space (its inverse is the zero matrix): it is never hit.
  const Matrix4x4 inv = rect->worldToLocalMatrix();
  if (inv.m33 == 0.0f) return false;
  const Vector3 local = inv.MultiplyPoint3x4(world);
  if (!Finite(local)) return false;
  if (localPoint) *localPoint = Vector2(local.x, local.y);
  if (worldPoint) *worldPoint = world;
  return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              const Camera* cam, Vector2* localPoint) {
  if (!rect || !Finite(screenPoint)) return false;
  Ray ray;
  if (!ScreenPointToRay(cam, screenPoint, &ray)) return false;
  return RayToLocalPointInRectangle(rect, ray, cam != nullptr, localPoint);
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint,
                                                        const Camera* cam) {
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, cam, &local)) return false;
  const Rect r = rect->rect();
  // Edges are inclusive on all sides, so a point on the shared edge of two touching rects is
  // inside both.
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* cam, Vector3 worldPoint) {
  if (!cam) return Finite(worldPoint) ? Vector2(worldPoint.x, worldPoint.y) : Vector2();
  const Vector3 s = cam->WorldToScreenPoint(worldPoint);
  const Vector2 p(s.x, s.y);
  return Finite(p) ? p : Vector2();
}

// The root canvas's settings decide, even when a nested canvas is passed in.
Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, const Transform* elementTransform,
                                               const Canvas* canvas) {
  if (!canvas || !elementTransform || !Finite(point)) return point;
  const Canvas* root = canvas->rootCanvas();
  if (!root->pixelPerfect() || root->renderMode() == RenderMode::WorldSpace) return point;
  const Vector3 world = elementTransform->TransformPoint(Vector3(point.x, point.y, 0.0f));
  // Without a camera, world x and y already are screen pixels, so 10.4 snaps to 10. This also
  // serves camera mode when no camera is set.
  Vector3 snapped(Mathf::Round(world.x), Mathf::Round(world.y), world.z);
  if (const Camera* cam = root->renderMode() == RenderMode::ScreenSpaceCamera ? root->worldCamera() : nullptr) {
    // Round in screen pixels, then back onto the same depth in front of the camera.
    const Vector3 s = cam->WorldToScreenPoint(world);
    Ray ray;
    // The ray itself goes unused; the call only tests that the camera's projection can be inverted
    // here.
    if (!ScreenPointToRay(cam, Vector2(s.x, s.y), &ray)) return point;  // a degenerate projection
    // Keeping s.z puts the snapped point at its old depth, so only its place on the screen
    // changes.
    snapped = cam->ScreenToWorldPoint(Vector3(Mathf::Round(s.x), Mathf::Round(s.y), s.z));
  }
  const Vector3 back = elementTransform->InverseTransformPoint(snapped);
  const Vector2 adjusted(back.x, back.y);
  return Finite(adjusted) ? adjusted : point;
}

// The two corners snap independently, so the size can change: on an unscaled overlay element at
// the origin, 0.4..10.6 becomes 0..11.
Rect RectTransformUtility::PixelAdjustRect(const RectTransform* rect, const Canvas* canvas) {
  if (!rect) return Rect();
  const Rect r = rect->rect();
  if (!canvas) return r;
  const Vector2 a = PixelAdjustPoint(r.min(), rect, canvas);
  const Vector2 b = PixelAdjustPoint(r.max(), rect, canvas);
  return Rect::MinMaxRect(a.x, a.y, b.x, b.y);
}

}  // namespace engine
