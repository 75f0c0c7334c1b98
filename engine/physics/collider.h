// Colliders: the shapes physics queries hit, as components of scene objects.
//
//   auto* box = go->AddComponent<BoxCollider>();  box->SetSize({2, 1, 2});
//   go->AddComponent<Rigidbody>();                // marks the object as a body: hits name it
//   if (Physics::Raycast(ray, &hit)) hit.collider() == box
//
// Placement: the object's world position and rotation place the shape; its lossy scale (the product of
// the local scales) scales it: a box per axis, a sphere by the largest axis, a capsule's height by its
// axis and its radius by the larger other axis, meshes and terrains per axis and with its sign: under a
// negative scale they are mirrored, a mesh keeping its front faces front (its winding reverses) and a
// terrain facing down when mirrored in y. Changes are seen by the
// next query: no step is needed. A collider counts while it is enabled, not destroyed, and its object is
// active in the hierarchy; its layer is its object's layer.
//
// Kinds:
//   BoxCollider      center, size (local units; default size 1)
//   SphereCollider   center, radius (default 0.5)
//   CapsuleCollider  center, radius (0.5), height (2, end to end, never below 2 x radius), direction (the
//                    axis: 0 x, 1 y, 2 z; default 1)
//   A size, radius or height that is NaN, infinite or negative is refused (logged, naming the object)
//   and the old value kept.
//   MeshCollider     sharedMesh: the mesh's triangles as they were when it was set (set it again after
//                    changing the mesh); hit on front faces only (clockwise seen from the front) by rays
//                    and sweeps alike. A mesh with no triangles or an index out of range is refused with
//                    an error naming the object.
//   TerrainCollider  a square grid of heights in [0, 1] (SetHeights(resolution, row-major heights, rows
//                    along z)) spread over size: x and z the extent from the object's origin, y the height
//                    of a value 1; hit from above its surface only (its front), by rays and sweeps alike.
//                    A grid whose length is not resolution x resolution (resolution >= 2) is refused with
//                    an error naming the object. On an object with a Terrain it follows the terrain's
//                    data: its size and heights, taken when the data is set and after it changes.
// Rigidbody is a marker without dynamics: attachedRigidbody is the nearest one on the collider's object
// or its parents, and hits report its object.
//
// bounds: the world box around the shape as placed now; empty (zero) while the collider does not count.
// ClosestPoint(p): the point of the shape nearest to p, p itself when inside (box, sphere, capsule); for a
// mesh the nearest point of its surface; a terrain gives p unchanged (not supported), as does a collider
// that does not count.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/bounds.h"
#include "engine/math/vector3.h"

namespace engine {

class Mesh;
class TerrainData;
namespace detail {
struct PhysicsWorld;
}

class Rigidbody final : public Component {};

// What the physics world builds a shape from (local units, before the object's scale).
struct ColliderGeometry {
  enum class Kind { Box, Sphere, Capsule, Mesh, Terrain };
  struct Triangles {
    std::vector<Vector3> vertices;
    std::vector<int> indices;  // three per triangle, all in range
  };
  Kind kind = Kind::Box;
  Vector3 center;
  Vector3 size = Vector3::one;  // box size; terrain extent
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;
  std::shared_ptr<const Triangles> triangles;     // mesh
  std::shared_ptr<const std::vector<float>> heights;  // terrain, resolution x resolution values in [0, 1]
  int resolution = 0;
};

class Collider : public Component {
 public:
  Collider(const Collider& other);
  ~Collider() override;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isTrigger() const { return is_trigger_; }
  void SetIsTrigger(bool trigger);
  Rigidbody* attachedRigidbody() const;
  // Enabled, not destroyed, on an object active in the hierarchy.
  bool counts() const;

  Bounds bounds() const;
  Vector3 ClosestPoint(Vector3 position) const;

  const ColliderGeometry& geometry() const { return geometry_; }
  // Bumped by every change of the shape (not of the transform).
  uint64_t geometryVersion() const { return geometry_version_; }
  // Bumped by every shape change of any collider.
  static uint64_t geometryEpoch() { return geometry_epoch_; }

 protected:
  explicit Collider(ColliderGeometry::Kind kind) { geometry_.kind = kind; }  // a base: made only as a kind
  void InternalAwake() override;
  void InternalOnDestroy() override;
  ColliderGeometry& MutableGeometry() {
    ++geometry_version_;
    ++geometry_epoch_;
    return geometry_;
  }
  // "Type.operation: 'object'" for refusals.
  std::string Where(const char* typeAndOperation) const;
  // False (logged) unless every value is a finite number >= 0: sizes and radii.
  bool CheckExtent(const char* typeAndProperty, std::initializer_list<float> values) const;

 private:
  friend struct detail::PhysicsWorld;
  ColliderGeometry geometry_;
  uint64_t geometry_version_ = 1;
  bool enabled_ = true;
  bool is_trigger_ = false;
  int world_slot_ = -1;  // index in the physics world, -1 when not in it
  static inline uint64_t geometry_epoch_ = 1;  // any collider's shape changed (main thread only)
};

class BoxCollider final : public Collider {
 public:
  BoxCollider() : Collider(ColliderGeometry::Kind::Box) {}
  Vector3 center() const { return geometry().center; }
  void SetCenter(Vector3 c) { MutableGeometry().center = c; }
  Vector3 size() const { return geometry().size; }
  void SetSize(Vector3 s);
};

class SphereCollider final : public Collider {
 public:
  SphereCollider() : Collider(ColliderGeometry::Kind::Sphere) {}
  Vector3 center() const { return geometry().center; }
  void SetCenter(Vector3 c) { MutableGeometry().center = c; }
  float radius() const { return geometry().radius; }
  void SetRadius(float r);
};

class CapsuleCollider final : public Collider {
 public:
  CapsuleCollider() : Collider(ColliderGeometry::Kind::Capsule) {}
  Vector3 center() const { return geometry().center; }
  void SetCenter(Vector3 c) { MutableGeometry().center = c; }
  float radius() const { return geometry().radius; }
  void SetRadius(float r);
  float height() const { return geometry().height; }
  void SetHeight(float h);
  int direction() const { return geometry().direction; }
  // 0, 1 or 2; other values are refused (logged).
  bool SetDirection(int axis);
};

class MeshCollider final : public Collider {
 public:
  MeshCollider() : Collider(ColliderGeometry::Kind::Mesh) {}
  const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
  // False (logged, the collider then has no shape) for a mesh without triangles or with an index out of
  // range; null clears the shape.
  bool SetSharedMesh(std::shared_ptr<Mesh> mesh);

 private:
  std::shared_ptr<Mesh> mesh_;
};

class TerrainCollider final : public Collider {
 public:
  TerrainCollider() : Collider(ColliderGeometry::Kind::Terrain) { MutableGeometry().size = {1, 1, 1}; }
  Vector3 size() const { return geometry().size; }
  void SetSize(Vector3 s) { MutableGeometry().size = s; }
  int resolution() const { return geometry().resolution; }
  const std::vector<float>& heights() const;
  // False (logged, the grid is left as it was) unless resolution >= 2 and heights has resolution²
  // finite values; values are clamped to [0, 1].
  bool SetHeights(int resolution, std::vector<float> heights);
  // With a Terrain on the same object: takes its data's size and heights when the terrain is given data
  // and after the data changes (the physics world calls it before a query when any terrain data changed).
  // Without a terrain, or with one whose data is unset, the collider keeps what it has.
  void FollowTerrain();

 private:
  std::weak_ptr<const TerrainData> followed_;
  uint64_t followed_version_ = 0;
};

}  // namespace engine
