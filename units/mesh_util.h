// MeshUtil: two shared helper meshes, made on first request and kept (made again if destroyed).
// Both have the triangles 0, 1, 2, 2, 1, 3 and the texture coordinates (0, 1), (1, 1), (0, 0), (1, 0)
// for their vertices in order, so a picture drawn with them is flipped vertically.
//   GetRectMesh: the unit square (0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0);
//   GetQuadMesh: the square (-1, -1, 0), (1, -1, 0), (-1, 1, 0), (1, 1, 0).
// Callers share them: do not change them. Main thread only.
#pragma once

#include <memory>

#include "engine/render/mesh.h"

class MeshUtil {
 public:
  static std::shared_ptr<engine::Mesh> GetRectMesh();
  static std::shared_ptr<engine::Mesh> GetQuadMesh();
};
