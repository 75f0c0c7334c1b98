#pragma once
// EffectGroundDecal: a square or disc that drapes itself over the ground. Each enabling samples the
// ground once, on the next frame: every grid point (in the object's local x-y plane, side 1 or radius 1,
// centred; the object is turned so that the plane faces the ground) casts a ray from 10 units above it
// straight down, at most kCheckDist long, against the layer "Land"; a hit moves the point to
// ground_offset above the hit, a miss leaves it flat. The mesh is "AttachMesh" on the object's filter.
//
//   quad:   X = min(ceil(world scale x), 100) by Y = min(ceil(world scale y), 100) cells; point (i, j) at
//           (i / X - 0.5, j / Y - 0.5, 0), texture (i / X, j / Y), vertex i * (Y + 1) + j. Scaled 3 x 2:
//           a 4 x 3 grid.
//   circle: L = min(floor(m * 0.7 * (1 - inner_circle_ratio)) + 2, 25) rings and C = min(floor(m) + 18,
//           60) spokes (m the larger world scale); spoke i at 360 / C * i degrees, ring j at radius
//           inner + (1 - inner) * j / (L - 1); texture (i / C, j / (L - 1)), vertex i * L + j.
// A world scale below 1 (zero or negative) still builds one cell across, never 0 / 0.
// The grid lists are shared by every decal and refilled on each build.
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

class EffectGroundDecal : public engine::Behaviour {
 public:
  enum class Shape { quad = 0, circle = 1 };
  static constexpr float kCheckDist = 20.0f;
  static constexpr int kMaxQuadCells = 100, kMaxRings = 25, kMaxSpokes = 60;

  EffectGroundDecal() = default;
  // A copy keeps the designer values and builds its own mesh.
  EffectGroundDecal(const EffectGroundDecal& other)
      : engine::Behaviour(other),
        ground_offset(other.ground_offset),
        model_shape(other.model_shape),
        inner_circle_ratio(other.inner_circle_ratio) {}

  // Designer values.
  float ground_offset = 0.1f;
  Shape model_shape = Shape::quad;
  float inner_circle_ratio = 0.0f;

  const std::shared_ptr<engine::Mesh>& groundMesh() const { return ground_mesh; }

  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  void Build();
  void BuildQuad();
  void BuildCircle();
  engine::Vector3 Ground(engine::Vector3 q) const;

  engine::Ref<engine::MeshFilter> mesh_filter;
  std::shared_ptr<engine::Mesh> ground_mesh;
  int layer_mask = 0;
  bool need_update = true;

  static std::vector<engine::Vector3> s_vertices;
  static std::vector<engine::Vector2> s_uvs;
  static std::vector<int> s_triangles;
};
