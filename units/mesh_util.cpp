/*
 * Builds two flat squares that differ in their lower corner value, and hands out one shared
 * instance of each for as long as it lives.
 */
#include "units/mesh_util.h"

#include <vector>

namespace {

using engine::Vector2;
using engine::Vector3;

// lo is the left and bottom edge; the right and top edge is 1.
std::shared_ptr<engine::Mesh> Make(float lo) {
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->SetVertices({Vector3(lo, lo, 0), Vector3(1, lo, 0), Vector3(lo, 1, 0), Vector3(1, 1, 0)});
  mesh->SetUVs({Vector2(0, 1), Vector2(1, 1), Vector2(0, 0), Vector2(1, 0)});
  mesh->SetTriangles({0, 1, 2, 2, 1, 3});
  return mesh;
}

// Kept for the whole run and never destroyed at exit (engine objects must not outlive the engine).
std::shared_ptr<engine::Mesh> Kept(std::shared_ptr<engine::Mesh>*& slot, float lo) {
  if (!slot) slot = new std::shared_ptr<engine::Mesh>();
  // A held pointer can refer to a mesh the engine has already destroyed, so a null check alone is
  // not enough.
  if (!*slot || (*slot)->IsDestroyed()) *slot = Make(lo);
  return *slot;
}

}  // namespace

std::shared_ptr<engine::Mesh> MeshUtil::GetRectMesh() {
  static std::shared_ptr<engine::Mesh>* rect_mesh = nullptr;
  return Kept(rect_mesh, 0);
}

std::shared_ptr<engine::Mesh> MeshUtil::GetQuadMesh() {
  static std::shared_ptr<engine::Mesh>* quad_mesh = nullptr;
  return Kept(quad_mesh, -1);
}
