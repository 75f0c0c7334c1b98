/*
 * Narrows an image's hit test to a polygon collider by converting the screen point to world space.
 * Awake caches both components; the hit test falls back to a lookup when a cached one is missing.
 */
#include "ui/ui_polygon_image.h"

#include "engine/core/game_object.h"
#include "engine/gui/rect_transform_utility.h"

void UIPolygonImage::Awake() {
  engine::Image::Awake();
  collider_comp_ = GetComponent<engine::PolygonCollider2D>();
  rect_comp_ = GetComponent<engine::RectTransform>();
}

bool UIPolygonImage::IsRaycastLocationValid(engine::Vector2 screen_point, const engine::Camera* event_camera) const {
  const engine::PolygonCollider2D* collider = collider_comp_.Get();
  // Repeated on each test while the cache is empty, since this const method does not store the
  // result.
  if (!collider) collider = GetComponent<engine::PolygonCollider2D>();
  if (!collider) return engine::Image::IsRaycastLocationValid(screen_point, event_camera);
  const engine::RectTransform* rect = rect_comp_ ? rect_comp_.Get() : GetComponent<engine::RectTransform>();
  engine::Vector3 world;
  if (!rect || !engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, screen_point, event_camera, &world)) {
    return false;
  }
  return collider->OverlapPoint(engine::Vector2(world.x, world.y));
}
