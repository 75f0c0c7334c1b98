#include "engine/gui/rect_transform_utility.h"

#include <cmath>

#include "engine/gui/canvas.h"
#include "engine/math/mathf.h"
#include "engine/math/plane.h"

namespace engine {
namespace {

bool Finite(Vector2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

Ray RectTransformUtility::ScreenPointToRay(const Camera* cam, Vector2 screenPoint) {
  (void)cam;  // only overlay canvases until cameras exist: the ray runs along +Z
  return Ray(Vector3(screenPoint.x, screenPoint.y, -100.0f), Vector3::forward);
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              const Camera* cam, Vector3* worldPoint) {
  if (!rect || !Finite(screenPoint)) return false;
  const Ray ray = ScreenPointToRay(cam, screenPoint);
  const Vector3 normal = rect->rotation() * Vector3::back;
  const Plane plane(normal, rect->position());
  const float vdot = Vector3::Dot(ray.direction, plane.normal);
  if (Mathf::Approximately(vdot, 0.0f)) return false;
  // Without a camera the ray is a projection line: a plane behind its origin still counts.
  const float t = (-Vector3::Dot(ray.origin, plane.normal) - plane.distance) / vdot;
  if (cam && t <= 0.0f) return false;
  if (worldPoint) *worldPoint = ray.GetPoint(t);
  return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              const Camera* cam, Vector2* localPoint) {
  Vector3 world;
  if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, &world)) return false;
  const Vector3 local = rect->InverseTransformPoint(world);
  if (localPoint) *localPoint = Vector2(local.x, local.y);
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint,
                                                        const Camera* cam) {
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, cam, &local)) return false;
  const Rect r = rect->rect();
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* cam, Vector3 worldPoint) {
  (void)cam;
  return Vector2(worldPoint.x, worldPoint.y);
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, const Transform* elementTransform,
                                               const Canvas* canvas) {
  if (!canvas || !elementTransform) return point;
  const Canvas* root = canvas->rootCanvas();
  if (!root->pixelPerfect() || root->renderMode() == RenderMode::WorldSpace) return point;
  const Vector3 world = elementTransform->TransformPoint(Vector3(point.x, point.y, 0.0f));
  const Vector3 snapped(Mathf::Round(world.x), Mathf::Round(world.y), world.z);
  const Vector3 back = elementTransform->InverseTransformPoint(snapped);
  return Vector2(back.x, back.y);
}

Rect RectTransformUtility::PixelAdjustRect(const RectTransform* rect, const Canvas* canvas) {
  if (!rect) return Rect();
  const Rect r = rect->rect();
  if (!canvas) return r;
  const Vector2 a = PixelAdjustPoint(r.min(), rect, canvas);
  const Vector2 b = PixelAdjustPoint(r.max(), rect, canvas);
  return Rect::MinMaxRect(a.x, a.y, b.x, b.y);
}

}  // namespace engine
