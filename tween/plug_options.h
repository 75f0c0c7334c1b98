// Options of the value plugins, one struct per value kind. Each is a plain value with `Reset`, which the
// tween calls at construction.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"

namespace Tweening {

enum class AxisConstraint : int32_t { None = 0, X = 1, Y = 2, Z = 3, W = 4, ROT = 5 };
enum class RotateMode : int32_t { Fast = 0, FastBeyond360 = 1, WorldAxisAdd = 2, LocalAxisAdd = 3 };

struct FloatOptions {
  bool snapping = false;  // round the written value to the nearest integer (halves to even)
  void Reset() { snapping = false; }
};

struct VectorOptions {
  AxisConstraint axis_constraint_ = AxisConstraint::None;  // animate one component only (or ROT: as rotation)
  bool snapping_ = false;
  void Reset() {
    axis_constraint_ = AxisConstraint::None;
    snapping_ = false;
  }
};

struct QuaternionOptions {
  RotateMode rotate_mode_ = RotateMode::Fast;  // the only field the rotation plugin reads
  AxisConstraint axis_constraint_ = AxisConstraint::None;
  engine::Vector3 up_{};
  void Reset() {
    rotate_mode_ = RotateMode::Fast;
    axis_constraint_ = AxisConstraint::None;
    up_ = engine::Vector3();
  }
};

}  // namespace Tweening
