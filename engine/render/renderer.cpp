/*
 * Implements the renderer base and its mesh, skinned, line and trail kinds: material slots, world
 * bounds, CPU skinning and point lists. Constructors and destructors keep two process-wide lists
 * of raw pointers, one of renderers and one of trails, which AllRenderers and AdvanceTrails read
 * without a lock. Materials and meshes start out shared; asking for material(), materials() or
 * mesh() swaps in a private copy that the component then owns and destroys. The bounds methods
 * fall back to a zero-sized box at the transform when there is nothing to measure.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace engine {

namespace {
// A function-local static is built on first use, so a renderer constructed during static
// initialisation still finds the list ready. The order is not creation order, because removal
// moves the last entry into the gap.
std::vector<Renderer*>& Live() {
  static std::vector<Renderer*> all;
  return all;
}
std::vector<TrailRenderer*>& Trails() {
  static std::vector<TrailRenderer*> all;
  return all;
}
}  // namespace

// live_slot_ is this renderer's index in Live(), which lets the destructor remove it without a
// search. The invariant is Live()[live_slot_] == this.
Renderer::Renderer() {
  live_slot_ = int(Live().size());
  Live().push_back(this);
}

// owned_ is left out on purpose of the list: private material copies belong to one renderer, and
// sharing the claim would destroy them twice. The new object also takes its own slot in Live(). A
// new field has to be added here by hand or copies will lose it.
Renderer::Renderer(const Renderer& other)
    : Component(other),
      enabled_(other.enabled_),
      sorting_layer_id_(other.sorting_layer_id_),
      sorting_layer_name_(other.sorting_layer_name_),
      sorting_order_(other.sorting_order_),
      priority_(other.priority_),
      lightmap_index_(other.lightmap_index_),
      realtime_lightmap_index_(other.realtime_lightmap_index_),
      lightmap_scale_offset_(other.lightmap_scale_offset_),
      shadow_casting_(other.shadow_casting_),
      receive_shadows_(other.receive_shadows_),
      static_batch_(other.static_batch_),
      shared_(other.shared_),
      block_(other.block_),
      slot_blocks_(other.slot_blocks_) {
  live_slot_ = int(Live().size());
  Live().push_back(this);
}

// Removes in constant time by moving the last entry into the gap. With A, B, C, D listed,
// destroying B puts D at index 1, sets D's live_slot_ to 1 and drops the last place. When this
// renderer is itself last, it is written over itself and popped.
Renderer::~Renderer() {
  auto& l = Live();
  if (live_slot_ >= 0 && size_t(live_slot_) < l.size() && l[size_t(live_slot_)] == this) {
    l[size_t(live_slot_)] = l.back();
    l[size_t(live_slot_)]->live_slot_ = live_slot_;
    l.pop_back();
  }
}

std::vector<Renderer*> Renderer::AllRenderers() { return Live(); }

// Fills the caller's vector, so a caller that keeps it between calls reuses its storage. The
// pointers own nothing and are good only while the renderers live.
void Renderer::AllRenderers(std::vector<Renderer*>& out) { out.assign(Live().begin(), Live().end()); }

// Keeps at most one block per material index, in a small unsorted list. An empty block removes the
// entry, so HasPropertyBlock then answers false. The index is not checked against the number of
// materials.
void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex) {
  if (materialIndex < 0) {
    Debug::LogError("Renderer.SetPropertyBlock: material index " + std::to_string(materialIndex) + " is negative");
    return;
  }
  auto it = std::find_if(slot_blocks_.begin(), slot_blocks_.end(), [&](const auto& e) { return e.first == materialIndex; });
  if (block.isEmpty()) {
    if (it != slot_blocks_.end()) slot_blocks_.erase(it);
  } else if (it != slot_blocks_.end()) {
    it->second = block;
  } else {
    slot_blocks_.emplace_back(materialIndex, block);
  }
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out, int materialIndex) const {
  for (const auto& [index, block] : slot_blocks_)
    if (index == materialIndex) {
      out = block;
      return;
    }
  // With no block for the index, out is emptied so that the caller does not go on with values from
  // an earlier use.
  out.Clear();
}

bool Renderer::HasPropertyBlock(int materialIndex) const {
  for (const auto& e : slot_blocks_)
    if (e.first == materialIndex) return true;
  return false;
}

// A destroyed trail stays in Trails() until its C++ destructor runs, hence the IsDestroyed test
// before each step.
void Renderer::AdvanceTrails() {
  auto trails = Trails();  // Advance may not destroy, but keep the walk independent of the list
  for (TrailRenderer* t : trails)
    if (!t->IsDestroyed()) t->Advance();
}

// Tells only whether the renderer is switched on in an active object; no camera or view volume is
// consulted.
bool Renderer::isVisible() const {
  return enabled_ && !IsDestroyed() && gameObject() && gameObject()->activeInHierarchy();
}

void Renderer::SetSortingOrder(int v) { sorting_order_ = std::clamp(v, kMinSortingOrder, kMaxSortingOrder); }

// Example: extents (1, 2, 3) turned 90 degrees about z give world extents (2, 1, 3). Without the
// absolute values, negative matrix entries would cancel positive ones and shrink the box. Extents
// are half sizes, hence the doubling on return.
Bounds Renderer::WorldBounds(const Bounds& local, const Matrix4x4& m) const {
  const Vector3 c = m.MultiplyPoint3x4(local.center);
  const Vector3 e = local.extents;
  // The box of the transformed box: each world extent sums the absolute matrix row times the extents.
  Vector3 we(std::fabs(m.m00) * e.x + std::fabs(m.m01) * e.y + std::fabs(m.m02) * e.z,
             std::fabs(m.m10) * e.x + std::fabs(m.m11) * e.y + std::fabs(m.m12) * e.z,
             std::fabs(m.m20) * e.x + std::fabs(m.m21) * e.y + std::fabs(m.m22) * e.z);
  return Bounds(c, we * 2.0f);
}

Bounds Renderer::bounds() const {
  const Transform* t = transform();
  return Bounds(t ? t->position() : Vector3::zero, Vector3::zero);
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> mats) {
  shared_ = std::move(mats);
  // Copies no longer in a slot die now, as nothing can reach them through this renderer.
  std::vector<std::shared_ptr<Material>> keep;
  for (auto& o : owned_) {
    // Only this renderer's slots are searched. To keep a private copy alive after it leaves its
    // slot, take it out with ReleaseOwnedMaterial first.
    if (std::find(shared_.begin(), shared_.end(), o) != shared_.end()) keep.push_back(o);
    else Object::DestroyImmediate(o.get());
  }
  owned_ = std::move(keep);
}

// Changes slot 0 and keeps the others, creating the slot if the list is empty. Going through
// SetSharedMaterials also destroys a private copy that is replaced.
void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  auto mats = shared_;
  if (mats.empty()) mats.push_back(std::move(m));
  else mats[0] = std::move(m);
  SetSharedMaterials(std::move(mats));
}

bool Renderer::OwnsMaterial(const Material* m) const {
  return m && std::any_of(owned_.begin(), owned_.end(), [m](const auto& o) { return o.get() == m; });
}

// Gives up the duty to destroy the material but leaves it in its slot. From then on it counts as
// shared, so the next material() call copies it again. Returns null if the material is not owned
// here.
std::shared_ptr<Material> Renderer::ReleaseOwnedMaterial(const Material* m) {
  auto it = std::find_if(owned_.begin(), owned_.end(), [m](const auto& o) { return o.get() == m; });
  if (m == nullptr || it == owned_.end()) return nullptr;
  std::shared_ptr<Material> out = std::move(*it);
  owned_.erase(it);
  return out;
}

// The counterpart of ReleaseOwnedMaterial. Only a material already in a slot is accepted, because
// the next SetSharedMaterials would destroy an owned one that is in none.
void Renderer::AdoptMaterial(std::shared_ptr<Material> m) {
  if (!m || OwnsMaterial(m.get()) || std::find(shared_.begin(), shared_.end(), m) == shared_.end()) return;
  owned_.push_back(std::move(m));
}

// Each slot not yet private gets its own copy, so a material used in two slots becomes two
// separate copies. Null slots stay null, and later calls return the same copies.
const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
  for (auto& slot : shared_) {
    if (!slot || OwnsMaterial(slot.get())) continue;
    auto copy = std::make_shared<Material>(*slot);
    copy->SetName(slot->name() + " (Instance)");
    owned_.push_back(copy);
    slot = std::move(copy);
  }
  return shared_;
}

std::shared_ptr<Material> Renderer::material() {
  if (shared_.empty()) return nullptr;
  auto& slot = shared_[0];
  if (slot && !OwnsMaterial(slot.get())) {
    auto copy = std::make_shared<Material>(*slot);
    copy->SetName(slot->name() + " (Instance)");
    owned_.push_back(copy);
    slot = std::move(copy);
  }
  return slot;
}

void Renderer::OnCloned(const CloneMap& map) {
  (void)map;
  // A copied renderer shares the original's materials; its own copies are made on its first access.
  owned_.clear();
}

// Destroys the private copies only; materials that were merely shared are left alone.
void Renderer::InternalOnDestroy() {
  for (auto& o : owned_) Object::DestroyImmediate(o.get());
  owned_.clear();
  Component::InternalOnDestroy();
}

// --- MeshFilter ---

void MeshFilter::SetSharedMesh(std::shared_ptr<Mesh> m) {
  // Setting the private copy itself again keeps it; any other mesh, or null, destroys it. So
  // owned_ is either null or the same mesh as shared_.
  if (owned_ && owned_ != m) {
    Object::DestroyImmediate(owned_.get());
    owned_.reset();
  }
  shared_ = std::move(m);
}

// The first call replaces the shared mesh with a private copy, so edits do not reach other users
// of the asset. Later calls find shared_ equal to owned_ and copy nothing.
std::shared_ptr<Mesh> MeshFilter::mesh() {
  if (shared_ && shared_ != owned_) {
    auto copy = std::make_shared<Mesh>(*shared_);
    copy->SetName(shared_->name() + " Instance");
    owned_ = copy;
    shared_ = std::move(copy);
  }
  return shared_;
}

void MeshFilter::InternalOnDestroy() {
  if (owned_) Object::DestroyImmediate(owned_.get());
  owned_.reset();
  Component::InternalOnDestroy();
}

// --- MeshRenderer ---

MeshFilter* MeshRenderer::Filter() const {
  GameObject* go = gameObject();
  if (!go) return nullptr;
  // The weak pointer is tested first, because filter_ is a raw pointer and must not be followed
  // once its object is gone. A failed search is not remembered, so a filter added later is found.
  if (filter_ && !filter_life_.expired() && !filter_->IsDestroyed() && filter_->gameObject() == go) return filter_;
  filter_ = go->GetComponent<MeshFilter>();
  filter_life_ = filter_ ? filter_->weak_from_this() : std::weak_ptr<Object>();
  return filter_;
}

std::shared_ptr<Mesh> MeshRenderer::drawnMesh() const { return drawnMeshRef(); }

const std::shared_ptr<Mesh>& MeshRenderer::drawnMeshRef() const {
  // A lasting empty pointer, so that a reference can be returned even without a filter.
  static const std::shared_ptr<Mesh> none;
  MeshFilter* f = Filter();
  return f ? f->sharedMesh() : none;
}

Bounds MeshRenderer::bounds() const {
  auto m = drawnMesh();
  if (!m || !transform()) return Renderer::bounds();
  return WorldBounds(m->bounds(), transform()->localToWorldMatrix());
}

// --- SkinnedMeshRenderer ---

void SkinnedMeshRenderer::SetSharedMesh(std::shared_ptr<Mesh> m) {
  mesh_ = std::move(m);
  // The mesh's box is taken only while the local box is all zero; one already in place stays.
  if (mesh_ && local_bounds_.extents == Vector3::zero && local_bounds_.center == Vector3::zero)
    local_bounds_ = mesh_->bounds();
}

// Moves the stored local box with the root bone, or with the renderer if there is none. Individual
// bones are not looked at.
Bounds SkinnedMeshRenderer::bounds() const {
  const Transform* space = root_bone_.Get() ? root_bone_.Get() : transform();
  if (!space) return Renderer::bounds();
  return WorldBounds(local_bounds_, space->localToWorldMatrix());
}

// Writes the mesh in its present pose, in the renderer's local space. out must not be the
// renderer's own mesh, since it is cleared before that mesh is read.
void SkinnedMeshRenderer::BakeMesh(Mesh& out) const {
  out.Clear();
  if (!mesh_) return;
  const Mesh& m = *mesh_;
  const auto& verts = m.vertices();
  const auto& weights = m.boneWeights();
  const auto& poses = m.bindposes();
  const Matrix4x4 to_local = transform() ? transform()->worldToLocalMatrix() : Matrix4x4::identity;
  std::vector<Matrix4x4> skin(bones_.size(), Matrix4x4::zero);
  std::vector<bool> have(bones_.size(), false);
  for (size_t i = 0; i < bones_.size(); ++i) {
    Transform* b = bones_[i].Get();
    if (!b || i >= poses.size()) continue;
    // Read from right to left: the bind pose takes a vertex into the bone's space, the bone takes
    // it to the world, and to_local brings it back to the renderer. Bones that are null or lack a
    // bind pose keep have[i] false.
    skin[i] = to_local * b->localToWorldMatrix() * poses[i];
    have[i] = true;
  }
  std::vector<Vector3> pos(verts.size()), nrm;
  const auto& normals = m.normals();
  if (!normals.empty()) nrm.resize(verts.size());
  for (size_t v = 0; v < verts.size(); ++v) {
    Vector3 p = Vector3::zero, n = Vector3::zero;
    float total = 0;
    if (v < weights.size()) {
      const BoneWeight& w = weights[v];
      const int idx[4] = {w.boneIndex0, w.boneIndex1, w.boneIndex2, w.boneIndex3};
      const float wt[4] = {w.weight0, w.weight1, w.weight2, w.weight3};
      for (int k = 0; k < 4; ++k) {
        if (wt[k] == 0 || idx[k] < 0 || size_t(idx[k]) >= skin.size() || !have[size_t(idx[k])]) continue;
        p += skin[size_t(idx[k])].MultiplyPoint3x4(verts[v]) * wt[k];
        if (!nrm.empty()) n += skin[size_t(idx[k])].MultiplyVector(normals[v]) * wt[k];
        total += wt[k];
      }
    }
    if (total > 0) {
      // Dividing by the weight actually used makes up for skipped bones. With weights 0.5, 0.25
      // and 0.25 and the last bone missing, total is 0.75 and the sum is divided by that, so the
      // vertex is not pulled towards the origin.
      pos[v] = p / total;
      if (!nrm.empty()) nrm[v] = n.normalized();
    } else {
      // No usable bone: the vertex keeps its unposed place instead of collapsing to zero.
      pos[v] = verts[v];
      if (!nrm.empty()) nrm[v] = normals[v];
    }
  }
  out.SetVertices(std::move(pos));
  out.SetNormals(std::move(nrm));
  out.SetUVs(m.uv());
  out.SetUV2s(m.uv2());
  out.SetColors(m.colors());
  out.SetSubMeshCount(m.subMeshCount());
  for (int s = 0; s < m.subMeshCount(); ++s) {
    out.SetTopology(s, m.GetTopology(s));
    out.SetTriangles(m.GetTriangles(s), s, false);
  }
  out.RecalculateBounds();
}

// Points the copy's bones through the clone map, so that a copied hierarchy is driven by its own
// transforms.
void SkinnedMeshRenderer::OnCloned(const CloneMap& map) {
  Renderer::OnCloned(map);
  for (auto& b : bones_) b = map.Remap(b);
  root_bone_ = map.Remap(root_bone_);
}

// --- LineRenderer ---

LineRenderer::LineRenderer() { positions_.assign(2, Vector3::zero); }

// Growing adds points at zero and shrinking cuts from the end. 0 is allowed; a refused count
// leaves the points as they were.
void LineRenderer::SetPositionCount(int n) {
  if (n < 0 || n > kMaxPositions) {
    Debug::LogError("LineRenderer.positionCount: " + std::to_string(n) + " is not 0 to " + std::to_string(kMaxPositions));
    return;
  }
  positions_.resize(size_t(n), Vector3::zero);
}

Vector3 LineRenderer::GetPosition(int i) const {
  if (i < 0 || i >= positionCount()) {
    Debug::LogError("LineRenderer.GetPosition: index " + std::to_string(i) + " of " + std::to_string(positionCount()));
    return Vector3::zero;
  }
  return positions_[size_t(i)];
}

void LineRenderer::SetPosition(int i, const Vector3& p) {
  if (i < 0 || i >= positionCount()) {
    Debug::LogError("LineRenderer.SetPosition: index " + std::to_string(i) + " of " + std::to_string(positionCount()));
    return;
  }
  positions_[size_t(i)] = p;
}

void LineRenderer::SetPositions(std::vector<Vector3> p) {
  if (p.size() > size_t(kMaxPositions)) {
    Debug::LogError("LineRenderer.SetPositions: too many positions");
    return;
  }
  positions_ = std::move(p);
}

Bounds LineRenderer::bounds() const {
  if (positions_.empty()) return Renderer::bounds();
  // World-space points are used as they are; others go through the transform. The box starts at
  // the first point, so the origin is not drawn in, and line width is not added.
  const Matrix4x4 m = world_space_ || !transform() ? Matrix4x4::identity : transform()->localToWorldMatrix();
  Bounds b(m.MultiplyPoint3x4(positions_[0]), Vector3::zero);
  for (const auto& p : positions_) b.Encapsulate(m.MultiplyPoint3x4(p));
  return b;
}

// --- TrailRenderer ---

TrailRenderer::TrailRenderer() { Trails().push_back(this); }

TrailRenderer::~TrailRenderer() { std::erase(Trails(), this); }

// points_ is not copied, so a copy starts with no trail behind it. The base constructor adds it to
// Live() only, hence the separate entry in Trails().
TrailRenderer::TrailRenderer(const TrailRenderer& other)
    : Renderer(other),
      time_(other.time_), start_width_(other.start_width_), end_width_(other.end_width_),
      width_multiplier_(other.width_multiplier_), min_distance_(other.min_distance_),
      start_color_(other.start_color_), end_color_(other.end_color_), emitting_(other.emitting_),
      autodestruct_(other.autodestruct_), cap_vertices_(other.cap_vertices_), width_curve_(other.width_curve_),
      color_gradient_(other.color_gradient_) {
  Trails().push_back(this);
}

Vector3 TrailRenderer::GetPosition(int i) const {
  if (i < 0 || i >= positionCount()) {
    Debug::LogError("TrailRenderer.GetPosition: index " + std::to_string(i) + " of " + std::to_string(positionCount()));
    return Vector3::zero;
  }
  return points_[size_t(i)].position;
}

void TrailRenderer::AddPosition(const Vector3& p) {
  if (points_.size() >= kMaxPoints) points_.pop_front();  // the oldest goes: constant time, order kept
  points_.push_back({p, Time::timeAsDouble()});
}

// While inactive or disabled nothing ages out; overdue points go on the first step after it is
// active again. Expiry runs even when not emitting, so the tail still shrinks.
void TrailRenderer::Advance() {
  if (!gameObject() || !gameObject()->activeInHierarchy() || !enabled()) return;
  const double now = Time::timeAsDouble();
  // With time_ 5 and now 12, a point stamped 7 has age 5 and stays, while one stamped 6.5 goes.
  std::erase_if(points_, [&](const Point& p) { return now - p.time > double(time_); });
  if (emitting_) {
    const Vector3 here = transform()->position();
    // Distance is measured from the newest point, so slow movement adds up until it reaches the
    // minimum.
    if (points_.empty() || Vector3::Distance(points_.back().position, here) >= min_distance_) AddPosition(here);
  }
}

// Points are recorded from world positions, so no matrix is applied.
Bounds TrailRenderer::bounds() const {
  if (points_.empty()) return Renderer::bounds();
  Bounds b(points_[0].position, Vector3::zero);
  for (const auto& p : points_) b.Encapsulate(p.position);
  return b;
}

}  // namespace engine
