#pragma once
// EffectBillboard: turns its object to the camera about to render it. `Normal` faces along the camera's
// forward direction with world up, `Vertical` only turns about the vertical axis (stays upright); the
// result is then rotated by `offset_` (Euler angles, degrees).
#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"

enum class BillboardType { Normal = 0, Vertical = 1 };

class EffectBillboard : public engine::Behaviour, public engine::RenderCallbacks {
 public:
  BillboardType type_ = BillboardType::Normal;
  engine::Vector3 offset_;

  void OnWillRenderObject() override;
  // The turn for a camera looking along `forward`; false leaves the object as it is.
  bool Face(const engine::Vector3& forward);
};
