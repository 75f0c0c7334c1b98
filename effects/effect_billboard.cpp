/*
 * Turns the object to the current camera's viewing direction just before it is rendered, so the
 * facing follows whichever camera is drawing.
 */
#include "effects/effect_billboard.h"

#include "engine/core/transform.h"
#include "engine/math/quaternion.h"

void EffectBillboard::OnWillRenderObject() {
  const engine::Camera* cam = engine::Camera::current();
  if (!cam || !cam->transform()) return;
  Face(cam->transform()->forward());
}

bool EffectBillboard::Face(const engine::Vector3& forward) {
  engine::Vector3 f = forward;
  switch (type_) {
    case BillboardType::Normal:
      break;
    case BillboardType::Vertical:
      // Dropping the height keeps the object upright when the camera looks up or down.
      f.y = 0.0f;
      break;
    default:
      return false;
  }
  // Multiplied on the right, offset_ turns the object about its own axes after it faces the
  // camera.
  transform()->SetRotation(engine::Quaternion::LookRotation(f, engine::Vector3::up) * engine::Quaternion::Euler(offset_));
  return true;
}
