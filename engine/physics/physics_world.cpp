// The collision world on Bullet: broadphase and narrowphase only (no dynamics). Bullet types stay in
// this file.
#include "engine/physics/physics_world.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/physics.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/physics/collider.h"
#include "engine/render/terrain.h"

namespace engine::detail {
namespace {

constexpr uint64_t kNever = ~uint64_t{0};
// A sweep that starts this deep inside a convex collider counts as starting inside it; shallower
// contacts (a shape resting on a surface) are hits at distance 0.
constexpr float kStartInsideDepth = 1e-3f;
// Broadphase boxes are this much larger than the shapes, so that touching shapes meet there.
constexpr float kProxyPad = 1e-3f;
// A leaf of Bullet's quantized mesh tree keeps 21 bits of triangle index (and 10 of part): a mesh goes in
// as parts of at most this many triangles, so that no query reads past the tree. Meshes hold fewer than
// 2^31 indices, so they never need more than 1024 parts.
constexpr int kTrianglesPerPart = 1 << 20;

btVector3 Bt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 Ours(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion Bt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// One collider in the world, with the shape Bullet holds for it and the placed dimensions our own
// geometry (inside tests, closest points) reads.
struct Entry {
  Collider* collider = nullptr;
  int id = 0;  // instance id: creation order
  bool in_bullet = false;
  // What a sync reads and writes for a moved collider comes first, on as few cache lines as it can:
  // a sync of many moved colliders waits on memory, not on arithmetic.
  uint64_t geometry_version = kNever, pose_version = kNever;
  Vector3 scale{-1, -1, -1};
  // Placed: the shape's centre and rotation (and the object's position, for meshes).
  Vector3 center, origin;
  Quaternion rotation = Quaternion::identity;
  Quaternion turn = Quaternion::identity;  // the shape's own turn inside its object (a mirrored terrain)
  Bounds bounds;
  std::unique_ptr<btCollisionShape> shape;
  btCollisionObject object;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  // Meshes: the vertices under the object's scale (signed: a mirror is baked in), and the index list
  // Bullet reads (the collider's own, or a copy with each triangle's winding reversed under a mirror).
  std::shared_ptr<const ColliderGeometry::Triangles> triangles;
  std::vector<Vector3> scaled_vertices;
  std::vector<int> mirrored_indices;
  const int* indices = nullptr;
  std::vector<float> height_data;
  int terrain_resolution = 0;
  Vector3 terrain_scale;  // the grid step along x and z, and the scale of a height
  // The shape's scaled dimensions.
  Vector3 half;          // box half extents
  float radius = 0.0f;   // sphere, capsule
  float half_segment = 0.0f;  // capsule: half the distance between its sphere centres
  int axis = 1;
  // The all-hits query that last hit this collider, and where its hit is in that query's list.
  uint64_t query = 0;
  size_t hit_index = 0;
};

struct World {
  World() { broadphase.m_deferedcollide = true; }
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  // Queries go through the broadphase tree only: no pairs are kept, and a moved proxy is not paired
  // with its neighbours on the spot.
  btNullPairCache pairs;
  btDbvtBroadphase broadphase{&pairs};
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<Entry>> entries;
  uint64_t synced_pose_epoch = kNever, synced_geometry_epoch = kNever, synced_terrain_epoch = kNever;
  bool membership_changed = true;
  Bounds all;  // around every shape in Bullet
  bool any = false;
  struct Pair {
    Ref<Collider> a, b;
  };
  std::map<std::pair<int, int>, Pair> touching;  // trigger overlaps of the last step, by instance ids
};

World& W() {
  static World* w = new World();  // never freed: colliders may leave it during static destruction
  return *w;
}

Entry* EntryOf(const btCollisionObject* o) { return static_cast<Entry*>(o->getUserPointer()); }

bool IsConvexKind(ColliderGeometry::Kind k) {
  return k == ColliderGeometry::Kind::Box || k == ColliderGeometry::Kind::Sphere ||
         k == ColliderGeometry::Kind::Capsule;
}

void RemoveFromBullet(Entry& e) {
  if (e.in_bullet) W().world.removeCollisionObject(&e.object);
  e.in_bullet = false;
}

// Builds the Bullet shape for the collider's geometry at the given scale; false when it has none.
bool BuildShape(Entry& e, const ColliderGeometry& g, Vector3 scale) {
  e.shape.reset();
  e.mesh.reset();
  e.triangles.reset();
  e.scaled_vertices.clear();
  e.mirrored_indices.clear();
  e.indices = nullptr;
  e.height_data.clear();
  e.terrain_resolution = 0;
  e.turn = Quaternion::identity;
  const bool mirrored = scale.x * scale.y * scale.z < 0.0f;
  const Vector3 s = Abs(scale);
  switch (g.kind) {
    case ColliderGeometry::Kind::Box: {
      e.half = Abs(Vector3::Scale(g.size, s)) * 0.5f;
      if (!std::isfinite(e.half.x + e.half.y + e.half.z)) return false;
      auto box = std::make_unique<btBoxShape>(Bt(e.half));
      // The margin lies inside the box and rounds its edges: none keeps them sharp.
      box->setMargin(0.0f);
      e.shape = std::move(box);
      return true;
    }
    case ColliderGeometry::Kind::Sphere: {
      e.radius = std::fabs(g.radius) * std::max({s.x, s.y, s.z});
      if (!(e.radius > 0.0f) || !std::isfinite(e.radius)) return false;
      e.shape = std::make_unique<btSphereShape>(e.radius);
      return true;
    }
    case ColliderGeometry::Kind::Capsule: {
      e.axis = g.direction;
      const float along = e.axis == 0 ? s.x : (e.axis == 1 ? s.y : s.z);
      const float across = e.axis == 0 ? std::max(s.y, s.z) : (e.axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
      e.radius = std::fabs(g.radius) * across;
      const float total = std::max(std::fabs(g.height) * along, 2.0f * e.radius);
      e.half_segment = total * 0.5f - e.radius;
      if (!(e.radius > 0.0f) || !std::isfinite(total)) return false;
      const float seg = 2.0f * e.half_segment;
      if (e.axis == 0)
        e.shape = std::make_unique<btCapsuleShapeX>(e.radius, seg);
      else if (e.axis == 2)
        e.shape = std::make_unique<btCapsuleShapeZ>(e.radius, seg);
      else
        e.shape = std::make_unique<btCapsuleShape>(e.radius, seg);
      return true;
    }
    case ColliderGeometry::Kind::Mesh: {
      if (!g.triangles || g.triangles->indices.size() < 3) return false;
      e.triangles = g.triangles;
      // The scale goes into the vertices, sign and all; a mirror turns each triangle's winding around
      // too, so that its front stays the mirror image of its front.
      e.scaled_vertices.reserve(e.triangles->vertices.size());
      for (const Vector3& v : e.triangles->vertices) e.scaled_vertices.push_back(Vector3::Scale(scale, v));
      e.indices = e.triangles->indices.data();
      if (mirrored) {
        e.mirrored_indices = e.triangles->indices;
        for (size_t i = 0; i + 2 < e.mirrored_indices.size(); i += 3) std::swap(e.mirrored_indices[i + 1], e.mirrored_indices[i + 2]);
        e.indices = e.mirrored_indices.data();
      }
      e.mesh = std::make_unique<btTriangleIndexVertexArray>();
      const size_t count = e.triangles->indices.size() / 3;
      for (size_t first = 0; first < count; first += kTrianglesPerPart) {
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(std::min<size_t>(kTrianglesPerPart, count - first));
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(e.indices + first * 3);
        part.m_triangleIndexStride = 3 * sizeof(int);
        part.m_numVertices = static_cast<int>(e.scaled_vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(e.scaled_vertices.data());
        part.m_vertexStride = sizeof(Vector3);
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        e.mesh->addIndexedMesh(part, PHY_INTEGER);
      }
      auto bvh = std::make_unique<btBvhTriangleMeshShape>(e.mesh.get(), true);
      bvh->setMargin(0.0f);
      e.shape = std::move(bvh);
      return true;
    }
    case ColliderGeometry::Kind::Terrain: {
      const int res = g.resolution;
      if (res < 2 || !g.heights || g.heights->size() != static_cast<size_t>(res) * res) return false;
      const float top = std::fabs(g.size.y);
      // A mirror in x or z lays the grid out backwards along that axis (its surface still faces up). A
      // mirror in y turns it over (half a turn about x, which also mirrors z), so that it faces down.
      const bool flip_x = scale.x < 0.0f, flip_y = scale.y < 0.0f, flip_z = (scale.z < 0.0f) != flip_y;
      if (flip_y) e.turn = Quaternion(1, 0, 0, 0);
      e.height_data.resize(g.heights->size());
      for (int z = 0; z < res; ++z)
        for (int x = 0; x < res; ++x) {
          const int from = (flip_z ? res - 1 - z : z) * res + (flip_x ? res - 1 - x : x);
          e.height_data[static_cast<size_t>(z) * res + x] = (*g.heights)[static_cast<size_t>(from)] * top;
        }
      auto hf = std::make_unique<btHeightfieldTerrainShape>(res, res, e.height_data.data(), 0.0f, top, 1, false);
      e.terrain_resolution = res;
      e.terrain_scale = {std::fabs(g.size.x) * s.x / float(res - 1), s.y, std::fabs(g.size.z) * s.z / float(res - 1)};
      hf->setLocalScaling(Bt(e.terrain_scale));
      hf->setMargin(0.0f);
      e.shape = std::move(hf);
      return true;
    }
  }
  return false;
}

// Coordinates Bullet's boxes can hold: a NaN or a huge value would corrupt the broadphase tree.
bool Placeable(Vector3 v) {
  constexpr float kFar = 1e15f;
  return std::fabs(v.x) < kFar && std::fabs(v.y) < kFar && std::fabs(v.z) < kFar;  // false for NaN
}

// Places the entry where its collider now is; rebuilds its shape when the geometry or scale changed.
// A collider placed out of reach (NaN or huge coordinates) leaves Bullet until it is placed again.
void Place(Entry& e) {
  Collider* c = e.collider;
  const Transform* t = c->transform();
  if (!t) return;
  const ColliderGeometry& g = c->geometry();
  const Vector3 pos = t->position();
  const Quaternion rot = t->rotation();
  const Vector3 scale = t->lossyScale();
  e.pose_version = t->poseVersion();
  if (!Placeable(pos) || !Placeable(scale) || !std::isfinite(rot.x + rot.y + rot.z + rot.w)) {
    RemoveFromBullet(e);
    e.bounds = Bounds();
    return;
  }
  // Meshes and terrains carry the sign of the scale (a mirror) in their shape: any change rebuilds them.
  const bool signed_shape = g.kind == ColliderGeometry::Kind::Mesh || g.kind == ColliderGeometry::Kind::Terrain;
  const bool rebuild = e.geometry_version != c->geometryVersion() ||
                       (signed_shape ? !scale.Equals(e.scale) : !Abs(scale).Equals(Abs(e.scale)));
  if (rebuild) {
    RemoveFromBullet(e);
    if (!BuildShape(e, g, scale)) e.shape.reset();
    e.geometry_version = c->geometryVersion();
    e.scale = scale;
  }
  Vector3 offset = g.center;
  if (g.kind == ColliderGeometry::Kind::Mesh) offset = Vector3::zero;
  if (g.kind == ColliderGeometry::Kind::Terrain) offset = Abs(g.size) * 0.5f;
  e.origin = pos;
  e.center = pos + rot * Vector3::Scale(scale, offset);
  e.rotation = rot * e.turn;
  btTransform xf(Bt(e.rotation), Bt(e.center));
  btVector3 mn, mx;
  if (e.shape) e.shape->getAabb(xf, mn, mx);
  if (!e.shape || !Placeable(Ours(mn)) || !Placeable(Ours(mx))) {
    RemoveFromBullet(e);
    e.bounds = Bounds();
    return;
  }
  e.object.setWorldTransform(xf);
  e.bounds.SetMinMax(Ours(mn), Ours(mx));
  World& w = W();
  if (!e.in_bullet) {
    e.object.setCollisionShape(e.shape.get());
    w.world.addCollisionObject(&e.object);
    e.in_bullet = true;
  } else {
    // As updateSingleAabb, without computing the box a second time.
    const btVector3 pad(kProxyPad, kProxyPad, kProxyPad);
    w.broadphase.setAabb(e.object.getBroadphaseHandle(), mn - pad, mx + pad, &w.dispatcher);
  }
}

// Asks for the first cache lines of an object a loop will read soon (a prefetch never faults).
void Prefetch(const void* p, int lines) {
  if (!p) return;
  const char* c = static_cast<const char*>(p);
  for (int l = 0; l < lines; ++l) __builtin_prefetch(c + l * 64);
}

// A sync of many moved colliders waits on memory (each is an entry, a collider, its object and
// transform, and Bullet's proxy and leaf): while one is placed, the loop asks for what the next few read,
// by stages, so that each stage's pointer has arrived when the next stage follows it.
void PrefetchAhead(const std::vector<std::unique_ptr<Entry>>& entries, size_t i) {
  const size_t n = entries.size();
  if (i + 8 < n) Prefetch(entries[i + 8].get(), 6);
  if (i + 4 < n) {
    const Entry& e = *entries[i + 4];
    Prefetch(e.collider, 4);
    Prefetch(e.shape.get(), 2);
    if (const btBroadphaseProxy* h = e.object.getBroadphaseHandle()) Prefetch(static_cast<const btDbvtProxy*>(h), 2);
  }
  if (i + 2 < n) {
    const Entry& e = *entries[i + 2];
    if (const GameObject* go = e.collider->gameObject()) Prefetch(go, 4);
    if (const btBroadphaseProxy* h = e.object.getBroadphaseHandle())
      if (const btDbvtNode* leaf = static_cast<const btDbvtProxy*>(h)->leaf) Prefetch(leaf, 1);
  }
  if (i + 1 < n)
    if (const GameObject* go = entries[i + 1]->collider->gameObject())
      if (const Transform* t = go->transform()) Prefetch(t, 4);
}

void Sync() {
  World& w = W();
  // Terrain colliders follow their terrains' data first: what they take is a shape change placed below.
  if (w.membership_changed || w.synced_terrain_epoch != TerrainData::changeEpoch()) {
    for (auto& ep : w.entries)
      if (ep->collider->geometry().kind == ColliderGeometry::Kind::Terrain)
        static_cast<TerrainCollider*>(ep->collider)->FollowTerrain();
    w.synced_terrain_epoch = TerrainData::changeEpoch();
  }
  if (!w.membership_changed && w.synced_pose_epoch == Transform::PoseEpoch() &&
      w.synced_geometry_epoch == Collider::geometryEpoch())
    return;
  // One pass: place what changed, and gather the box around everything.
  Vector3 mn(Physics::kInfinity, Physics::kInfinity, Physics::kInfinity), mx = -mn;
  for (size_t i = 0; i < w.entries.size(); ++i) {
    PrefetchAhead(w.entries, i);
    Entry& e = *w.entries[i];
    const Transform* t = e.collider->transform();
    if (t && (e.pose_version != t->poseVersion() || e.geometry_version != e.collider->geometryVersion())) Place(e);
    if (!e.in_bullet) continue;
    mn = Vector3::Min(mn, e.bounds.min());
    mx = Vector3::Max(mx, e.bounds.max());
  }
  w.any = mn.x <= mx.x;
  if (w.any) w.all.SetMinMax(mn, mx);
  w.synced_pose_epoch = Transform::PoseEpoch();
  w.synced_geometry_epoch = Collider::geometryEpoch();
  w.membership_changed = false;
}

bool Eligible(const Entry& e, const QueryFilter& f) {
  const Collider* c = e.collider;
  if (c == f.ignore || !c->enabled() || (c->isTrigger() && !f.hitTriggers)) return false;
  const GameObject* go = c->gameObject();
  if (!go || !go->activeInHierarchy()) return false;
  return (f.mask >> go->layer()) & 1u;
}

Vector3 ToLocal(const Entry& e, Vector3 p) { return Quaternion::Inverse(e.rotation) * (p - e.center); }

Vector3 AxisVector(int axis) { return axis == 0 ? Vector3::right : (axis == 1 ? Vector3::up : Vector3::forward); }

// Closest point to q on the capsule's inner segment, in the shape's local frame.
Vector3 OnSegment(const Entry& e, Vector3 q) {
  const Vector3 a = AxisVector(e.axis);
  const float t = std::clamp(Vector3::Dot(q, a), -e.half_segment, e.half_segment);
  return a * t;
}

bool PointInside(const Entry& e, Vector3 p) {
  const Vector3 q = ToLocal(e, p);
  switch (e.collider->geometry().kind) {
    case ColliderGeometry::Kind::Box:
      return std::fabs(q.x) < e.half.x && std::fabs(q.y) < e.half.y && std::fabs(q.z) < e.half.z;
    case ColliderGeometry::Kind::Sphere:
      return q.sqrMagnitude() < e.radius * e.radius;
    case ColliderGeometry::Kind::Capsule:
      return (q - OnSegment(e, q)).sqrMagnitude() < e.radius * e.radius;
    default:
      return false;
  }
}

// The query's own shape (a sphere or a capsule) at its start, for sweeps.
struct Caster {
  std::unique_ptr<btConvexShape> shape;
  btTransform start;
};

Caster MakeCaster(const CastShape& s) {
  Caster c;
  const Vector3 mid = (s.p1 + s.p2) * 0.5f;
  const Vector3 axis = s.p2 - s.p1;
  const float len = axis.magnitude();
  if (len <= 1e-6f) {
    c.shape = std::make_unique<btSphereShape>(s.radius);
    c.start = btTransform(btQuaternion::getIdentity(), Bt(mid));
  } else {
    c.shape = std::make_unique<btCapsuleShape>(s.radius, len);
    c.start = btTransform(Bt(Quaternion::FromToRotation(Vector3::up, axis / len)), Bt(mid));
  }
  return c;
}

bool StartsInside(const Entry& e, const Caster& caster) {
  if (!IsConvexKind(e.collider->geometry().kind) || !e.shape) return false;
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btGjkPairDetector gjk(caster.shape.get(), static_cast<const btConvexShape*>(e.shape.get()), &simplex, &epa);
  btDiscreteCollisionDetectorInterface::ClosestPointInput in;
  in.m_transformA = caster.start;
  in.m_transformB = e.object.getWorldTransform();
  btPointCollector out;
  gjk.getClosestPoints(in, out, nullptr);
  return out.m_hasResult && out.m_distance < -kStartInsideDepth;
}

// Per-query collection: the nearest hit, or each collider's nearest hit.
struct Collector {
  struct Hit {
    Entry* entry = nullptr;
    float fraction = 0.0f;
    Vector3 normal, point;
  };
  bool all = false;
  uint64_t query = 0;
  Hit best;
  std::vector<Hit> hits;

  // Returns the fraction below which further hits can matter.
  float Add(Entry* e, float fraction, Vector3 normal, Vector3 point) {
    if (all) {
      if (e->query == query) {  // a mesh reports several triangles: keep the nearest
        Hit& h = hits[e->hit_index];
        if (fraction < h.fraction) h = {e, fraction, normal, point};
        return 1.0f;
      }
      e->query = query;
      e->hit_index = hits.size();
      hits.push_back({e, fraction, normal, point});
      return 1.0f;
    }
    if (!best.entry || fraction < best.fraction || (fraction == best.fraction && e->id < best.entry->id))
      best = {e, fraction, normal, point};
    // Slightly above the best, so that a collider at the same distance created earlier still reports.
    return std::min(1.0f, best.fraction * (1.0f + 1e-6f) + 1e-7f);
  }
};

// Exact ray tests for the convex kinds, in the shape's local frame (o outside the shape, d unit).
// Bullet's ray-versus-convex casts converge only roughly near edges; these are closed forms.
bool RayBox(Vector3 o, Vector3 d, Vector3 half, float* t, Vector3* n) {
  float t0 = -Physics::kInfinity, t1 = Physics::kInfinity;
  int axis = -1;
  float sign = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -half[i] || o[i] > half[i]) return false;
      continue;
    }
    float a = (-half[i] - o[i]) / d[i], b = (half[i] - o[i]) / d[i];
    float s = -1.0f;
    if (a > b) {
      std::swap(a, b);
      s = 1.0f;
    }
    if (a > t0) {
      t0 = a;
      axis = i;
      sign = s;
    }
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  if (axis < 0 || t0 < 0.0f) return false;
  *t = t0;
  *n = Vector3::zero;
  (*n)[axis] = sign;
  return true;
}

// Smallest t >= 0 with |o + t d - c| = r.
bool RaySphere(Vector3 o, Vector3 d, Vector3 c, float r, float* t) {
  const Vector3 m = o - c;
  const float b = Vector3::Dot(m, d), cc = m.sqrMagnitude() - r * r;
  if (cc > 0.0f && b > 0.0f) return false;
  const float disc = b * b - cc;
  if (disc < 0.0f) return false;
  *t = std::max(-b - std::sqrt(disc), 0.0f);
  return true;
}

bool RayCapsule(Vector3 o, Vector3 d, int axis_index, float half_segment, float r, float* t, Vector3* n) {
  const Vector3 a = AxisVector(axis_index);
  float best = Physics::kInfinity;
  // The side: the cylinder around the segment.
  const Vector3 op = o - a * Vector3::Dot(o, a), dp = d - a * Vector3::Dot(d, a);
  const float qa = dp.sqrMagnitude(), qb = Vector3::Dot(op, dp), qc = op.sqrMagnitude() - r * r;
  if (qa > 1e-12f) {
    const float disc = qb * qb - qa * qc;
    if (disc >= 0.0f) {
      const float ts = (-qb - std::sqrt(disc)) / qa;
      const float along = Vector3::Dot(o + d * ts, a);
      if (ts >= 0.0f && along >= -half_segment && along <= half_segment) best = ts;
    }
  }
  // The two end spheres.
  for (float end : {-half_segment, half_segment}) {
    float ts;
    if (RaySphere(o, d, a * end, r, &ts) && ts < best) best = ts;
  }
  if (!(best < Physics::kInfinity)) return false;
  *t = best;
  const Vector3 p = o + d * best;
  const float along = std::clamp(Vector3::Dot(p, a), -half_segment, half_segment);
  *n = (p - a * along).normalized();
  return true;
}

struct RayCallback final : btCollisionWorld::RayResultCallback {
  const QueryFilter* filter = nullptr;
  Vector3 from, to, dir;
  float length = 0.0f;
  Collector* out = nullptr;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    Entry* e = EntryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!Eligible(*e, *filter)) return false;
    const ColliderGeometry::Kind kind = e->collider->geometry().kind;
    if (!IsConvexKind(kind)) return true;  // meshes and terrains: Bullet's narrowphase
    if (PointInside(*e, from)) return false;
    const Quaternion inv = Quaternion::Inverse(e->rotation);
    const Vector3 o = inv * (from - e->center), d = inv * dir;
    float t = 0.0f;
    Vector3 n;
    bool hit = false;
    if (kind == ColliderGeometry::Kind::Box) {
      hit = RayBox(o, d, e->half, &t, &n);
    } else if (kind == ColliderGeometry::Kind::Sphere) {
      hit = RaySphere(o, d, Vector3::zero, e->radius, &t);
      n = (o + d * t).normalized();
    } else {
      hit = RayCapsule(o, d, e->axis, e->half_segment, e->radius, &t, &n);
    }
    if (hit && t <= length) out->Add(e, t / length, e->rotation * n, from + dir * t);
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const btVector3 n =
        normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    const float f = r.m_hitFraction;
    m_closestHitFraction = out->Add(EntryOf(r.m_collisionObject), f, Ours(n), Vector3::LerpUnclamped(from, to, f));
    m_collisionObject = r.m_collisionObject;
    return m_closestHitFraction;
  }
};

// Whether the mesh triangle Bullet names by part and index faces a query moving along `dir`: meshes
// are hit on their front faces only, by sweeps as by rays (whose test Bullet filters itself).
bool FacesQuery(const Entry& e, int part, int triangle, Vector3 dir) {
  const size_t t = static_cast<size_t>(part) * kTrianglesPerPart + static_cast<size_t>(triangle);
  if (!e.indices || part < 0 || triangle < 0 || (t + 1) * 3 > e.triangles->indices.size()) return false;
  const Vector3& a = e.scaled_vertices[static_cast<size_t>(e.indices[t * 3])];
  const Vector3& b = e.scaled_vertices[static_cast<size_t>(e.indices[t * 3 + 1])];
  const Vector3& c = e.scaled_vertices[static_cast<size_t>(e.indices[t * 3 + 2])];
  return Vector3::Dot(e.rotation * Vector3::Cross(b - a, c - a), dir) < 0.0f;
}

// The same for a terrain, whose front is the upper side of its surface (as its shape turns it): the
// triangle under the hit point, split as Bullet splits each cell (from (x + 1, z) to (x, z + 1)).
bool TerrainFacesQuery(const Entry& e, Vector3 point, Vector3 dir) {
  const int res = e.terrain_resolution;
  if (res < 2 || e.height_data.size() != static_cast<size_t>(res) * res) return false;
  const Vector3 q = ToLocal(e, point);
  const float half = float(res - 1) * 0.5f;
  const float gx = std::clamp(q.x / e.terrain_scale.x + half, 0.0f, float(res - 1));
  const float gz = std::clamp(q.z / e.terrain_scale.z + half, 0.0f, float(res - 1));
  const int x = std::min(static_cast<int>(gx), res - 2), z = std::min(static_cast<int>(gz), res - 2);
  auto h = [&](int i, int j) { return e.height_data[static_cast<size_t>(j) * res + i] * e.terrain_scale.y; };
  const float dx = e.terrain_scale.x, dz = e.terrain_scale.z;
  Vector3 n;
  if ((gx - float(x)) + (gz - float(z)) <= 1.0f)
    n = {-(h(x + 1, z) - h(x, z)) / dx, 1.0f, -(h(x, z + 1) - h(x, z)) / dz};
  else
    n = {-(h(x + 1, z + 1) - h(x, z + 1)) / dx, 1.0f, -(h(x + 1, z + 1) - h(x + 1, z)) / dz};
  return Vector3::Dot(e.rotation * n, dir) < 0.0f;
}

struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
  const QueryFilter* filter = nullptr;
  const Caster* caster = nullptr;
  Collector* out = nullptr;
  Vector3 dir;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Entry* e = EntryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return Eligible(*e, *filter) && !StartsInside(*e, *caster);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const Entry* e = EntryOf(r.m_hitCollisionObject);
    const ColliderGeometry::Kind kind = e->collider->geometry().kind;
    if (kind == ColliderGeometry::Kind::Mesh &&
        (!r.m_localShapeInfo ||
         !FacesQuery(*e, r.m_localShapeInfo->m_shapePart, r.m_localShapeInfo->m_triangleIndex, dir)))
      return m_closestHitFraction;
    if (kind == ColliderGeometry::Kind::Terrain && !TerrainFacesQuery(*e, Ours(r.m_hitPointLocal), dir))
      return m_closestHitFraction;
    const btVector3 n = normalInWorldSpace
                            ? r.m_hitNormalLocal
                            : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    m_closestHitFraction = out->Add(EntryOf(r.m_hitCollisionObject), r.m_hitFraction, Ours(n), Ours(r.m_hitPointLocal));
    return m_closestHitFraction;
  }
};

// How far along the ray the world's colliders can be: the exit from the box around all of them,
// grown by `pad`. Negative when the ray misses that box.
float ReachInWorld(Vector3 origin, Vector3 dir, float pad) {
  const World& w = W();
  if (!w.any) return -1.0f;
  const Vector3 mn = w.all.min() - Vector3(pad, pad, pad), mx = w.all.max() + Vector3(pad, pad, pad);
  float t0 = 0.0f, t1 = Physics::kInfinity;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(dir[i]) < 1e-12f) {
      if (origin[i] < mn[i] || origin[i] > mx[i]) return -1.0f;
      continue;
    }
    float a = (mn[i] - origin[i]) / dir[i], b = (mx[i] - origin[i]) / dir[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return -1.0f;
  }
  return t1;
}

RaycastHit MakeHit(const Collector::Hit& h, Vector3 dir, float length) {
  RaycastHit hit;
  hit.point = h.point;
  Vector3 n = h.normal.normalized();
  if (Vector3::Dot(n, dir) > 0.0f) n = -n;  // facing the query
  hit.normal = n;
  hit.distance = h.fraction * length;
  hit.collider_ref = Ref<Collider>(h.entry->collider);
  return hit;
}

Vector3 ClosestOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
  // Regions of the triangle's Voronoi diagram, from the vertices to the face.
  const Vector3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = Vector3::Dot(ab, ap), d2 = Vector3::Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vector3 bp = p - b;
  const float d3 = Vector3::Dot(ab, bp), d4 = Vector3::Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vector3 cp = p - c;
  const float d5 = Vector3::Dot(ab, cp), d6 = Vector3::Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

void Dispatch(const Ref<Collider>& self, const Ref<Collider>& other, bool enter) {
  Collider* s = self.Get();
  if (!s || !s->gameObject()) return;
  std::vector<Ref<Behaviour>> behaviours;
  for (Behaviour* b : s->gameObject()->GetComponents<Behaviour>()) behaviours.emplace_back(b);
  for (const auto& ref : behaviours) {
    Behaviour* b = ref.Get();
    Collider* o = other.Get();
    if (!b || !o) continue;
    if (enter)
      b->OnTriggerEnter(o);
    else
      b->OnTriggerExit(o);
  }
}

struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
  const Entry* self = nullptr;
  std::vector<Entry*> found;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Entry* e = EntryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (e == self || !e->collider->counts()) return false;
    return self->collider->attachedRigidbody() || e->collider->attachedRigidbody();
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    if (cp.getDistance() > 0.0f) return 0;
    const btCollisionObject* other = a->getCollisionObject() == &self->object ? b->getCollisionObject() : a->getCollisionObject();
    Entry* e = EntryOf(other);
    if (std::find(found.begin(), found.end(), e) == found.end()) found.push_back(e);
    return 0;
  }
};

}  // namespace

void PhysicsWorld::Add(Collider* c) {
  World& w = W();
  if (c->world_slot_ >= 0) return;
  auto e = std::make_unique<Entry>();
  e->collider = c;
  e->id = c->GetInstanceID();
  e->object.setUserPointer(e.get());
  c->world_slot_ = static_cast<int>(w.entries.size());
  w.entries.push_back(std::move(e));
  w.membership_changed = true;
  if (!Physics::hasSimulateHook()) Physics::SetSimulateHook(&PhysicsWorld::Step);
}

void PhysicsWorld::Remove(Collider* c) {
  World& w = W();
  const int slot = c->world_slot_;
  if (slot < 0 || slot >= static_cast<int>(w.entries.size()) || w.entries[slot]->collider != c) return;
  RemoveFromBullet(*w.entries[slot]);
  if (slot != static_cast<int>(w.entries.size()) - 1) {
    w.entries[slot] = std::move(w.entries.back());
    w.entries[slot]->collider->world_slot_ = slot;
  }
  w.entries.pop_back();
  c->world_slot_ = -1;
  w.membership_changed = true;
}

int PhysicsWorld::size() {
  return static_cast<int>(W().entries.size());
}

bool PhysicsWorld::Cast(const CastShape& shape, Vector3 dir, float maxDistance, const QueryFilter& filter,
                        RaycastHit* nearest, std::vector<RaycastHit>* all) {
  if (all) all->clear();
  if (!Placeable(shape.p1) || !Placeable(shape.p2)) return false;  // never hand Bullet a NaN
  Sync();
  World& w = W();
  const float pad = shape.radius + (shape.p2 - shape.p1).magnitude() + 1.0f;
  const float reach = ReachInWorld(shape.p1, dir, pad);
  if (reach < 0.0f) return false;
  const float length = std::min(maxDistance, reach);
  if (!(length > 0.0f)) return false;
  static uint64_t queries = 0;
  Collector collector;
  collector.all = all != nullptr;
  collector.query = ++queries;
  const Vector3 travel = dir * length;
  if (shape.radius <= 0.0f) {
    RayCallback cb;
    cb.filter = &filter;
    cb.from = shape.p1;
    cb.to = shape.p1 + travel;
    cb.dir = dir;
    cb.length = length;
    cb.out = &collector;
    cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    w.world.rayTest(Bt(cb.from), Bt(cb.to), cb);
  } else {
    Caster caster = MakeCaster(shape);
    SweepCallback cb;
    cb.filter = &filter;
    cb.caster = &caster;
    cb.out = &collector;
    cb.dir = dir;
    btTransform end = caster.start;
    end.setOrigin(caster.start.getOrigin() + Bt(travel));
    w.world.convexSweepTest(caster.shape.get(), caster.start, end, cb, 0.0f);
  }
  if (all) {
    std::sort(collector.hits.begin(), collector.hits.end(),
              [](const Collector::Hit& a, const Collector::Hit& b) { return a.entry->id < b.entry->id; });
    all->clear();
    for (const auto& h : collector.hits) all->push_back(MakeHit(h, dir, length));
    if (nearest && !all->empty()) {
      const RaycastHit* best = &(*all)[0];
      for (const auto& h : *all)
        if (h.distance < best->distance) best = &h;
      *nearest = *best;
    }
    return !all->empty();
  }
  if (!collector.best.entry) return false;
  if (nearest) *nearest = MakeHit(collector.best, dir, length);
  return true;
}

Bounds PhysicsWorld::BoundsOf(const Collider* c) {
  Sync();
  const World& w = W();
  const int slot = c->world_slot_;
  if (slot < 0 || !c->counts() || !w.entries[slot]->in_bullet) return Bounds();
  return w.entries[slot]->bounds;
}

Vector3 PhysicsWorld::ClosestPoint(const Collider* c, Vector3 p) {
  Sync();
  const World& w = W();
  const int slot = c->world_slot_;
  if (slot < 0 || !c->counts()) return p;
  const Entry& e = *w.entries[slot];
  if (!e.in_bullet) return p;
  const Vector3 q = ToLocal(e, p);
  switch (c->geometry().kind) {
    case ColliderGeometry::Kind::Box: {
      const Vector3 clamped = Vector3::Max(-e.half, Vector3::Min(e.half, q));
      return e.center + e.rotation * clamped;
    }
    case ColliderGeometry::Kind::Sphere: {
      const float d = q.magnitude();
      if (d <= e.radius) return p;
      return e.center + e.rotation * (q * (e.radius / d));
    }
    case ColliderGeometry::Kind::Capsule: {
      const Vector3 on = OnSegment(e, q);
      const Vector3 away = q - on;
      const float d = away.magnitude();
      if (d <= e.radius) return p;
      return e.center + e.rotation * (on + away * (e.radius / d));
    }
    case ColliderGeometry::Kind::Mesh: {
      auto world = [&](int i) { return e.origin + e.rotation * e.scaled_vertices[static_cast<size_t>(i)]; };
      Vector3 best = p;
      float best_d = Physics::kInfinity;
      const size_t n = e.triangles->indices.size();
      for (size_t i = 0; i + 2 < n; i += 3) {
        const Vector3 x = ClosestOnTriangle(p, world(e.indices[i]), world(e.indices[i + 1]), world(e.indices[i + 2]));
        const float d = (x - p).sqrMagnitude();
        if (d < best_d) {
          best_d = d;
          best = x;
        }
      }
      return best;
    }
    case ColliderGeometry::Kind::Terrain:
      return p;
  }
  return p;
}

void PhysicsWorld::Step(float dt) {
  (void)dt;
  Sync();
  World& w = W();
  std::map<std::pair<int, int>, World::Pair> now;
  for (auto& ep : w.entries) {
    Entry& e = *ep;
    if (!e.in_bullet || !e.collider->isTrigger() || !e.collider->counts()) continue;
    OverlapCallback cb;
    cb.self = &e;
    w.world.contactTest(&e.object, cb);
    for (Entry* o : cb.found) {
      const auto key = std::minmax(e.id, o->id);
      if (now.count(key)) continue;
      now[key] = World::Pair{Ref<Collider>(e.collider), Ref<Collider>(o->collider)};
    }
  }
  std::vector<World::Pair> entered, exited;
  for (const auto& [key, pair] : now)
    if (!w.touching.count(key)) entered.push_back(pair);
  for (const auto& [key, pair] : w.touching)
    if (!now.count(key) && pair.a.Get() && pair.b.Get()) exited.push_back(pair);
  w.touching = std::move(now);
  for (const auto& p : exited) {
    Dispatch(p.a, p.b, false);
    Dispatch(p.b, p.a, false);
  }
  for (const auto& p : entered) {
    Dispatch(p.a, p.b, true);
    Dispatch(p.b, p.a, true);
  }
}

}  // namespace engine::detail
