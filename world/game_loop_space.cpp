#include "world/game_loop_space.h"

#include <cmath>

#include "engine/core/transform.h"

namespace {

bool Finite(const engine::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// v (already less the box's min) wrapped into [0, size) for a positive size; in double, so a value just
// below 0 cannot round up to size itself.
float Wrap(float v, float size) {
  const double s = size;
  double r = v - std::floor(v / s) * s;
  if (r >= s || r < 0.0) r = 0.0;
  return static_cast<float>(r);
}

}  // namespace

void GameLoopSpace::Awake() { UpdatePosition(); }

bool GameLoopSpace::SetOffset(const engine::Vector3& offset) {
  if (!Finite(offset)) return false;
  m_offset = offset;
  UpdatePosition();
  return true;
}

void GameLoopSpace::UpdatePosition() {
  if (!Finite(m_offset)) m_offset = last_offset_;
  const engine::Vector3 delta = m_offset - last_offset_;
  last_offset_ = m_offset;
  engine::Transform* self = transform();
  if (!self) return;
  const engine::Vector3 mn = bounds_.min(), size = bounds_.size();
  for (int i = 0; i < self->childCount(); ++i) {
    engine::Transform* child = self->GetChild(i);
    if (!child) continue;
    const engine::Vector3 p = child->localPosition() + delta;
    engine::Vector3 local;
    for (int axis = 0; axis < 3; ++axis) {
      const bool wraps = size[axis] > 0.0f && std::isfinite(size[axis]);
      local[axis] = wraps ? Wrap(p[axis] - mn[axis], size[axis]) + mn[axis] : p[axis];
    }
    child->SetLocalPosition(local);
  }
}
