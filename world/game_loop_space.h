#pragma once
// GameLoopSpace: scrolls its children through a box with wrap-around, for looping scenery.
//
// UpdatePosition moves every direct child (in child order) by the change of `offset` since the last
// application and wraps it into `bounds_` per axis: p = local + delta - min, p -= floor(p / s) * s, the
// local position becomes p + min, so each coordinate stays in [min, min + s) whatever the sign or size
// of the change. An axis whose size is 0 or less (or not finite) is not wrapped: children only move
// along it. It runs when the component wakes, whenever `offset` is written (SetOffset), and after each
// animation evaluation that wrote the animated fields "m_offset.x/.y/.z" (which write `m_offset`
// only). Writing the same offset again moves nothing. A non-finite offset is refused (SetOffset returns
// false and nothing changes).
//
// Designer fields: `bounds_` (the box in the component's local space, where its children's local
// positions live; default centre (0, 0, 0), size 1) and `m_offset`. Main thread only.
#include "engine/core/behaviour.h"
#include "engine/math/bounds.h"
#include "engine/math/vector3.h"

class GameLoopSpace : public engine::Behaviour {
 public:
  engine::Bounds bounds_{engine::Vector3(0, 0, 0), engine::Vector3(1, 1, 1)};
  engine::Vector3 m_offset{0, 0, 0};

  engine::Vector3 offset() const { return m_offset; }
  bool SetOffset(const engine::Vector3& offset);
  void UpdatePosition();
  const engine::Vector3& last_offset() const { return last_offset_; }

  void Awake() override;

 private:
  engine::Vector3 last_offset_{0, 0, 0};
};
