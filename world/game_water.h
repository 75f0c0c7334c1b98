#pragma once
// GameWater: a box of water hanging below its object's origin. Each frame it tests whether the main
// camera (GameSceneMgr::mainCamera) is inside and, when that changes, appends event 851 (ET_Trigger)
// without a tag:
//   entering: ["Water", this component, color, start_dist, end_dist]
//   leaving:  ["Water", this component]
// The test runs in the component's local space (rotation and scale of the object count); the camera is
// inside when its squared distance to `bounds_` is at most kInsideSqrDistance (on the surface or up to
// about 0.014 outside it). `is_active` starts false, so a camera that starts inside raises the entering
// event on the first frame. Without a main camera nothing is tested and nothing changes.
//
// GameWaterEdge: a water edge as data: a Bezier curve and the parameters an authoring tool meshes it
// with (`step`, `error`, `width`, `uv_tile`; nothing at run time reads them). Reset() gives the curve the
// authoring tool's two starting nodes.
//
// Designer fields: GameWater's `size_` (which also sets `bounds_`, as validating it in the authoring
// tool does), `bounds_`, `grid_size_`, `check_height_`, `lod_threshold`, `color`, `start_dist`,
// `end_dist`; GameWaterEdge's `curve_` (see ReadBezierCurve), `step`, `error`, `width`,
// `uv_tile`. Main thread only.
#include "engine/core/behaviour.h"
#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "world/bezier_curve.h"

class GameWater : public engine::Behaviour {
 public:
  static constexpr float kInsideSqrDistance = 0.0002f;

  engine::Vector3 size_{10, 3, 10};
  engine::Bounds bounds_{engine::Vector3(0, -1.5f, 0), engine::Vector3(10, 3, 10)};
  float grid_size_ = 1.0f;
  float check_height_ = 100.0f;
  float lod_threshold = 1.0f;
  engine::Color color{0, 1, 1, 1};
  float start_dist = -20.0f;
  float end_dist = 50.0f;
  bool is_active = false;

  // The authoring tool's validation: the box takes `size_` and hangs below the origin.
  void OnValidate();
  void Update() override;
};

class GameWaterEdge : public engine::Component {
 public:
  BezierCurve curve_;
  int step = 5;
  float error = 0.05f;
  float width = 1.0f;
  float uv_tile = 1.0f;

  // The authoring tool's reset: the curve becomes the two nodes of AddNode(0), AddNode(1).
  void Reset();
};
