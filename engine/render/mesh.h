// Mesh: vertex data and triangle lists (one per submesh), as data.
//
//   auto mesh = std::make_shared<Mesh>();
//   mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
//   mesh->SetTriangles({0, 1, 2}, 0);      // recalculates the bounds
//
// Per-vertex arrays (normals, tangents, uv, uv2, colours) are either empty or as long as the vertices;
// setting one of another length is refused (logged). Triangle indices must be below the vertex count
// and come in threes, else SetTriangles refuses them (logged) and keeps the old list. Setting vertices
// of another count clears the other per-vertex arrays and the triangles, as a shrinking mesh would
// otherwise index past its vertices.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

enum class MeshTopology { Triangles = 0, Lines = 3, Points = 5 };

class Mesh : public Object {
 public:
  Mesh() = default;
  Mesh(const Mesh&) = default;

  int vertexCount() const { return int(vertices_.size()); }
  const std::vector<Vector3>& vertices() const { return vertices_; }
  void SetVertices(std::vector<Vector3> v);
  const std::vector<Vector3>& normals() const { return normals_; }
  bool SetNormals(std::vector<Vector3> n);
  const std::vector<Vector4>& tangents() const { return tangents_; }
  bool SetTangents(std::vector<Vector4> t);
  const std::vector<Vector2>& uv() const { return uv_; }
  bool SetUVs(std::vector<Vector2> uv);
  const std::vector<Vector2>& uv2() const { return uv2_; }
  bool SetUV2s(std::vector<Vector2> uv);
  const std::vector<Color>& colors() const { return colors_; }
  bool SetColors(std::vector<Color> c);

  int subMeshCount() const { return int(submeshes_.size()); }
  // Grows or shrinks the submesh list; new submeshes are empty.
  void SetSubMeshCount(int count);
  // All submeshes' triangles, in submesh order.
  std::vector<int> triangles() const;
  // Replaces every submesh with one list.
  bool SetTriangles(std::vector<int> triangles) { SetSubMeshCount(1); return SetTriangles(std::move(triangles), 0); }
  bool SetTriangles(std::vector<int> triangles, int submesh, bool calculateBounds = true);
  const std::vector<int>& GetTriangles(int submesh) const;
  MeshTopology GetTopology(int submesh) const;
  void SetTopology(int submesh, MeshTopology t);

  const Bounds& bounds() const { return bounds_; }
  void SetBounds(const Bounds& b) { bounds_ = b; }
  void RecalculateBounds();
  // Area-weighted face normals summed per vertex, normalised.
  void RecalculateNormals();
  void Clear();
  bool isReadable() const { return true; }

 protected:
  std::shared_ptr<Object> CloneObject() const override { return std::make_shared<Mesh>(*this); }

 private:
  struct SubMesh {
    std::vector<int> indices;
    MeshTopology topology = MeshTopology::Triangles;
  };
  template <class T>
  bool CheckLength(const std::vector<T>& v, const char* what) const;
  std::vector<Vector3> vertices_, normals_;
  std::vector<Vector4> tangents_;
  std::vector<Vector2> uv_, uv2_;
  std::vector<Color> colors_;
  std::vector<SubMesh> submeshes_;
  Bounds bounds_;
};

}  // namespace engine
