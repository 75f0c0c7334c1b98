/*
 * Builds a flat ring sector as pairs of an inner and an outer vertex, joined by two triangles per
 * step. The first OnEnable creates the mesh, hands it to the filter found in Awake and fills it;
 * after later changes to the fields ReCalMesh has to be called again.
 */
#include "effects/sector_renderer.h"

#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"

using engine::Vector2;
using engine::Vector3;

// Scratch buffers shared by all instances and refilled by each ReCalMesh, so two calls must not
// overlap.
std::vector<Vector3> SectorRenderer::s_vertices;
std::vector<Vector2> SectorRenderer::s_uvs;
std::vector<int> SectorRenderer::s_triangles;

void SectorRenderer::Awake() { mesh_filter = GetComponent<engine::MeshFilter>(); }

void SectorRenderer::OnEnable() {
  if (mesh_) return;
  mesh_ = std::make_shared<engine::Mesh>();
  mesh_->SetName("SectorMesh");
  mesh_->MarkDynamic();
  if (engine::MeshFilter* f = mesh_filter.Get()) f->SetSharedMesh(mesh_);
  ReCalMesh();
}

void SectorRenderer::OnDestroy() {
  if (mesh_) engine::Object::DestroyImmediate(mesh_.get());
  mesh_.reset();
}

void SectorRenderer::ReCalMesh() {
  if (!mesh_) return;
  s_vertices.clear();
  s_uvs.clear();
  s_triangles.clear();
  const float s = angle_start * kDegToRad, e = angle_end * kDegToRad;
  const float step = angle_step * kDegToRad;
  float theta = s;
  int pairs = 0;
  while (theta < e) {
    const float next = theta + step;
    // Catches a zero, negative or NaN step and one too small to change theta, which would loop
    // forever.
    if (!(next > theta) || pairs >= kMaxPairs) {
      engine::Debug::LogError("SectorRenderer.ReCalMesh: a step of " + std::to_string(angle_step) +
                              " degrees does not get from " + std::to_string(angle_start) + " to " +
                              std::to_string(angle_end) + "; only the end is built");
      s_vertices.clear();
      s_uvs.clear();
      s_triangles.clear();
      break;
    }
    const Vector3 dir(std::sin(theta), 0.0f, std::cos(theta));
    const int i = static_cast<int>(s_vertices.size());
    s_vertices.push_back(dir * radius_inner);
    s_vertices.push_back(dir * radius);
    // The loop condition guarantees e > s, so this never divides by zero.
    const float u = (theta - s) / (e - s);
    s_uvs.emplace_back(u, 0.0f);
    s_uvs.emplace_back(u, 1.0f);
    // i + 2 and i + 3 belong to the following pair, which the end pair below supplies for the last
    // step. 0 to 90 by 40 gives pairs at 0, 40, 80 and 90: 8 vertices, 18 indices.
    s_triangles.insert(s_triangles.end(), {i, i + 1, i + 3, i, i + 3, i + 2});
    theta = next;
    ++pairs;
  }
  const Vector3 dir(std::sin(e), 0.0f, std::cos(e));
  s_vertices.push_back(dir * radius_inner);
  s_vertices.push_back(dir * radius);
  s_uvs.emplace_back(1.0f, 0.0f);
  s_uvs.emplace_back(1.0f, 1.0f);
  mesh_->Clear();
  mesh_->SetVertices(s_vertices);
  mesh_->SetUVs(s_uvs);
  mesh_->SetTriangles(s_triangles);
}
