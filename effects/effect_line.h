#pragma once
// EffectLine: line renderers drawn from its object to `line_from_`, straight or bent by two curves.
// On the first frame it collects every line renderer of its object and below (inactive ones too) and
// switches them to world-space points; each frame, while `line_from_` is set, the lines run from the
// object's position to that transform's. With `curve_count_` > 0 each line has `curve_count_` + 2 points
// at t = i / (curve_count_ + 1): begin + d t, pushed sideways (normalise(up x d)) by curve_x_(t) and up
// by curve_y_(t); `scale_curve_by_dist_` scales both by the distance and `scale_`. A curve without keys
// is no curve.
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/renderer.h"

class EffectLine : public engine::Behaviour {
 public:
  engine::Ref<engine::Transform> line_from_;
  int curve_count_ = 0;
  engine::AnimationCurve curve_x_;
  engine::AnimationCurve curve_y_;
  engine::Vector2 scale_{1.0f, 1.0f};
  bool scale_curve_by_dist_ = false;
  std::vector<engine::Ref<engine::LineRenderer>> line_comps_;

  EffectLine() = default;
  EffectLine(const EffectLine& other);

  void Start() override;
  void Update() override;
  // Places the object at `begin` facing back along the line and redraws every collected line.
  void SetPosition(const engine::Vector3& begin, const engine::Vector3& end);

 private:
  void Collect();
  bool collected_ = false;
  std::vector<engine::Vector3> points_;
};
