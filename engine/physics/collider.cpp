/*
 * Holds the shape and state of colliders and hands the geometric work, such as bounds and closest
 * points, to the physics world. A collider joins that world when it wakes and leaves it on
 * destruction; in between, counts() decides whether it takes part. Shape setters check their input
 * and then write through MutableGeometry, which raises the collider's own version and the epoch
 * shared by all colliders. Mesh and terrain shapes are built aside and put in place whole, through
 * shared pointers to const data.
 */
#include "engine/physics/collider.h"

#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/number_format.h"
#include "engine/physics/physics_world.h"
#include "engine/render/mesh.h"
#include "engine/render/terrain.h"

namespace engine {

// --- RaycastHit ---

Collider* RaycastHit::collider() const {
  return collider_ref.Get();
}
// Looked up at each call, not stored with the hit, so reparenting the collider afterwards can
// change the answer.
Rigidbody* RaycastHit::rigidbody() const {
  const Collider* c = collider();
  return c ? c->attachedRigidbody() : nullptr;
}
Transform* RaycastHit::transform() const {
  // The body wins over the collider's own object: a hit on a child's collider reports the parent
  // that carries the Rigidbody.
  if (Rigidbody* rb = rigidbody()) return rb->transform();
  const Collider* c = collider();
  return c ? c->transform() : nullptr;
}

// --- Collider ---

// A copy (Instantiate) enters the world on its own when it wakes.
Collider::Collider(const Collider& other)
    : Component(other), geometry_(other.geometry_), enabled_(other.enabled_), is_trigger_(other.is_trigger_) {
  // The geometry is copied without MutableGeometry, so the epoch is raised here. world_slot_ is
  // not copied and starts at -1.
  ++geometry_epoch_;
}

// Runs after InternalOnDestroy too, and for colliders that never woke, so Remove has to accept one
// that is not in the world.
Collider::~Collider() {
  detail::PhysicsWorld::Remove(this);
}

void Collider::InternalAwake() {
  detail::PhysicsWorld::Add(this);
}

void Collider::InternalOnDestroy() {
  detail::PhysicsWorld::Remove(this);
}

// Only the flag changes: the collider keeps its place in the world, and neither the version nor
// the epoch moves.
void Collider::SetEnabled(bool enabled) {
  enabled_ = enabled;
}

void Collider::SetIsTrigger(bool trigger) {
  is_trigger_ = trigger;
}

Rigidbody* Collider::attachedRigidbody() const {
  const GameObject* go = gameObject();
  return go ? go->GetComponentInParent<Rigidbody>(true) : nullptr;
}

bool Collider::counts() const {
  const GameObject* go = gameObject();
  // The slot test excludes a collider that has not been added to the world yet.
  return enabled_ && !IsDestroyed() && go && go->activeInHierarchy() && world_slot_ >= 0;
}

Bounds Collider::bounds() const {
  return detail::PhysicsWorld::BoundsOf(this);
}

Vector3 Collider::ClosestPoint(Vector3 position) const {
  return detail::PhysicsWorld::ClosestPoint(this, position);
}

std::string Collider::Where(const char* typeAndOperation) const {
  return std::string(typeAndOperation) + ": '" + (gameObject() ? gameObject()->name() : name()) + "'";
}

bool Collider::CheckExtent(const char* typeAndProperty, std::initializer_list<float> values) const {
  std::string text;
  bool ok = true;
  // The loop goes on after a bad value so that the message shows the whole set: for a size of (2,
  // -1, 2) all three numbers are logged. Zero passes.
  for (float v : values) {
    ok = ok && std::isfinite(v) && v >= 0.0f;
    text += (text.empty() ? "" : ", ") + FormatFloat(v);
  }
  if (!ok)
    Debug::LogError(Where(typeAndProperty) + ": " + (values.size() > 1 ? "(" + text + ")" : text) +
                    " refused; it must be a finite number >= 0");
  return ok;
}

// --- kinds ---

void BoxCollider::SetSize(Vector3 s) {
  if (CheckExtent("BoxCollider.size", {s.x, s.y, s.z})) MutableGeometry().size = s;
}

void SphereCollider::SetRadius(float r) {
  if (CheckExtent("SphereCollider.radius", {r})) MutableGeometry().radius = r;
}

void CapsuleCollider::SetRadius(float r) {
  if (CheckExtent("CapsuleCollider.radius", {r})) MutableGeometry().radius = r;
}

void CapsuleCollider::SetHeight(float h) {
  if (CheckExtent("CapsuleCollider.height", {h})) MutableGeometry().height = h;
}

bool CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    Debug::LogError(Where("CapsuleCollider.direction") + ": " + std::to_string(axis) + " is not an axis (0 x, 1 y, 2 z)");
    return false;
  }
  MutableGeometry().direction = axis;
  return true;
}

bool MeshCollider::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
  mesh_ = std::move(mesh);
  // Cleared before any check, so null and every refusal below leave the collider without a shape.
  MutableGeometry().triangles.reset();
  if (!mesh_) return true;
  auto tris = std::make_shared<ColliderGeometry::Triangles>();
  tris->vertices = mesh_->vertices();
  for (int sub = 0; sub < mesh_->subMeshCount(); ++sub) {
    if (mesh_->GetTopology(sub) != MeshTopology::Triangles) continue;
    const auto& idx = mesh_->GetTriangles(sub);
    // Drops an incomplete last triangle: of 8 indices 6 are kept. Leftovers would shift the
    // corners of every triangle from the next submesh.
    tris->indices.insert(tris->indices.end(), idx.begin(), idx.end() - static_cast<long>(idx.size() % 3));
  }
  const std::string refused = Where("MeshCollider.sharedMesh") + ": mesh '" + mesh_->name() + "' ";
  if (tris->indices.empty()) {
    Debug::LogError(refused + "has no triangles");
    return false;
  }
  const int n = static_cast<int>(tris->vertices.size());
  for (int i : tris->indices) {
    if (i < 0 || i >= n) {
      Debug::LogError(refused + "has index " + std::to_string(i) + " out of range (" + std::to_string(n) + " vertices)");
      return false;
    }
  }
  for (const Vector3& v : tris->vertices) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      Debug::LogError(refused + "has a vertex that is not finite");
      return false;
    }
  }
  MutableGeometry().triangles = std::move(tris);
  return true;
}

const std::vector<float>& TerrainCollider::heights() const {
  // Gives the returned reference something to point to while no grid is set.
  static const std::vector<float> none;
  return geometry().heights ? *geometry().heights : none;
}

bool TerrainCollider::SetHeights(int resolution, std::vector<float> heights) {
  if (resolution < 2 || resolution > 4097) {
    Debug::LogError(Where("TerrainCollider.SetHeights") + ": resolution " + std::to_string(resolution) + " is not in 2..4097");
    return false;
  }
  const size_t want = static_cast<size_t>(resolution) * static_cast<size_t>(resolution);
  if (heights.size() != want) {
    Debug::LogError(Where("TerrainCollider.SetHeights") + ": " + std::to_string(heights.size()) + " heights for a " +
                    std::to_string(resolution) + " x " + std::to_string(resolution) + " grid (" +
                    std::to_string(want) + " wanted)");
    return false;
  }
  // Works on the by-value parameter, so a refusal halfway leaves the current grid untouched. A
  // height of 1.2 becomes 1.
  for (float& h : heights) {
    if (!std::isfinite(h)) {
      Debug::LogError(Where("TerrainCollider.SetHeights") + ": a height is not finite");
      return false;
    }
    h = h < 0.0f ? 0.0f : (h > 1.0f ? 1.0f : h);
  }
  ColliderGeometry& g = MutableGeometry();
  g.resolution = resolution;
  g.heights = std::make_shared<const std::vector<float>>(std::move(heights));
  return true;
}

void TerrainCollider::FollowTerrain() {
  GameObject* go = gameObject();
  const Terrain* terrain = go ? go->GetComponent<Terrain>() : nullptr;
  const std::shared_ptr<TerrainData> data = terrain ? terrain->terrainData() : nullptr;
  if (!data) return;
  // An expired followed_ locks to null and never equals data, so new terrain data is always taken,
  // even if its version number matches the old one.
  if (followed_.lock() == data && followed_version_ == data->version()) return;
  followed_ = data;
  // Recorded before the heights are set, so a refused grid is not retried and logged again until
  // the data changes.
  followed_version_ = data->version();
  if (!geometry().size.Equals(data->size())) SetSize(data->size());
  const int res = data->heightmapResolution();
  if (res >= 2) SetHeights(res, data->GetHeights(0, 0, res, res));
}

}  // namespace engine
