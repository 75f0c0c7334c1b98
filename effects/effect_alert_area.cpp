/*
 * Keeps two independent halves up to date: the ring mesh, rebuilt from angle, hole and border, and
 * the texture property, derived from the progress. The first Update applies both once; after that
 * SetParam refreshes only the mesh and SetProgress only the property. A designer field written
 * directly therefore shows only when the matching half is next refreshed. The renderer is found in
 * Awake, so progress set earlier is just stored until that first Update.
 */
#include "effects/effect_alert_area.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"

using engine::Vector2;
using engine::Vector3;

void EffectAlertArea::Awake() { renderer_ = GetComponent<engine::Renderer>(); }

void EffectAlertArea::Update() {
  if (!need_update_) return;
  need_update_ = false;
  UpdateMesh();
  UpdateProperty();
}

void EffectAlertArea::SetParam(float angle, float hole) {
  if (!std::isfinite(angle) || !std::isfinite(hole)) {
    engine::Debug::LogError("EffectAlertArea.SetParam: angle " + std::to_string(angle) + " and hole " +
                            std::to_string(hole) + " must be finite numbers");
    return;
  }
  angle_ = angle;
  hole_ = hole;
  UpdateMesh();
}

void EffectAlertArea::SetProgress(float progress, bool progress_inverse) {
  progress_ = progress;
  progress_inverse_ = progress_inverse;
  UpdateProperty();
}

// The mesh is created and given to the filter once; later rebuilds refill the same object, so the
// filter need not be told again.
void EffectAlertArea::UpdateMesh() {
  if (!mesh_) {
    mesh_ = std::make_shared<engine::Mesh>();
    mesh_->SetName("EffectAlertAreaMesh");
    if (auto* filter = GetComponent<engine::MeshFilter>()) filter->SetSharedMesh(mesh_);
  }
  if (shape_ == Shape::circle) BuildCircle();
}

void EffectAlertArea::BuildCircle() {
  // The size is worked out in double before anything is converted to int or allocated, so a huge
  // angle is caught here first. The defaults give 50 by 3 segments, 51 * 4 = 204 vertices.
  const double h_exact = static_cast<double>(angle_) * vertex_count_horizontal_;
  const double v_exact = std::ceil((1.0 - static_cast<double>(hole_)) * vertex_count_vertical_);
  const double count = (h_exact + 1) * (v_exact + 1);
  std::vector<Vector3> verts;
  std::vector<Vector2> uvs;
  std::vector<int> tris;
  // Written as a negated test so that a NaN count, possible when the fields are set directly, is
  // refused too.
  if (!(count <= kMaxVertices)) {
    engine::Debug::LogError("EffectAlertArea: " + std::to_string(h_exact) + " by " + std::to_string(v_exact) +
                            " segments are more than " + std::to_string(kMaxVertices) + " vertices; nothing built");
  } else {
    const int H = engine::Mathf::RoundToInt(angle_ * static_cast<float>(vertex_count_horizontal_));
    const int V = engine::Mathf::CeilToInt((1.0f - hole_) * static_cast<float>(vertex_count_vertical_));
    constexpr float kPi = std::numbers::pi_v<float>;
    const engine::Vector4 b = border_;
    // Borders enlarge the mesh while the part inside the margins keeps its size. With angle_ 0.25
    // and border x and z both 0.25, A is 4: theta runs from pi/2 to -pi/2, and the middle half of
    // the texture still covers pi/4 to -pi/4.
    const float A = 2.0f / (1.0f - b.x - b.z);
    const float R = (1.0f - hole_) / (1.0f - b.y - b.w);
    const float theta0 = angle_ * kPi * (1.0f + b.x * A);
    const float r0 = 1.0f + b.w * R;
    // H = 0 has no arc to divide; V = 0 keeps the one ring at r0 (no 0 / 0 in its step or coordinate).
    if (H > 0 && V >= 0) {
      const float step = angle_ * A * kPi / static_cast<float>(H);
      const float radius_step = V > 0 ? R / static_cast<float>(V) : 0.0f;
      for (int i = 0; i <= H; ++i) {
        const float theta = theta0 - static_cast<float>(i) * step;
        const Vector3 dir(std::sin(theta), 0.0f, std::cos(theta));
        for (int k = 0; k <= V; ++k) {
          verts.push_back(dir * (r0 - static_cast<float>(k) * radius_step));
          uvs.emplace_back(static_cast<float>(i) / static_cast<float>(H),
                           V > 0 ? 1.0f - static_cast<float>(k) / static_cast<float>(V) : 1.0f);
          // Two triangles join this vertex to the previous column and row, so the first of each
          // adds none. With V = 3, i = 1, k = 1: c = 5 and p = 1, giving (5, 4, 1) and (1, 4, 0).
          if (i >= 1 && k >= 1) {
            const int c = i * (V + 1) + k;
            const int p = c - V - 1;
            tris.insert(tris.end(), {c, c - 1, p, p, c - 1, p - 1});
          }
        }
      }
    }
  }
  // Clearing first keeps old triangles from pointing into a shorter new vertex list. It also
  // empties the mesh when the size was refused, so the former shape does not linger.
  mesh_->Clear();
  mesh_->SetVertices(std::move(verts));
  mesh_->SetUVs(std::move(uvs));
  mesh_->SetTriangles(std::move(tris));
}

void EffectAlertArea::UpdateProperty() {
  engine::Renderer* r = renderer_.Get();
  if (!r) return;
  if (!prop_block_) prop_block_ = std::make_unique<engine::MaterialPropertyBlock>();
  const float f = engine::Mathf::Clamp01(1.0f - progress_);
  // Read as scale then offset, the plain form maps v 0..1 to f..f + 1, and the inverse form maps
  // it to f + 1..f, the same range from the other edge.
  prop_block_->SetVector("_MainTex_ST", progress_inverse_ ? engine::Vector4(1, -1, 0, f + 1.0f)
                                                          : engine::Vector4(1, 1, 0, f));
  r->SetPropertyBlock(*prop_block_);
}
