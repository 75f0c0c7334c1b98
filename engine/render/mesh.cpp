/*
 * Holds mesh geometry on the CPU, checks it as it is set, and derives bounds, normals and combined
 * meshes from it. Per-vertex arrays are either empty or as long as the vertex array, and submesh
 * indices must point into it, so the vertices have to be set first. Setters test their input
 * before storing it, so a refused call logs and leaves the old geometry. Drawing reads through
 * drawData(), a shared snapshot that is built on demand and dropped by resetting draw_data_.
 */
#include "engine/render/mesh.h"

#include <algorithm>

#include "engine/core/debug.h"

namespace engine {

// An empty array passes because it means the mesh lacks that channel, so setting one removes the
// channel. With 4 vertices, 0 or 4 values pass and 3 are refused.
template <class T>
bool Mesh::CheckLength(const std::vector<T>& v, const char* what) const {
  if (v.empty() || v.size() == vertices_.size()) return true;
  Debug::LogError(std::string("Mesh.") + what + ": " + std::to_string(v.size()) + " values for " +
                  std::to_string(vertices_.size()) + " vertices of " + name());
  return false;
}

// The gate for operations that need CPU access; op names the caller in the log.
bool Mesh::CheckReadable(const char* op) const {
  if (readable_) return true;
  Debug::LogError(std::string("Mesh.") + op + ": the mesh \"" + name() +
                  "\" is not readable (its CPU copy was dropped); nothing changed");
  return false;
}

// With an unchanged count, as when vertices are only moved, the other channels and the indices
// stay valid and are kept.
void Mesh::SetVertices(std::vector<Vector3> v) {
  draw_data_.reset();
  if (!CheckReadable("SetVertices")) return;
  // A new count makes per-vertex arrays the wrong length and may leave indices past the end, so
  // all are emptied. The submeshes and their topologies remain, as do the bindposes, which are not
  // per vertex. The test must come before the move, while the old count is known.
  if (v.size() != vertices_.size()) {
    uv3_.clear();
    uv4_.clear();
    bone_weights_.clear();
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
  if (!CheckReadable("SetNormals") || !CheckLength(n, "SetNormals")) return false;
  normals_ = std::move(n);
  return true;
}

bool Mesh::SetTangents(std::vector<Vector4> t) {
  if (!CheckReadable("SetTangents") || !CheckLength(t, "SetTangents")) return false;
  tangents_ = std::move(t);
  return true;
}

bool Mesh::SetUVs(std::vector<Vector2> uv) {
  draw_data_.reset();
  if (!CheckReadable("SetUVs") || !CheckLength(uv, "SetUVs")) return false;
  uv_ = std::move(uv);
  return true;
}

bool Mesh::SetUV2s(std::vector<Vector2> uv) {
  if (!CheckReadable("SetUV2s") || !CheckLength(uv, "SetUV2s")) return false;
  uv2_ = std::move(uv);
  return true;
}

bool Mesh::SetColors(std::vector<Color> c) {
  draw_data_.reset();
  if (!CheckReadable("SetColors") || !CheckLength(c, "SetColors")) return false;
  colors_ = std::move(c);
  return true;
}

bool Mesh::SetUV3s(std::vector<Vector2> uv) {
  if (!CheckReadable("SetUV3s") || !CheckLength(uv, "SetUV3s")) return false;
  uv3_ = std::move(uv);
  return true;
}

bool Mesh::SetUV4s(std::vector<Vector2> uv) {
  if (!CheckReadable("SetUV4s") || !CheckLength(uv, "SetUV4s")) return false;
  uv4_ = std::move(uv);
  return true;
}

// Channels count from 0 while the names count from 1: channel 1 is uv2_ and channel 3 is uv4_.
bool Mesh::SetUVs(int channel, std::vector<Vector2> uv) {
  draw_data_.reset();
  switch (channel) {
    case 0: return SetUVs(std::move(uv));
    case 1: return SetUV2s(std::move(uv));
    case 2: return SetUV3s(std::move(uv));
    case 3: return SetUV4s(std::move(uv));
    default:
      LogNoUVChannel("SetUVs", channel);
      return false;
  }
}

// Gives direct access for editing in place, or null for a channel outside 0 to 3. The snapshot is
// dropped up front because writes through the pointer go unnoticed; edits made after the next
// drawData() call would not reach that snapshot.
std::vector<Vector2>* Mesh::MutableUVs(int channel) {
  draw_data_.reset();
  switch (channel) {
    case 0: return &uv_;
    case 1: return &uv2_;
    case 2: return &uv3_;
    case 3: return &uv4_;
    default: return nullptr;
  }
}

// Uses MutableUVs so that the channel mapping stays in one place. An unknown channel gives a
// static empty vector, so the returned reference stays valid.
const std::vector<Vector2>& Mesh::GetUVs(int channel) const {
  static const std::vector<Vector2> empty;
  const std::vector<Vector2>* uv = const_cast<Mesh*>(this)->MutableUVs(channel);
  return uv ? *uv : empty;
}

void Mesh::LogNoUVChannel(const char* op, int channel) const {
  Debug::LogError(std::string("Mesh.") + op + ": channel " + std::to_string(channel) + " is not 0 to 3");
}

bool Mesh::CheckBoneIndices(const std::vector<BoneWeight>& w, const char* op) const {
  // Starting from 0 means the result goes below 0 only if some index is negative; an empty list
  // passes.
  int lowest = 0;
  for (const auto& b : w) lowest = std::min({lowest, b.boneIndex0, b.boneIndex1, b.boneIndex2, b.boneIndex3});
  if (lowest >= 0) return true;
  Debug::LogError(std::string("Mesh.") + op + ": a negative bone index in " + name());
  return false;
}

bool Mesh::SetBoneWeights(std::vector<BoneWeight> w) {
  draw_data_.reset();
  if (!CheckReadable("SetBoneWeights") || !CheckLength(w, "SetBoneWeights") ||
      !CheckBoneIndices(w, "SetBoneWeights"))
    return false;
  bone_weights_ = std::move(w);
  return true;
}

// To be called after the weights were edited in place. No earlier copy exists to return to, so a
// negative index drops all the weights, whereas SetBoneWeights keeps the old ones.
bool Mesh::EditedBoneWeights() {
  draw_data_.reset();
  if (CheckBoneIndices(bone_weights_, "EditBoneWeights")) return true;
  bone_weights_.clear();
  return false;
}

// The length is not compared with the vertex count, as bindposes belong to bones.
bool Mesh::SetBindposes(std::vector<Matrix4x4> m) {
  draw_data_.reset();
  if (!CheckReadable("SetBindposes")) return false;
  bindposes_ = std::move(m);
  return true;
}

// Only the flag changes: later calls that need CPU access are refused, while drawData() still
// works. Passing false does not make the mesh readable again.
void Mesh::UploadMeshData(bool markNoLongerReadable) {
  if (markNoLongerReadable) readable_ = false;
}

// Works in three steps: check every instance, build the result in local arrays, then replace this
// mesh's content. A bad instance therefore leaves the mesh as it was, and the mesh may itself be
// one of the sources.
bool Mesh::CombineMeshes(const std::vector<CombineInstance>& instances, bool mergeSubMeshes, bool useMatrices) {
  draw_data_.reset();
  if (!CheckReadable("CombineMeshes")) return false;
  for (size_t i = 0; i < instances.size(); ++i) {
    const auto& ci = instances[i];
    if (!ci.mesh || ci.mesh->IsDestroyed()) {
      Debug::LogError("Mesh.CombineMeshes: instance " + std::to_string(i) + " has no mesh");
      return false;
    }
    if (!ci.mesh->CheckReadable("CombineMeshes")) return false;
    // The max lets a mesh without submeshes be named with index 0; it then adds its vertices and
    // no indices.
    if (ci.subMeshIndex < 0 || ci.subMeshIndex >= std::max(1, ci.mesh->subMeshCount())) {
      Debug::LogError("Mesh.CombineMeshes: instance " + std::to_string(i) + " names submesh " +
                      std::to_string(ci.subMeshIndex) + " of " + std::to_string(ci.mesh->subMeshCount()));
      return false;
    }
  }
  // A channel appears in the result as soon as one source has it.
  bool has_n = false, has_t = false, has_uv[4] = {}, has_c = false, has_bw = false;
  size_t total = 0, total_indices = 0;
  for (const auto& ci : instances) {
    const Mesh& m = *ci.mesh;
    has_n |= !m.normals_.empty();
    has_t |= !m.tangents_.empty();
    has_c |= !m.colors_.empty();
    has_bw |= !m.bone_weights_.empty();
    for (int k = 0; k < 4; ++k) has_uv[k] |= !m.GetUVs(k).empty();
    total += m.vertices_.size();
    total_indices += m.GetTriangles(ci.subMeshIndex).size();
  }
  // Sized once: the merged arrays are large, and growing them copies and faults in their pages again.
  std::vector<Vector3> v, n;
  std::vector<Vector4> t;
  std::vector<Vector2> uv[4];
  std::vector<Color> col;
  std::vector<BoneWeight> bw;
  v.reserve(total);
  if (has_n) n.reserve(total);
  if (has_t) t.reserve(total);
  for (int k = 0; k < 4; ++k)
    if (has_uv[k]) uv[k].reserve(total);
  if (has_c) col.reserve(total);
  if (has_bw) bw.reserve(total);
  // An array a source lacks is filled with `fill` for its vertices.
  auto append = [](auto& to, const auto& from, size_t count, const auto& fill) {
    // The filler keeps every channel aligned with the vertices. If a 4-vertex source without
    // colours added nothing, the next source's colours would land on its vertices; instead it adds
    // four whites.
    if (from.empty()) to.insert(to.end(), count, fill);
    else to.insert(to.end(), from.begin(), from.end());
  };
  std::vector<std::vector<int>> subs;
  // With no instances there is no submesh at all; otherwise subs[0] exists before the loop uses
  // it.
  if (mergeSubMeshes && !instances.empty()) subs.emplace_back().reserve(total_indices);
  for (const CombineInstance& ci : instances) {
    const Mesh& m = *ci.mesh;
    // Must be read before this source's vertices are appended, as it is the shift for its indices:
    // after a 4-vertex mesh, index 2 of the next becomes 6.
    const int base = int(v.size());
    const size_t count = m.vertices_.size();
    if (useMatrices)
      for (const auto& p : m.vertices_) v.push_back(ci.transform.MultiplyPoint3x4(p));
    else
      v.insert(v.end(), m.vertices_.begin(), m.vertices_.end());
    if (has_n) {
      // The matrix may scale, so each normal is brought back to unit length after it is
      // transformed. Vertices without a normal get zero.
      if (useMatrices)
        for (size_t i = 0; i < count; ++i)
          n.push_back(i < m.normals_.size() ? ci.transform.MultiplyVector(m.normals_[i]).normalized() : Vector3::zero);
      else
        append(n, m.normals_, count, Vector3::zero);
    }
    if (has_t) append(t, m.tangents_, count, Vector4());
    for (int k = 0; k < 4; ++k)
      if (has_uv[k]) append(uv[k], m.GetUVs(k), count, Vector2(0, 0));
    if (has_c) append(col, m.colors_, count, Color::white);
    if (has_bw) append(bw, m.bone_weights_, count, BoneWeight());
    const std::vector<int>& src = m.GetTriangles(ci.subMeshIndex);
    // Merging sends all indices to one list; otherwise each instance gets its own submesh, in
    // instance order.
    std::vector<int>& idx = mergeSubMeshes ? subs[0] : subs.emplace_back();
    const size_t first = idx.size();
    idx.resize(first + src.size());
    for (size_t i = 0; i < src.size(); ++i) idx[first + i] = src[i] + base;
  }
  // Clearing has to wait until all sources are read, since this mesh may be among them, and must
  // precede the moves, which it would otherwise wipe. Bindposes are kept.
  Clear();
  vertices_ = std::move(v);
  normals_ = std::move(n);
  tangents_ = std::move(t);
  uv_ = std::move(uv[0]);
  uv2_ = std::move(uv[1]);
  uv3_ = std::move(uv[2]);
  uv4_ = std::move(uv[3]);
  colors_ = std::move(col);
  bone_weights_ = std::move(bw);
  // Replaces the whole submesh list, so topologies set earlier are gone.
  submeshes_.assign(subs.size(), SubMesh());
  for (size_t i = 0; i < subs.size(); ++i) submeshes_[i].indices = std::move(subs[i]);
  RecalculateBounds();
  return true;
}

// Shrinking drops the last submeshes with their indices, growing adds default ones, and a negative
// count acts as 0.
void Mesh::SetSubMeshCount(int count) {
  draw_data_.reset();
  submeshes_.resize(size_t(std::max(0, count)));
}

// Joins the triangle submeshes in order and skips other topologies, so positions in the result do
// not tell which submesh an index came from.
std::vector<int> Mesh::triangles() const {
  std::vector<int> all;
  for (const auto& s : submeshes_)
    if (s.topology == MeshTopology::Triangles) all.insert(all.end(), s.indices.begin(), s.indices.end());
  return all;
}

bool Mesh::SetTriangles(std::vector<int> triangles, int submesh, bool calculateBounds) {
  draw_data_.reset();
  if (!CheckReadable("SetTriangles")) return false;
  if (submesh < 0 || submesh >= int(submeshes_.size())) {
    // A mesh with no submeshes gets its first one here, so simple meshes need no SetSubMeshCount
    // call.
    if (submesh == 0 && submeshes_.empty()) {
      submeshes_.resize(1);
    } else {
      Debug::LogError("Mesh.SetTriangles: submesh " + std::to_string(submesh) + " out of range in " + name());
      return false;
    }
  }
  // The count is checked against the topology the submesh has now, so SetTopology must come first
  // for lines or points. Seven indices are refused for triangles, six accepted.
  int per = submeshes_[size_t(submesh)].topology == MeshTopology::Triangles ? 3
            : submeshes_[size_t(submesh)].topology == MeshTopology::Lines   ? 2
                                                                             : 1;
  if (triangles.size() % size_t(per) != 0) {
    Debug::LogError("Mesh.SetTriangles: index count " + std::to_string(triangles.size()) + " is not a multiple of " +
                    std::to_string(per) + " in " + name());
    return false;
  }
  // One branch-free pass over the indices; the first bad one is looked for only when there is one.
  int lo = 0, hi = -1;
  if (!triangles.empty()) lo = hi = triangles[0];
  for (int i : triangles) {
    lo = std::min(lo, i);
    hi = std::max(hi, i);
  }
  if (lo < 0 || hi >= vertexCount()) {
    // The search cannot run off the end, because lo or hi came from the list and is out of range.
    const int bad = *std::find_if(triangles.begin(), triangles.end(), [&](int i) { return i < 0 || i >= vertexCount(); });
    Debug::LogError("Mesh.SetTriangles: index " + std::to_string(bad) + " out of bounds for " +
                    std::to_string(vertexCount()) + " vertices in " + name());
    return false;
  }
  submeshes_[size_t(submesh)].indices = std::move(triangles);
  // The bounds cover all vertices, not only those the indices use.
  if (calculateBounds) RecalculateBounds();
  return true;
}

// Returns the raw indices whatever the topology; an index out of range gives an empty list.
const std::vector<int>& Mesh::GetTriangles(int submesh) const {
  static const std::vector<int> empty;
  if (submesh < 0 || submesh >= int(submeshes_.size())) return empty;
  return submeshes_[size_t(submesh)].indices;
}

MeshTopology Mesh::GetTopology(int submesh) const {
  if (submesh < 0 || submesh >= int(submeshes_.size())) return MeshTopology::Triangles;
  return submeshes_[size_t(submesh)].topology;
}

// An unknown submesh is ignored without a log, and existing indices are kept as they are.
void Mesh::SetTopology(int submesh, MeshTopology t) {
  draw_data_.reset();
  if (submesh >= 0 && submesh < int(submeshes_.size())) submeshes_[size_t(submesh)].topology = t;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds();
    return;
  }
  // Starting from the first vertex rather than zero keeps the origin out of the box: x values 5
  // and 7 give 5 to 7, not 0 to 7.
  Vector3 mn = vertices_[0], mx = vertices_[0];
  for (const auto& v : vertices_) {
    mn = Vector3::Min(mn, v);
    mx = Vector3::Max(mx, v);
  }
  bounds_.SetMinMax(mn, mx);
}

// Each triangle adds its face normal to its three corners, so vertices shared between triangles
// come out smoothed. Replaces any normals set before.
void Mesh::RecalculateNormals() {
  std::vector<Vector3> n(vertices_.size());
  for (const auto& s : submeshes_) {
    if (s.topology != MeshTopology::Triangles) continue;
    // The bound skips one or two leftover indices at the end.
    for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
      int a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
      // The cross product is left unnormalised, so its length, twice the triangle's area, weights
      // larger faces more: a right triangle with legs 2 and 3 adds length 6, one with legs 1 and 1
      // adds 1.
      Vector3 face = Vector3::Cross(vertices_[size_t(b)] - vertices_[size_t(a)], vertices_[size_t(c)] - vertices_[size_t(a)]);
      n[size_t(a)] += face;
      n[size_t(b)] += face;
      n[size_t(c)] += face;
    }
  }
  for (auto& v : n) v = v.normalized();
  normals_ = std::move(n);
}

// Empties the geometry but keeps the submesh list with its topologies, and the bindposes, so
// SetTriangles can refill the same submeshes.
void Mesh::Clear() {
  draw_data_.reset();
  uv3_.clear();
  uv4_.clear();
  bone_weights_.clear();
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

namespace engine {

// Copies the arrays once and shares the copy until draw_data_ is reset. A reset releases only the
// mesh's own reference, so whoever still holds an older snapshot keeps its data unchanged.
std::shared_ptr<const Mesh::DrawData> Mesh::drawData() const {
  if (draw_data_) return draw_data_;
  auto d = std::make_shared<DrawData>();
  d->vertices = vertices_;
  d->normals = normals_;
  d->uv = uv_;
  d->uv2 = uv2_;
  d->colors = colors_;
  d->weights = bone_weights_;
  d->bindposes = bindposes_;
  // A submesh of another topology gets an empty list rather than being skipped, so submesh numbers
  // match those of the mesh.
  for (const SubMesh& sm : submeshes_)
    d->submeshes.push_back(sm.topology == MeshTopology::Triangles ? sm.indices : std::vector<int>());
  draw_data_ = d;
  return draw_data_;
}

}  // namespace engine
