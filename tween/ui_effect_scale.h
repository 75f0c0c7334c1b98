#pragma once
// UIEffectScale: keeps child effects in proportion with their rectangle. When the component awakes it
// records each child's local scale; whenever the rectangle changes size, child i gets
// (w / default_width_ x recorded x, h / default_height_ x recorded y, recorded z). Children added later
// keep their own scale. A default size of 0 or less leaves that axis at its recorded value.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/rect_transform.h"
#include "engine/core/transform.h"
#include "engine/math/vector3.h"

class UIEffectScale : public engine::Behaviour, public engine::TransformCallbacks {
 public:
  float default_width_ = 0.0f;
  float default_height_ = 0.0f;
  std::vector<engine::Vector3> scale_list_;
  engine::Ref<engine::RectTransform> rect_;

  UIEffectScale() = default;
  // A copy records its own children when it awakes.
  UIEffectScale(const UIEffectScale& other);

  void Awake() override;
  void OnRectTransformDimensionsChange() override;
};
