/*
 * Builds a grid mesh whose points are dropped onto the ground by ray casts. OnEnable makes the
 * mesh once and raises need_update; the next Update lowers the flag and has Build refill the
 * static lists, through BuildQuad or BuildCircle, and pass them to the mesh. An object that moves
 * while enabled keeps its old shape until it is enabled again.
 */
#include "effects/effect_ground_decal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/game_object.h"
#include "engine/core/physics.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/physics/layer_mask.h"

using engine::Vector2;
using engine::Vector3;

std::vector<Vector3> EffectGroundDecal::s_vertices;
std::vector<Vector2> EffectGroundDecal::s_uvs;
std::vector<int> EffectGroundDecal::s_triangles;

namespace {

// Cells across a world scale: at least one, at most `cap`.
int Cells(float scale, int cap) {
  const int n = engine::Mathf::CeilToInt(scale);
  return std::clamp(n, 1, cap);
}

}  // namespace

void EffectGroundDecal::Awake() { mesh_filter = GetComponent<engine::MeshFilter>(); }

void EffectGroundDecal::OnEnable() {
  // The first enabling makes the mesh and looks up the layer; later ones reuse both. Awake has to
  // have found the filter by then, as the mesh is put on it only here.
  if (!ground_mesh) {
    ground_mesh = std::make_shared<engine::Mesh>();
    ground_mesh->SetName("AttachMesh");
    layer_mask = engine::LayerMask::GetMask({"Land"});
    if (engine::MeshFilter* f = mesh_filter.Get()) f->SetMesh(ground_mesh);
  }
  need_update = true;
}

void EffectGroundDecal::Update() {
  if (!need_update) return;
  need_update = false;
  ground_mesh->Clear();
  Build();
}

Vector3 EffectGroundDecal::Ground(Vector3 q) const {
  const engine::Transform* t = transform();
  engine::RaycastHit hit;
  // Starting 10 above with a reach of 20 finds ground up to 10 above or below the point: at height
  // 3 the ray runs from 13 to -7.
  const Vector3 from = t->TransformPoint(q) + Vector3(0.0f, 10.0f, 0.0f);
  if (engine::Physics::Raycast(from, Vector3(0.0f, -1.0f, 0.0f), &hit, kCheckDist, layer_mask)) {
    // The offset is added in world space, before the way back, so the object's scale and turn do
    // not change it.
    return t->InverseTransformPoint(hit.point + Vector3(0.0f, ground_offset, 0.0f));
  }
  return q;
}

void EffectGroundDecal::Build() {
  s_vertices.clear();
  s_uvs.clear();
  s_triangles.clear();
  if (model_shape == Shape::circle) {
    BuildCircle();
  } else {
    BuildQuad();
  }
  ground_mesh->SetVertices(s_vertices);
  ground_mesh->SetUVs(s_uvs);
  ground_mesh->SetTriangles(s_triangles);
}

void EffectGroundDecal::BuildQuad() {
  const Vector3 scale = transform()->lossyScale();
  const int X = Cells(scale.x, kMaxQuadCells), Y = Cells(scale.y, kMaxQuadCells);
  for (int i = 0; i <= X; ++i) {
    for (int j = 0; j <= Y; ++j) {
      const float u = static_cast<float>(i) / static_cast<float>(X), v = static_cast<float>(j) / static_cast<float>(Y);
      s_vertices.push_back(Ground(Vector3(u - 0.5f, v - 0.5f, 0.0f)));
      s_uvs.emplace_back(u, v);
      if (i < X && j < Y) {
        // n is the same j one column on. With Y = 2, cell (1, 1) has c = 4 and n = 7: triangles 4
        // 5 7 and 5 8 7.
        const int c = i * (Y + 1) + j, n = c + Y + 1;
        s_triangles.insert(s_triangles.end(), {c, c + 1, n, c + 1, n + 1, n});
      }
    }
  }
}

void EffectGroundDecal::BuildCircle() {
  const Vector3 scale = transform()->lossyScale();
  const float m = std::max(scale.x, scale.y);
  const float inner = inner_circle_ratio;
  // With m = 8 and no inner circle, 5.6 floors to 5: 7 rings, and 26 spokes below. The minimum of
  // 2 keeps L - 1 from being zero in t.
  const int L = std::clamp(engine::Mathf::FloorToInt(m * 0.7f * (1.0f - inner)) + 2, 2, kMaxRings);
  const int C = std::clamp(engine::Mathf::FloorToInt(m) + 18, 1, kMaxSpokes);
  constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
  // Spoke C lies on spoke 0 but needs its own vertices, because its texture u is 1 instead of 0.
  for (int i = 0; i <= C; ++i) {
    const float a = 360.0f / static_cast<float>(C) * static_cast<float>(i) * kDegToRad;
    const Vector3 dir(std::cos(a), std::sin(a), 0.0f);
    for (int j = 0; j < L; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(L - 1);
      s_vertices.push_back(Ground(dir * (inner + (1.0f - inner) * t)));
      s_uvs.emplace_back(static_cast<float>(i) / static_cast<float>(C), t);
      if (i < C && j < L - 1) {
        const int a0 = i * L + j, b0 = (i + 1) * L + j;
        s_triangles.insert(s_triangles.end(), {a0, a0 + 1, b0, a0 + 1, b0 + 1, b0});
      }
    }
  }
}
