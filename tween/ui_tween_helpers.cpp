/*
 * Converts another object's world place or rotation into values relative to a parent, for use as
 * tween start and end values.
 */
#include "tween/ui_tween_helpers.h"

#include "engine/gui/rect_transform_utility.h"
#include "engine/math/quaternion.h"

namespace ui_tween {

engine::Vector3 LocalPointInRect(engine::RectTransform* parent, engine::GameObject* go, engine::Camera* camera) {
  const engine::Vector2 screen = engine::RectTransformUtility::WorldToScreenPoint(camera, go->transform()->position());
  engine::Vector2 p;
  engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(parent, screen, camera, &p);
  return engine::Vector3(p.x, p.y, 0.0f);
}

engine::Vector3 AnglesUnderParent(engine::Transform* own, engine::GameObject* go) {
  engine::Transform* parent = own->parent();
  // With the parent turned 30 degrees about z and go turned 90, the result is 60 about z.
  const engine::Quaternion inv = parent ? engine::Quaternion::Inverse(parent->rotation()) : engine::Quaternion::identity;
  return (inv * go->transform()->rotation()).eulerAngles();
}

}  // namespace ui_tween
