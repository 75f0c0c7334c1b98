#include "engine/render/mesh.h"

#include "engine/core/debug.h"

namespace engine {

template <class T>
bool Mesh::CheckLength(const std::vector<T>& v, const char* what) const {
  if (v.empty() || v.size() == vertices_.size()) return true;
  Debug::LogError(std::string("Mesh.") + what + ": " + std::to_string(v.size()) + " values for " +
                  std::to_string(vertices_.size()) + " vertices of " + name());
  return false;
}

void Mesh::SetVertices(std::vector<Vector3> v) {
  if (v.size() != vertices_.size()) {
    normals_.clear();
    tangents_.clear();
    uv_.clear();
    uv2_.clear();
    colors_.clear();
    for (auto& s : submeshes_) s.indices.clear();
  }
  vertices_ = std::move(v);
  RecalculateBounds();
}

bool Mesh::SetNormals(std::vector<Vector3> n) {
  if (!CheckLength(n, "SetNormals")) return false;
  normals_ = std::move(n);
  return true;
}

bool Mesh::SetTangents(std::vector<Vector4> t) {
  if (!CheckLength(t, "SetTangents")) return false;
  tangents_ = std::move(t);
  return true;
}

bool Mesh::SetUVs(std::vector<Vector2> uv) {
  if (!CheckLength(uv, "SetUVs")) return false;
  uv_ = std::move(uv);
  return true;
}

bool Mesh::SetUV2s(std::vector<Vector2> uv) {
  if (!CheckLength(uv, "SetUV2s")) return false;
  uv2_ = std::move(uv);
  return true;
}

bool Mesh::SetColors(std::vector<Color> c) {
  if (!CheckLength(c, "SetColors")) return false;
  colors_ = std::move(c);
  return true;
}

void Mesh::SetSubMeshCount(int count) { submeshes_.resize(size_t(std::max(0, count))); }

std::vector<int> Mesh::triangles() const {
  std::vector<int> all;
  for (const auto& s : submeshes_)
    if (s.topology == MeshTopology::Triangles) all.insert(all.end(), s.indices.begin(), s.indices.end());
  return all;
}

bool Mesh::SetTriangles(std::vector<int> triangles, int submesh, bool calculateBounds) {
  if (submesh < 0 || submesh >= int(submeshes_.size())) {
    if (submesh == 0 && submeshes_.empty()) {
      submeshes_.resize(1);
    } else {
      Debug::LogError("Mesh.SetTriangles: submesh " + std::to_string(submesh) + " out of range in " + name());
      return false;
    }
  }
  int per = submeshes_[size_t(submesh)].topology == MeshTopology::Triangles ? 3
            : submeshes_[size_t(submesh)].topology == MeshTopology::Lines   ? 2
                                                                             : 1;
  if (triangles.size() % size_t(per) != 0) {
    Debug::LogError("Mesh.SetTriangles: index count " + std::to_string(triangles.size()) + " is not a multiple of " +
                    std::to_string(per) + " in " + name());
    return false;
  }
  for (int i : triangles)
    if (i < 0 || i >= vertexCount()) {
      Debug::LogError("Mesh.SetTriangles: index " + std::to_string(i) + " out of bounds for " +
                      std::to_string(vertexCount()) + " vertices in " + name());
      return false;
    }
  submeshes_[size_t(submesh)].indices = std::move(triangles);
  if (calculateBounds) RecalculateBounds();
  return true;
}

const std::vector<int>& Mesh::GetTriangles(int submesh) const {
  static const std::vector<int> empty;
  if (submesh < 0 || submesh >= int(submeshes_.size())) return empty;
  return submeshes_[size_t(submesh)].indices;
}

MeshTopology Mesh::GetTopology(int submesh) const {
  if (submesh < 0 || submesh >= int(submeshes_.size())) return MeshTopology::Triangles;
  return submeshes_[size_t(submesh)].topology;
}

void Mesh::SetTopology(int submesh, MeshTopology t) {
  if (submesh >= 0 && submesh < int(submeshes_.size())) submeshes_[size_t(submesh)].topology = t;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds();
    return;
  }
  Vector3 mn = vertices_[0], mx = vertices_[0];
  for (const auto& v : vertices_) {
    mn = Vector3::Min(mn, v);
    mx = Vector3::Max(mx, v);
  }
  bounds_.SetMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
  std::vector<Vector3> n(vertices_.size());
  for (const auto& s : submeshes_) {
    if (s.topology != MeshTopology::Triangles) continue;
    for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
      int a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
      Vector3 face = Vector3::Cross(vertices_[size_t(b)] - vertices_[size_t(a)], vertices_[size_t(c)] - vertices_[size_t(a)]);
      n[size_t(a)] += face;
      n[size_t(b)] += face;
      n[size_t(c)] += face;
    }
  }
  for (auto& v : n) v = v.normalized();
  normals_ = std::move(n);
}

void Mesh::Clear() {
  vertices_.clear();
  normals_.clear();
  tangents_.clear();
  uv_.clear();
  uv2_.clear();
  colors_.clear();
  for (auto& s : submeshes_) s.indices.clear();
  bounds_ = Bounds();
}

}  // namespace engine
