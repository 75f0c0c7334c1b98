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
//
// Skinning data: boneWeights (four bone slots a vertex, empty or one per vertex) and bindposes (one
// matrix per bone slot). CombineMeshes merges CombineInstances (mesh, sub-mesh, transform) into this
// mesh: with mergeSubMeshes one sub-mesh, else one per instance; with useMatrices the positions (and
// normals) go through each instance's transform. Per-vertex arrays present in some sources only are
// filled with zeros (colours with white) for the others; bone weights keep their bone slots.
//
// UploadMeshData(true) drops the CPU copy: isReadable turns false, the data stays drawable (the engine
// keeps its device copy), and reading it for scripts or changing it logs an error and changes nothing
// (CheckReadable tells whether a read may go ahead).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

enum class MeshTopology { Triangles = 0, Lines = 3, Points = 5 };

struct BoneWeight {
  int boneIndex0 = 0, boneIndex1 = 0, boneIndex2 = 0, boneIndex3 = 0;
  float weight0 = 0, weight1 = 0, weight2 = 0, weight3 = 0;
  friend bool operator==(const BoneWeight&, const BoneWeight&) = default;
};

class Mesh;

struct CombineInstance {
  std::shared_ptr<Mesh> mesh;
  int subMeshIndex = 0;
  Matrix4x4 transform = Matrix4x4::identity;
};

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
  const std::vector<Vector2>& uv3() const { return uv3_; }
  bool SetUV3s(std::vector<Vector2> uv);
  const std::vector<Vector2>& uv4() const { return uv4_; }
  bool SetUV4s(std::vector<Vector2> uv);
  // Channel 0..3 (uv, uv2, uv3, uv4); another channel is refused (logged).
  bool SetUVs(int channel, std::vector<Vector2> uv);
  const std::vector<Vector2>& GetUVs(int channel) const;
  const std::vector<BoneWeight>& boneWeights() const { return bone_weights_; }
  bool SetBoneWeights(std::vector<BoneWeight> w);
  // Change the bone weights or a uv channel (0..3) where they are, through a span over the current values,
  // which keeps their count: for large arrays a fresh copy costs more than the change. False (logged) when
  // not readable or for another channel. Bone weights the edit leaves with a negative index are dropped
  // (logged) and the call returns false.
  template <class F>
  bool EditBoneWeights(F&& edit) {
    if (!CheckReadable("EditBoneWeights")) return false;
    edit(std::span<BoneWeight>(bone_weights_));
    return EditedBoneWeights();
  }
  template <class F>
  bool EditUVs(int channel, F&& edit) {
    if (!CheckReadable("EditUVs")) return false;
    std::vector<Vector2>* uv = MutableUVs(channel);
    if (!uv) {
      LogNoUVChannel("EditUVs", channel);
      return false;
    }
    edit(std::span<Vector2>(*uv));
    return true;
  }
  const std::vector<Matrix4x4>& bindposes() const { return bindposes_; }
  bool SetBindposes(std::vector<Matrix4x4> m);

  // False (logged) for sources that are missing or not readable.
  bool CombineMeshes(const std::vector<CombineInstance>& instances, bool mergeSubMeshes = true,
                     bool useMatrices = true);
  void UploadMeshData(bool markNoLongerReadable);
  // True when readable; else logs "Mesh.<op>: ... is not readable" and returns false.
  bool CheckReadable(const char* op) const;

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
  bool isReadable() const { return readable_; }
  // A hint that the mesh is rebuilt often (kept for whoever uploads it; nothing else changes).
  void MarkDynamic() { dynamic_ = true; }
  bool isDynamic() const { return dynamic_; }

  // What drawing reads, frozen: one shared copy until the mesh changes, so that a picture drawn later
  // from what a frame recorded shows the mesh as it was then. Sub-meshes of another topology than
  // triangles have no indices here.
  struct DrawData {
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;  // for behaviours whose shaders read them
    std::vector<Vector2> uv, uv2;
    std::vector<Color> colors;
    std::vector<std::vector<int>> submeshes;
    std::vector<BoneWeight> weights;
    std::vector<Matrix4x4> bindposes;
  };
  std::shared_ptr<const DrawData> drawData() const;

 protected:
  std::shared_ptr<Object> CloneObject() const override { return std::make_shared<Mesh>(*this); }

 private:
  struct SubMesh {
    std::vector<int> indices;
    MeshTopology topology = MeshTopology::Triangles;
  };
  template <class T>
  bool CheckLength(const std::vector<T>& v, const char* what) const;
  bool CheckBoneIndices(const std::vector<BoneWeight>& w, const char* op) const;
  bool EditedBoneWeights();
  std::vector<Vector2>* MutableUVs(int channel);  // null for a channel past 0..3
  void LogNoUVChannel(const char* op, int channel) const;
  std::vector<Vector3> vertices_, normals_;
  std::vector<Vector4> tangents_;
  std::vector<Vector2> uv_, uv2_, uv3_, uv4_;
  std::vector<BoneWeight> bone_weights_;
  std::vector<Matrix4x4> bindposes_;
  bool readable_ = true;
  bool dynamic_ = false;
  std::vector<Color> colors_;
  std::vector<SubMesh> submeshes_;
  Bounds bounds_;
  mutable std::shared_ptr<const DrawData> draw_data_;
};

}  // namespace engine
