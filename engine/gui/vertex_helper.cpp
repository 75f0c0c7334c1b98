/*
 * Builds a triangle mesh as two lists, vertices and the indices that join them in threes, and
 * copies it into a Mesh at the end. Calls that add geometry append to both lists, shifting new
 * indices by the vertex count beforehand, so shapes can be added one after another. Range checks
 * happen on the way in; GetUIVertexStream and FillMesh trust the indices, which is why code using
 * the edit accessors must keep them in range.
 */
#include "engine/gui/vertex_helper.h"

#include <string>

#include "engine/core/debug.h"
#include "engine/render/mesh.h"

namespace engine {

void VertexHelper::Clear() {
  verts_.clear();
  indices_.clear();
}

void VertexHelper::AddVert(const Vector3& position, Color32 color, Vector2 uv0) {
  UIVertex v;
  v.position = position;
  v.color = color;
  v.uv0 = Vector4(uv0.x, uv0.y, 0.0f, 0.0f);
  verts_.push_back(v);
}

void VertexHelper::AddVert(const Vector3& position, Color32 color, Vector4 uv0, Vector4 uv1, Vector3 normal,
                           Vector4 tangent) {
  UIVertex v;
  v.position = position;
  v.color = color;
  v.uv0 = uv0;
  v.uv1 = uv1;
  v.normal = normal;
  v.tangent = tangent;
  verts_.push_back(v);
}

// Checks against the vertices present now, so they must be added before the triangle. A refusal
// adds none of the three, which keeps the index list in whole triangles.
bool VertexHelper::AddTriangle(int i0, int i1, int i2) {
  const int n = currentVertCount();
  if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= n || i1 >= n || i2 >= n) {
    Debug::LogError("VertexHelper.AddTriangle: index out of range (" + std::to_string(i0) + ", " +
                    std::to_string(i1) + ", " + std::to_string(i2) + ") with " + std::to_string(n) + " vertices");
    return false;
  }
  indices_.push_back(i0);
  indices_.push_back(i1);
  indices_.push_back(i2);
  return true;
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  const int start = currentVertCount();
  for (const UIVertex& v : quad) verts_.push_back(v);
  // With 4 vertices already present this adds 4, 5, 6 and 6, 7, 4: both triangles share the
  // diagonal from the first corner to the third.
  indices_.insert(indices_.end(), {start, start + 1, start + 2, start + 2, start + 3, start});
}

bool VertexHelper::AddUIVertexStream(const std::vector<UIVertex>& verts, const std::vector<int>& indices) {
  const int start = currentVertCount();
  const int n = static_cast<int>(verts.size());
  // All indices are checked before anything is appended, so a refused stream leaves the helper
  // unchanged.
  for (int i : indices) {
    if (i < 0 || i >= n) {
      Debug::LogError("VertexHelper.AddUIVertexStream: index " + std::to_string(i) + " is outside the " +
                      std::to_string(n) + " vertices given");
      return false;
    }
  }
  // `verts` must not be this helper's own list, since a vector can't insert a range of itself.
  verts_.insert(verts_.end(), verts.begin(), verts.end());
  indices_.reserve(indices_.size() + indices.size());
  for (int i : indices) indices_.push_back(start + i);
  return true;
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& verts) {
  // Seven vertices give 6 here, and the seventh is left out.
  const size_t whole = verts.size() - verts.size() % 3;
  const int start = currentVertCount();
  verts_.insert(verts_.end(), verts.begin(), verts.begin() + static_cast<std::ptrdiff_t>(whole));
  indices_.reserve(indices_.size() + whole);
  for (size_t i = 0; i < whole; ++i) indices_.push_back(start + static_cast<int>(i));
}

// Shared vertices are written once per use, so a quad of 4 comes out as 6. Handing the list back
// through AddUIVertexTriangleStream keeps those copies separate.
void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& out) const {
  out.clear();
  out.reserve(indices_.size());
  for (int i : indices_) out.push_back(verts_[static_cast<size_t>(i)]);
}

bool VertexHelper::PopulateUIVertex(UIVertex& out, int index) const {
  if (index < 0 || index >= currentVertCount()) {
    Debug::LogError("VertexHelper.PopulateUIVertex: index " + std::to_string(index) + " is out of range");
    return false;
  }
  out = verts_[static_cast<size_t>(index)];
  return true;
}

// Each triangle that shares this vertex changes with it.
bool VertexHelper::SetUIVertex(const UIVertex& v, int index) {
  if (index < 0 || index >= currentVertCount()) {
    Debug::LogError("VertexHelper.SetUIVertex: index " + std::to_string(index) + " is out of range");
    return false;
  }
  verts_[static_cast<size_t>(index)] = v;
  return true;
}

void VertexHelper::FillMesh(Mesh& mesh) const {
  mesh.Clear();
  std::vector<Vector3> pos, normals;
  std::vector<Vector4> tangents;
  std::vector<Color> colors;
  std::vector<Vector2> uv0, uv1;
  // The lists are filled in step, so entry i of each belongs to vertex i. Only x and y of uv0 and
  // uv1 go into the mesh; uv2 and uv3 are not passed on.
  for (const UIVertex& v : verts_) {
    pos.push_back(v.position);
    normals.push_back(v.normal);
    tangents.push_back(v.tangent);
    colors.push_back(Color(v.color));
    uv0.emplace_back(v.uv0.x, v.uv0.y);
    uv1.emplace_back(v.uv1.x, v.uv1.y);
  }
  mesh.SetVertices(std::move(pos));
  mesh.SetNormals(std::move(normals));
  mesh.SetTangents(std::move(tangents));
  mesh.SetColors(std::move(colors));
  mesh.SetUVs(std::move(uv0));
  mesh.SetUV2s(std::move(uv1));
  // Triangles go in last, once the vertices they refer to are set. The indices are passed from the
  // member without a move, so the helper keeps its contents.
  mesh.SetTriangles(indices_);
}

}  // namespace engine
