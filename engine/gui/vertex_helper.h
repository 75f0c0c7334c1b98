// VertexHelper: the vertex builder a graphic fills when it rebuilds its mesh, and mesh modifiers edit.
//
//   void MyGraphic::OnPopulateMesh(VertexHelper& vh) {
//     vh.Clear();
//     vh.AddVert(Vector3(0, 0, 0), Color32(255, 255, 255, 255), Vector2(0, 0));
//     ... vh.AddTriangle(0, 1, 2);
//   }
//
// Vertices carry position, colour32, four UV channels, normal and tangent (UIVertex). Three shapes:
//   - indexed: AddVert + AddTriangle (indices must be below currentVertCount, else refused and logged);
//   - quads: AddUIVertexQuad takes four vertices in order and adds the triangles (0,1,2) and (2,3,0);
//   - streams: AddUIVertexStream(verts, indices) appends both (indices relative to the appended block);
//     AddUIVertexTriangleStream(list) takes every three vertices as one triangle.
// GetUIVertexStream writes the triangle list (three vertices per triangle, no indices) into a list the
// caller owns, which modifiers edit in place and hand back with Clear + AddUIVertexTriangleStream.
// PopulateUIVertex / SetUIVertex read and write one vertex by index (refused out of range).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

class Mesh;

struct UIVertex {
  Vector3 position;
  Vector3 normal{0.0f, 0.0f, -1.0f};
  Vector4 tangent{1.0f, 0.0f, 0.0f, -1.0f};
  Color32 color{255, 255, 255, 255};
  Vector4 uv0, uv1, uv2, uv3;

  static UIVertex simpleVert() { return UIVertex(); }
};

class VertexHelper {
 public:
  VertexHelper() = default;

  void Clear();
  int currentVertCount() const { return static_cast<int>(verts_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }

  void AddVert(const Vector3& position, Color32 color, Vector2 uv0);
  void AddVert(const Vector3& position, Color32 color, Vector4 uv0, Vector4 uv1, Vector3 normal, Vector4 tangent);
  void AddVert(const UIVertex& v) { verts_.push_back(v); }
  // False (logged) when an index is not a vertex yet.
  bool AddTriangle(int i0, int i1, int i2);
  // Four vertices: top-left, top-right, bottom-right, bottom-left order is the caller's; two triangles.
  void AddUIVertexQuad(const UIVertex (&quad)[4]);
  bool AddUIVertexStream(const std::vector<UIVertex>& verts, const std::vector<int>& indices);
  // Every three vertices one triangle; a trailing incomplete triangle is dropped.
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& verts);
  // The triangle list, three vertices per triangle; `out` is cleared first.
  void GetUIVertexStream(std::vector<UIVertex>& out) const;

  bool PopulateUIVertex(UIVertex& out, int index) const;
  bool SetUIVertex(const UIVertex& v, int index);

  const std::vector<UIVertex>& vertices() const { return verts_; }
  const std::vector<int>& indices() const { return indices_; }
  // The lists themselves, for modifiers that grow the mesh in place (an outline appends copies); the
  // caller keeps every index below the vertex count.
  std::vector<UIVertex>& editVertices() { return verts_; }
  std::vector<int>& editIndices() { return indices_; }
  // Positions, colours, uv0/uv1 (xy), normals, tangents and triangles into `mesh` (replacing it).
  void FillMesh(Mesh& mesh) const;

 private:
  std::vector<UIVertex> verts_;
  std::vector<int> indices_;
};

}  // namespace engine
