#pragma once
// SectorRenderer: a ring sector built from its fields into the mesh "SectorMesh" (marked dynamic) of
// the object's mesh filter, once when first enabled and again on each ReCalMesh.
//
//   sector->angle_start = 0; sector->angle_end = 10; sector->angle_step = 5; sector->ReCalMesh();
//   // pairs at 0 and 5 degrees and the end pair at 10: 6 vertices, 4 triangles, u = 0, 0.5, 1
//
// With s, e the angles in radians (degrees * 0.017453292): while theta (from s, adding the step in
// single precision) is below e, a pair is added: (sin theta, 0, cos theta) * radius_inner and * radius,
// texture coordinates (u, 0) and (u, 1) with u = (theta - s) / (e - s), and the two triangles to the next
// pair. The pair at e with (1, 0), (1, 1) always ends the list. An angle_start not below angle_end builds
// only the end pair.
//
// A step that cannot get theta to e (0, negative, NaN, too small to change theta, or so small that more
// than kMaxPairs pairs would be needed) builds only the end pair, logged, so the build always ends.
// The vertex lists are shared by every sector and refilled on each build.
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

class SectorRenderer : public engine::Behaviour {
 public:
  static constexpr float kDegToRad = 0.017453292f;
  static constexpr int kMaxPairs = 16384;

  SectorRenderer() = default;
  // A copy keeps the fields and builds its own mesh.
  SectorRenderer(const SectorRenderer& other)
      : engine::Behaviour(other),
        radius(other.radius),
        radius_inner(other.radius_inner),
        angle_start(other.angle_start),
        angle_end(other.angle_end),
        angle_step(other.angle_step) {}

  float radius = 1.0f;
  float radius_inner = 0.5f;
  float angle_start = -45.0f;  // degrees
  float angle_end = 45.0f;
  float angle_step = 2.0f;

  void ReCalMesh();
  const std::shared_ptr<engine::Mesh>& mesh() const { return mesh_; }

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  engine::Ref<engine::MeshFilter> mesh_filter;
  std::shared_ptr<engine::Mesh> mesh_;

  static std::vector<engine::Vector3> s_vertices;
  static std::vector<engine::Vector2> s_uvs;
  static std::vector<int> s_triangles;
};
