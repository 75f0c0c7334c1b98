/*
 * Lays world-space points between two positions and gives the same list to each collected line
 * renderer. Update calls SetPosition while line_from_ is set, and a script may call it directly;
 * whichever method comes first does the collecting.
 */
#include "effects/effect_line.h"

#include <cstdint>
#include <cstring>

#include "engine/core/game_object.h"
#include "engine/math/quaternion.h"

namespace {
// The smallest positive float (bit pattern 1): a direction for a line of no length that still turns.
float TinyPositive() {
  const uint32_t bits = 1;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
}  // namespace

// The collected renderers and their flag are left out, so a copy collects those below its own
// object.
EffectLine::EffectLine(const EffectLine& other)
    : engine::Behaviour(other),
      line_from_(other.line_from_),
      curve_count_(other.curve_count_),
      curve_x_(other.curve_x_),
      curve_y_(other.curve_y_),
      scale_(other.scale_),
      scale_curve_by_dist_(other.scale_curve_by_dist_) {}

void EffectLine::Collect() {
  collected_ = true;
  line_comps_.clear();
  // Collected once: a line renderer added below the object later is not drawn by this component.
  for (engine::LineRenderer* lr : gameObject()->GetComponentsInChildren<engine::LineRenderer>(true)) {
    lr->SetUseWorldSpace(true);
    line_comps_.emplace_back(lr);
  }
}

void EffectLine::Start() {
  if (!collected_) Collect();
}

void EffectLine::Update() {
  if (!collected_) Collect();
  if (line_from_) SetPosition(transform()->position(), line_from_->position());
}

void EffectLine::SetPosition(const engine::Vector3& begin, const engine::Vector3& end) {
  if (!collected_) Collect();
  engine::Vector3 d = end - begin;
  // Measured before a zero d is replaced, so curves scaled by distance stay flat when begin equals
  // end.
  const float dist = d.magnitude();
  if (d == engine::Vector3::zero) d = engine::Vector3(TinyPositive(), 0.0f, 0.0f);
  transform()->SetPosition(begin);
  transform()->SetRotation(engine::Quaternion::LookRotation(-d));
  // Turns the far transform to face its parent's origin, in the parent's space.
  if (line_from_) line_from_->SetLocalRotation(engine::Quaternion::LookRotation(-line_from_->localPosition()));

  points_.clear();
  if (curve_count_ <= 0) {
    points_.push_back(begin);
    points_.push_back(end);
  } else {
    engine::Vector3 side = engine::Vector3::Cross(engine::Vector3::up, d).normalized();
    engine::Vector3 up = engine::Vector3::up;
    // Unscaled, a curve value is in world units. At distance 10 with scale_.y 0.2, a value of 0.5
    // lifts the point by 1.
    if (scale_curve_by_dist_) {
      side = side * (dist * scale_.x);
      up = up * (dist * scale_.y);
    }
    const bool bend_x = curve_x_.length() > 0, bend_y = curve_y_.length() > 0;
    // A script may write any count: a line holds at most what a line renderer takes.
    const int n = curve_count_ < engine::LineRenderer::kMaxPositions - 1 ? curve_count_ + 1 : engine::LineRenderer::kMaxPositions - 1;
    // A curve_count_ of 3 gives n = 4 and points at t = 0, 0.25, 0.5, 0.75 and 1. The end points
    // are bent too, so the line meets begin and end only where the curves are 0 at t = 0 and t =
    // 1.
    for (int i = 0; i <= n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(n);
      engine::Vector3 p = begin + d * t;
      if (bend_x) p = p + side * curve_x_.Evaluate(t);
      if (bend_y) p = p + up * curve_y_.Evaluate(t);
      points_.push_back(p);
    }
  }
  for (auto& lr : line_comps_) {
    if (lr) lr->SetPositions(points_);
  }
}
