// Rays and line casts: every collider kind placed, turned and scaled; masks, triggers, order, bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/render/mesh.h"
#include "tests/engine/physics/physics_fixture.h"

namespace engine {
namespace {

using testing::ExpectNear;
using testing::PhysicsTest;

constexpr float kTol = 2e-3f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A quad in its local xy plane facing -z (clockwise seen from -z), two units wide.
std::shared_ptr<Mesh> Quad() {
  auto m = std::make_shared<Mesh>();
  m->SetName("Quad");
  m->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
  // Seen from vertex 0 the first triangle's edges are (0, 2, 0) and (2, 2, 0); their cross product
  // is (0, 0, -4), which puts the front on the -z side. The second triangle keeps the same turn.
  // Reversing either would let a ray from -z pass through that half.
  m->SetTriangles({0, 1, 2, 0, 2, 3});
  return m;
}

class PhysicsRaycast : public PhysicsTest {};

// One ray and the hit it must give. The collider comes from a function, not a ready pointer, so
// that a case's collider enters the world just before its own ray is cast and cannot block another
// case's ray.
struct RayCase {
  const char* name;
  std::function<Collider*(PhysicsRaycast&)> build;
  Vector3 origin, direction;
  Vector3 point, normal;
  float distance;
};

TEST_F(PhysicsRaycast, HitsEveryKindWhereItIsPlacedTurnedAndScaled) {
  // In the second case the local x size of 4 ends up along z, so the near face is at 10 - 4 / 2 =
  // 8. In the third the nearest corner is at x = 5 - sqrt 2 and the face recedes one unit in x per
  // unit of z: 5 - 1.414214 + 0.5 = 4.085786 at z = 0.5. The ray at z = 0.01 would fail on
  // position and normal if a collision margin rounded the corner.
  const RayCase cases[] = {
      {"box", [](auto& t) { return t.Box({0, 0, 5}, {2, 2, 2}); }, {0, 0, 0}, {0, 0, 1}, {0, 0, 4}, {0, 0, -1}, 4},
      {"box turned 90 about y, scaled 4 on x",
       [](auto& t) { return t.Box({0, 0, 10}, {1, 1, 1}, {0, 90, 0}, {4, 1, 1}); },
       {0, 0, 0}, {0, 0, 1}, {0, 0, 8}, {0, 0, -1}, 8},
      {"box turned 45 about y, hit on a slanted face",
       [](auto& t) { return t.Box({5, 0, 0}, {2, 2, 2}, {0, 45, 0}); },
       {0, 0, 0.5f}, {1, 0, 0}, {4.085786f, 0, 0.5f}, {-0.7071068f, 0, 0.7071068f}, 4.085786f},
      {"box turned 45 about y, near its corner (which is sharp)",
       [](auto& t) { return t.Box({5, 0, 0}, {2, 2, 2}, {0, 45, 0}); },
       {0, 0, 0.01f}, {1, 0, 0}, {5 - std::sqrt(2.0f) + 0.01f, 0, 0.01f}, {-0.7071068f, 0, 0.7071068f}, 5 - std::sqrt(2.0f) + 0.01f},
      {"box with a centre offset, from above",
       [](auto& t) {
         auto* b = t.Box({0, 0, 0}, {2, 1, 2});
         // With a height of 1, moving the centre down by 0.5 puts the top face exactly at y = 0,
         // so the ray from y = 10 travels 10. Ignoring the offset would give 9.5.
         b->SetCenter({0, -0.5f, 0});
         return b;
       },
       {0, 10, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, 10},
      {"sphere scaled 2", [](auto& t) {
         // The lambda's parameter is auto, so t has a dependent type and the template keyword is
         // needed for the angle brackets to be read as template arguments. The world radius is 1 x
         // 2, which puts the near side at 5 - 2 = 3.
         auto* s = t.template Add<SphereCollider>({0, 0, 5});
         s->SetRadius(1);
         s->transform()->SetLocalScale({2, 2, 2});
         return s;
       }, {0, 0, 0}, {0, 0, 1}, {0, 0, 3}, {0, 0, -1}, 3},
      {"sphere with centre offset, non-uniform scale takes the largest axis", [](auto& t) {
         auto* s = t.template Add<SphereCollider>({0, 0, 5});
         s->SetRadius(1);
         s->SetCenter({0, 0, 1});
         // The centre offset scales with z, the radius with the largest axis: centre at 5 + 1 x 1
         // = 6, radius 1 x 2 = 2, near side at 4. Scaling the radius by z alone would give 5.
         s->transform()->SetLocalScale({1, 2, 1});
         return s;
       }, {0, 0, 0}, {0, 0, 1}, {0, 0, 4}, {0, 0, -1}, 4},
      {"capsule along x turned onto z: hit on its end", [](auto& t) {
         auto* c = t.template Add<CapsuleCollider>({0, 0, 10});
         c->SetDirection(0);
         // The height counts the round ends, so the capsule reaches 4 / 2 = 2 from its centre and
         // its end is met at 10 - 2 = 8, whatever the radius is.
         c->SetHeight(4);
         c->transform()->SetEulerAngles({0, 90, 0});
         return c;
       }, {0, 0, 0}, {0, 0, 1}, {0, 0, 8}, {0, 0, -1}, 8},
      {"upright capsule, radius scaled by x and z", [](auto& t) {
         auto* c = t.template Add<CapsuleCollider>({0, 0, 5});
         // The expected near side at 4 means a world radius of 1: a default radius of 0.5, doubled
         // by the x and z scale. The y scale stays 1, so a radius taken from y would be hit at 4.5
         // instead.
         c->transform()->SetLocalScale({2, 1, 2});
         return c;
       }, {0, 0, 0}, {0, 0, 1}, {0, 0, 4}, {0, 0, -1}, 4},
      {"upright capsule from above: its top", [](auto& t) {
         auto* c = t.template Add<CapsuleCollider>({0, 0, 0});
         // Half of the height 3 puts the top at y = 1.5, and 10 - 1.5 = 8.5.
         c->SetHeight(3);
         return c;
       }, {0, 10, 0}, {0, -1, 0}, {0, 1.5f, 0}, {0, 1, 0}, 8.5f},
      {"mesh quad scaled 3, front face", [](auto& t) {
         auto* m = t.template Add<MeshCollider>({0, 0, 6});
         EXPECT_TRUE(m->SetSharedMesh(Quad()));
         // The ray at x = 2.5 misses the unscaled quad, which ends at x = 1, and hits the scaled
         // one, which ends at x = 3.
         m->transform()->SetLocalScale({3, 3, 3});
         return m;
       }, {2.5f, 0, 0}, {0, 0, 1}, {2.5f, 0, 6}, {0, 0, -1}, 6},
      {"mesh quad turned to face up", [](auto& t) {
         auto* m = t.template Add<MeshCollider>({0, 1, 0});
         EXPECT_TRUE(m->SetSharedMesh(Quad()));
         // A quarter turn about x carries the front from -z to +y. The downward ray therefore
         // meets the front at y = 1, after 5 - 1 = 4.
         m->transform()->SetEulerAngles({90, 0, 0});
         return m;
       }, {0.5f, 5, 0.5f}, {0, -1, 0}, {0.5f, 1, 0.5f}, {0, 1, 0}, 4},
      {"terrain: flat grid at half height", [](auto& t) {
         auto* tc = t.template Add<TerrainCollider>({-5, 0, -5});
         tc->SetSize({10, 2, 10});
         // Heights are fractions of the size's y, so 0.5 x 2 puts the surface at y = 1. The 3 is
         // the number of samples along each side, hence 3 x 3 = 9 values. The object sits at the
         // terrain's corner, not its middle: from -5 a size of 10 covers -5..5.
         EXPECT_TRUE(tc->SetHeights(3, std::vector<float>(9, 0.5f)));
         return tc;
       }, {1, 10, 1}, {0, -1, 0}, {1, 1, 1}, {0, 1, 0}, 9},
      {"terrain: a ramp rising along x", [](auto& t) {
         auto* tc = t.template Add<TerrainCollider>({0, 0, 0});
         tc->SetSize({4, 4, 4});
         // The values run along x first, then z. At x = 1 the surface is at 4 x 1 / 4 = 1, so the
         // ray falls 10 - 1 = 9.
         EXPECT_TRUE(tc->SetHeights(2, {0, 1, 0, 1}));  // x = 0 low, x = 4 high
         return tc;
       }, {1, 10, 2}, {0, -1, 0}, {1, 1, 2}, {-0.7071f, 0.7071f, 0}, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collider* target = c.build(*this);
    RaycastHit hit;
    // An ASSERT, because the checks below read a hit that a miss would leave without meaning.
    ASSERT_TRUE(Physics::Raycast(c.origin, c.direction, &hit));
    EXPECT_EQ(hit.collider(), target);
    ExpectNear(hit.point, c.point, kTol, "point");
    ExpectNear(hit.normal, c.normal, kTol, "normal");
    EXPECT_NEAR(hit.distance, c.distance, kTol);
    EXPECT_EQ(hit.transform(), target->transform());
    // Destroying takes effect at once, which the next line relies on. It also clears the world for
    // the following case; target must not be used after this.
    Object::DestroyImmediate(target->gameObject());
    EXPECT_FALSE(Physics::Raycast(c.origin, c.direction)) << "destroyed";
  }
}

TEST_F(PhysicsRaycast, MeshIsHitOnItsFrontFaceOnly) {
  auto* m = Add<MeshCollider>({0, 0, 5});
  ASSERT_TRUE(m->SetSharedMesh(Quad()));
  EXPECT_TRUE(Physics::Raycast(Vector3{0, 0, 0}, Vector3::forward));
  // The quad is at z = 5 with its front towards -z, so this ray, coming from z = 10, meets its
  // back and passes through.
  EXPECT_FALSE(Physics::Raycast(Vector3{0, 0, 10}, Vector3::back));
}

// A mesh of more triangles than one part of Bullet's mesh tree addresses (2^21): every triangle is
// found, the last ones among them.
TEST_F(PhysicsRaycast, AMeshOfMoreThanTwoMillionTrianglesIsHitToItsLastTriangle) {
  // 1024 x 1024 quads would be exactly 2^21 triangles. The one extra row along z adds 2 x 1024 =
  // 2048 triangles beyond that limit.
  constexpr int kW = 1024, kD = 1025;  // quads along x and z: 2 x 1024 x 1025 = 2,099,200 triangles
  std::vector<Vector3> vertices;
  vertices.reserve(size_t(kW + 1) * (kD + 1));
  for (int z = 0; z <= kD; ++z)
    for (int x = 0; x <= kW; ++x) vertices.push_back({float(x), 0, float(z)});
  std::vector<int> triangles;
  triangles.reserve(size_t(kW) * kD * 6);
  for (int z = 0; z < kD; ++z)
    for (int x = 0; x < kW; ++x) {
      // A row holds kW + 1 = 1025 vertices, one more than its quads, so adding 1025 to an index
      // steps one unit along z and adding 1 steps along x. The order must match the loops that
      // filled the vertices.
      const int v00 = z * (kW + 1) + x, v10 = v00 + 1, v01 = v00 + kW + 1, v11 = v01 + 1;
      // Both triangles share the diagonal from v00 to v11. Within a quad the first covers the
      // points where z's fraction is the larger, the second those where x's is; the cases below
      // use this to pick a triangle.
      triangles.insert(triangles.end(), {v00, v01, v11, v00, v11, v10});  // clockwise seen from above
    }
  // Guards the purpose of the test: with a smaller grid the casts below could pass without
  // reaching past the 2^21 boundary. It has to come before the triangles are moved into the mesh.
  ASSERT_GT(triangles.size() / 3, size_t(1) << 21);
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices(std::move(vertices));
  ASSERT_TRUE(mesh->SetTriangles(std::move(triangles)));
  auto* floor = Add<MeshCollider>({0, 0, 0}, "Floor");
  ASSERT_TRUE(floor->SetSharedMesh(mesh));
  // Triangle t belongs to quad t / 2, and quad q lies in row q / 1024. For t = 2^21, q =
  // 1,048,576, which is row 1024, column 0, hence z = 1024.25 and x = 0.5. For t = 2^20 the row is
  // 512.
  const struct {
    const char* name;
    float x, z;
  } cases[] = {{"first quad", 0.25f, 0.75f},
               {"the quad of triangle 2^20", 0.5f, 512.25f},
               {"the quad of triangle 2^21", 0.5f, 1024.25f},
               {"last quad, first triangle", 1023.25f, 1024.75f},
               {"last quad, last triangle", 1023.75f, 1024.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3{c.x, 5, c.z}, Vector3::down, &hit));
    EXPECT_EQ(hit.collider(), floor);
    ExpectNear(hit.point, {c.x, 0, c.z}, kTol, "point");
    EXPECT_NEAR(hit.distance, 5.0f, kTol);
  }
  RaycastHit hit;
  // The sphere comes down on the middle of the last quad, on the diagonal its two triangles share,
  // and stops one radius early: 5 - 0.25 = 4.75.
  ASSERT_TRUE(Physics::SphereCast(Vector3{1023.5f, 5, 1024.5f}, 0.25f, Vector3::down, &hit, 10.0f));
  EXPECT_NEAR(hit.distance, 4.75f, kTol);
  EXPECT_FALSE(Physics::Raycast(Vector3{1024.5f, 5, 1024.5f}, Vector3::down)) << "past the last quad";
}

// A quad spanning x 1..2 (y -0.5..0.5) in its object's xy plane, facing -z.
std::shared_ptr<Mesh> OffsetQuad() {
  auto m = std::make_shared<Mesh>();
  m->SetName("OffsetQuad");
  // The quad lies wholly on one side of x = 0. One centred on the origin would look the same after
  // a mirror in x, and the test could not tell the two apart.
  m->SetVertices({{1, -0.5f, 0}, {1, 0.5f, 0}, {2, 0.5f, 0}, {2, -0.5f, 0}});
  m->SetTriangles({0, 1, 2, 0, 2, 3});
  return m;
}

TEST_F(PhysicsRaycast, AMeshUnderANegativeScaleIsMirroredAndKeepsItsFrontFaces) {
  // A mirror in one axis reverses the winding of the vertices, yet the front must follow the
  // mirrored surface: with x negated it still faces -z, with z negated it faces +z. At scale -2
  // the quad covers x -4..-2, so the ray at -3.5 also shows that the size of the scale counts, not
  // just its sign.
  const struct {
    const char* name;
    Vector3 scale;
    Vector3 origin, direction;
    bool hit;
    Vector3 point;
  } cases[] = {
      {"unscaled: hit from the front", {1, 1, 1}, {1.5f, 0, 0}, Vector3::forward, true, {1.5f, 0, 5}},
      {"unscaled: nothing at the mirror place", {1, 1, 1}, {-1.5f, 0, 0}, Vector3::forward, false, {}},
      {"mirrored in x: at the mirror place", {-1, 1, 1}, {-1.5f, 0, 0}, Vector3::forward, true, {-1.5f, 0, 5}},
      {"mirrored in x: not where it was", {-1, 1, 1}, {1.5f, 0, 0}, Vector3::forward, false, {}},
      {"mirrored in x: its back is still its back", {-1, 1, 1}, {-1.5f, 0, 10}, Vector3::back, false, {}},
      {"mirrored in x, scaled 2", {-2, 1, 1}, {-3.5f, 0, 0}, Vector3::forward, true, {-3.5f, 0, 5}},
      {"mirrored in z: its front faces +z", {1, 1, -1}, {1.5f, 0, 10}, Vector3::back, true, {1.5f, 0, 5}},
      {"mirrored in z: its old front is its back", {1, 1, -1}, {1.5f, 0, 0}, Vector3::forward, false, {}},
      {"mirrored in x and y: a half turn, front unchanged", {-1, -1, 1}, {-1.5f, 0.25f, 0}, Vector3::forward, true,
       {-1.5f, 0.25f, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* m = Add<MeshCollider>({0, 0, 5});
    ASSERT_TRUE(m->SetSharedMesh(OffsetQuad()));
    m->transform()->SetLocalScale(c.scale);
    RaycastHit hit;
    ASSERT_EQ(Physics::Raycast(c.origin, c.direction, &hit), c.hit);
    if (c.hit) {
      ExpectNear(hit.point, c.point, kTol, "point");
      // The rays run straight at the face, so the expected normal is the ray's direction reversed.
      ExpectNear(hit.normal, -c.direction, kTol, "normal");
      // Asks from a point two units in front of the face, for example (1.5, 0, 3) for a hit at
      // (1.5, 0, 5). The answer must be the hit point, which shows that ClosestPoint sees the same
      // mirrored surface as the rays.
      ExpectNear(m->ClosestPoint(c.point - c.direction * 2.0f), c.point, kTol, "closest");
    }
    Object::DestroyImmediate(m->gameObject());
  }
  // A sign change alone (the same absolute scale) rebuilds the shape.
  auto* m = Add<MeshCollider>({0, 0, 5});
  ASSERT_TRUE(m->SetSharedMesh(OffsetQuad()));
  // This query uses the collider at scale 1 before the sign flips. Without it the later checks
  // would show that a first use gets the sign right, but not that a change of sign is noticed.
  EXPECT_TRUE(Physics::Raycast(Vector3{1.5f, 0, 0}, Vector3::forward));
  m->transform()->SetLocalScale({-1, 1, 1});
  EXPECT_FALSE(Physics::Raycast(Vector3{1.5f, 0, 0}, Vector3::forward));
  EXPECT_TRUE(Physics::Raycast(Vector3{-1.5f, 0, 0}, Vector3::forward));
  m->transform()->SetLocalScale({1, 1, 1});
  EXPECT_TRUE(Physics::Raycast(Vector3{1.5f, 0, 0}, Vector3::forward));
}

TEST_F(PhysicsRaycast, ATerrainUnderANegativeScaleIsMirrored) {
  // A ramp on x 0..4 rising along x from 0 to 4 (normal (-1, 1, 0) / sqrt 2), unscaled.
  const float r = 0.7071068f;
  // Each expected point is the local point (1, 1, 2) multiplied by the scale, and each normal is
  // (-r, r, 0) with the same signs applied. With y negated that gives (1, -1, 2) and (-r, -r, 0),
  // a surface met from below.
  const struct {
    const char* name;
    Vector3 scale;
    Vector3 origin, direction;
    Vector3 point, normal;
  } cases[] = {
      {"unscaled", {1, 1, 1}, {1, 10, 2}, Vector3::down, {1, 1, 2}, {-r, r, 0}},
      {"mirrored in x: on x -4..0, rising towards -x", {-1, 1, 1}, {-1, 10, 2}, Vector3::down, {-1, 1, 2}, {r, r, 0}},
      {"mirrored in z: on z -4..0, the same ramp", {1, 1, -1}, {1, 10, -2}, Vector3::down, {1, 1, -2}, {-r, r, 0}},
      {"mirrored in y: hanging down, hit from below", {1, -1, 1}, {1, -10, 2}, Vector3::up, {1, -1, 2}, {-r, -r, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* tc = Add<TerrainCollider>({0, 0, 0});
    tc->SetSize({4, 4, 4});
    ASSERT_TRUE(tc->SetHeights(2, {0, 1, 0, 1}));
    tc->transform()->SetLocalScale(c.scale);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(c.origin, c.direction, &hit));
    ExpectNear(hit.point, c.point, kTol, "point");
    ExpectNear(hit.normal, c.normal, kTol, "normal");
    Object::DestroyImmediate(tc->gameObject());
  }
}

TEST_F(PhysicsRaycast, LayerMaskSelectsLayers) {
  // The names must be registered before the case table is built, since GetMask looks them up
  // there; Land then stands for 1 << 8.
  LayerMask::SetLayerName(8, "Land");
  LayerMask::SetLayerName(9, "Water");
  BoxCollider* box = Box({0, 0, 5}, {1, 1, 1});
  box->gameObject()->SetLayer(8);
  // Bit n of a mask admits layer n. So 1 admits layer 0 and misses the box on layer 8, 0 admits
  // nothing, and -1 has every bit set.
  struct Case {
    int mask;
    bool hit;
  } cases[] = {{-1, true}, {1 << 8, true}, {LayerMask::GetMask({"Land"}), true}, {LayerMask::GetMask({"Water"}), false},
               {LayerMask::GetMask({"Water", "Land"}), true}, {0, false}, {1, false}, {static_cast<int>(0x80000000u), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Physics::Raycast(Vector3::zero, Vector3::forward, kInf, c.mask), c.hit) << c.mask;
    EXPECT_EQ(Physics::RaycastAll(Vector3::zero, Vector3::forward, kInf, c.mask).size(), c.hit ? 1u : 0u) << c.mask;
  }
  // The layer is read at query time.
  box->gameObject()->SetLayer(31);
  // Layer 31 is the sign bit of the int, so this mask is negative. Treating negative masks as
  // empty, or as everything, would break this check or the last case above.
  EXPECT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, kInf, static_cast<int>(0x80000000u)));
}

TEST_F(PhysicsRaycast, TriggersAreHitByDefaultAndSkippedWhenIgnored) {
  BoxCollider* trigger = Box({0, 0, 3}, {1, 1, 1});
  trigger->SetIsTrigger(true);
  BoxCollider* wall = Box({0, 0, 6}, {1, 1, 1});
  // The trigger's near face is at 2.5 and the wall's at 5.5, so the first collider hit tells
  // whether triggers counted. Ignore and Collide override the global setting; UseGlobal follows
  // it.
  struct Case {
    bool global;
    QueryTriggerInteraction query;
    Collider* first;
  } cases[] = {{true, QueryTriggerInteraction::UseGlobal, trigger}, {true, QueryTriggerInteraction::Ignore, wall},
               {true, QueryTriggerInteraction::Collide, trigger}, {false, QueryTriggerInteraction::UseGlobal, wall},
               {false, QueryTriggerInteraction::Collide, trigger}};
  for (const auto& c : cases) {
    Physics::SetQueriesHitTriggers(c.global);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, &hit, kInf, -1, c.query));
    EXPECT_EQ(hit.collider(), c.first) << c.global << " " << int(c.query);
    // The wall is found in each case, so the count is 2 when the trigger takes part and 1 when it
    // does not.
    EXPECT_EQ(Physics::RaycastAll(Vector3::zero, Vector3::forward, kInf, -1, c.query).size(), c.first == trigger ? 2u : 1u);
  }
}

TEST_F(PhysicsRaycast, AllHitsComeInCreationOrderAndEqualDistancesKeepIt) {
  // The farthest box is made first and the middle one last, so creation order differs from any
  // order by distance. The near faces are at 8.5, 2.5, 2.5 and 5.5: callers must not take the
  // first element for the nearest hit.
  BoxCollider* far = Box({0, 0, 9}, {1, 1, 1}, {}, Vector3::one, "Far");
  BoxCollider* a = Box({0, 0, 3}, {1, 1, 1}, {}, Vector3::one, "A");
  BoxCollider* b = Box({0, 0, 3}, {1, 1, 1}, {}, Vector3::one, "B");
  BoxCollider* mid = Box({0, 0, 6}, {1, 1, 1}, {}, Vector3::one, "Mid");
  const auto hits = Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}));
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].collider(), far);
  EXPECT_EQ(hits[1].collider(), a);
  EXPECT_EQ(hits[2].collider(), b);
  EXPECT_EQ(hits[3].collider(), mid);
  EXPECT_NEAR(hits[0].distance, 8.5f, kTol);
  EXPECT_NEAR(hits[1].distance, 2.5f, kTol);
  // The nearest of two at the same distance is the one created first, whatever the query's form.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit));
  EXPECT_EQ(hit.collider(), a);
  ASSERT_TRUE(Physics::Linecast({0, 0, 0}, {0, 0, 20}, &hit));
  EXPECT_EQ(hit.collider(), a);
}

TEST_F(PhysicsRaycast, DistanceAndLinecastEndWhereTheyShould) {
  Box({0, 0, 5}, {1, 1, 1});
  // The box's near face is at 4.5, so 4.4 stops short and 4.6 reaches it. An infinite distance is
  // valid; zero finds nothing.
  struct Case {
    float distance;
    bool hit;
  } cases[] = {{4.4f, false}, {4.6f, true}, {kInf, true}, {0.0f, false}};
  for (const auto& c : cases) EXPECT_EQ(Physics::Raycast(Vector3::zero, Vector3::forward, c.distance), c.hit) << c.distance;
  EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 4.4f}));
  EXPECT_TRUE(Physics::Linecast({0, 0, 0}, {0, 0, 4.6f}));
  // Runs towards -z and meets the far face at 5.5, which shows that the direction comes from the
  // two end points.
  EXPECT_TRUE(Physics::Linecast({0, 0, 10}, {0, 0, 0}));
}

TEST_F(PhysicsRaycast, ARayStartingInsideAConvexColliderDoesNotHitIt) {
  BoxCollider* inner = Box({0, 0, 0}, {2, 2, 2});
  auto* sphere = Add<SphereCollider>({0, 0, 0});
  sphere->SetRadius(1.5f);
  auto* capsule = Add<CapsuleCollider>({0, 0, 0});
  BoxCollider* outer = Box({0, 0, 5}, {1, 1, 1});
  RaycastHit hit;
  // The origin lies inside the box, the sphere and the capsule, yet the first hit is the box at z
  // = 5. None of the three may appear in RaycastAll either, hence the count of 1.
  ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, &hit));
  EXPECT_EQ(hit.collider(), outer);
  EXPECT_EQ(Physics::RaycastAll(Vector3::zero, Vector3::forward).size(), 1u);
  // From outside, the same colliders are hit.
  ASSERT_TRUE(Physics::Raycast(Vector3{0, 0, -10}, Vector3::forward, &hit));
  // Coming from z = -10, the sphere's surface at -1.5 is met before the box's at -1. The count of
  // 4 below is the three nested colliders and the outer box.
  EXPECT_EQ(hit.collider(), sphere);
  EXPECT_EQ(Physics::RaycastAll(Vector3{0, 0, -10}, Vector3::forward).size(), 4u);
  (void)inner;
  (void)capsule;
}

TEST_F(PhysicsRaycast, BadInputFindsNothing) {
  Box({0, 0, 5}, {1, 1, 1});
  // Each row spoils one argument of a ray that would otherwise hit the box at z = 5, so a miss can
  // be put down to that argument.
  struct Case {
    const char* name;
    Vector3 origin, direction;
    float distance;
  } cases[] = {{"zero direction", {0, 0, 0}, {0, 0, 0}, kInf},
               {"NaN direction", {0, 0, 0}, {0, kNaN, 1}, kInf},
               {"infinite direction", {0, 0, 0}, {0, 0, kInf}, kInf},
               {"NaN origin", {kNaN, 0, 0}, {0, 0, 1}, kInf},
               {"infinite origin", {0, 0, -kInf}, {0, 0, 1}, kInf},
               {"negative distance", {0, 0, 0}, {0, 0, 1}, -1},
               {"NaN distance", {0, 0, 0}, {0, 0, 1}, kNaN}};
  for (const auto& c : cases) {
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(c.origin, c.direction, &hit, c.distance)) << c.name;
    EXPECT_TRUE(Physics::RaycastAll(c.origin, c.direction, c.distance).empty()) << c.name;
    EXPECT_FALSE(Physics::SphereCast(c.origin, 0.5f, c.direction, &hit, c.distance)) << c.name;
    // The capsule's second centre is derived from the origin, so a bad origin spoils both of its
    // ends.
    EXPECT_FALSE(Physics::CapsuleCast(c.origin, c.origin + Vector3::up, 0.5f, c.direction, &hit, c.distance)) << c.name;
  }
  RaycastHit hit;
  EXPECT_FALSE(Physics::SphereCast(Vector3::zero, kNaN, Vector3::forward, &hit)) << "NaN radius";
  EXPECT_FALSE(Physics::SphereCast(Vector3::zero, -1, Vector3::forward, &hit)) << "negative radius";
  EXPECT_TRUE(Physics::Raycast(Vector3::zero, {0, 0, 7})) << "a long direction is normalised";
}

TEST_F(PhysicsRaycast, EachQuerySeesCollidersAsTheyAreNow) {
  BoxCollider* box = Box({0, 0, 5}, {1, 1, 1});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, &hit));
  // Throughout this test the distance is the centre's z less half the depth: 5 - 0.5 here, then 8
  // - 0.5 = 7.5, and 8 - 1.5 = 6.5 once the z scale is 3.
  EXPECT_NEAR(hit.distance, 4.5f, kTol);

  box->transform()->SetPosition({0, 0, 8});  // moved
  ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, &hit));
  EXPECT_NEAR(hit.distance, 7.5f, kTol);
  EXPECT_FALSE(Physics::Raycast(Vector3{0, 0, 5}, Vector3::right));

  box->transform()->SetLocalScale({1, 1, 3});  // scaled
  ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, &hit));
  EXPECT_NEAR(hit.distance, 6.5f, kTol);

  box->SetSize({1, 1, 5});  // reshaped
  ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, &hit));
  // Size and scale multiply: 5 x 3 = 15 deep, so the near face is at 8 - 7.5 = 0.5.
  EXPECT_NEAR(hit.distance, 0.5f, kTol);

  GameObject* parent = GameObject::Create("Parent");
  box->transform()->SetParent(parent->transform(), false);
  parent->transform()->SetPosition({0, 0, 20});  // moved through its parent: now at z 28, 15 deep
  ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, &hit));
  // The box's local z of 8 now counts from the parent at 20, and 28 - 7.5 = 20.5. Nothing on the
  // box itself was touched, so the query has to notice a change made to an ancestor.
  EXPECT_NEAR(hit.distance, 20.5f, kTol);

  // Two separate ways out of the world: the collider's own switch, then the active state of an
  // ancestor. Each must bring the box back when reversed.
  box->SetEnabled(false);
  EXPECT_FALSE(Physics::Raycast(Vector3::zero, Vector3::forward));
  box->SetEnabled(true);
  parent->SetActive(false);
  EXPECT_FALSE(Physics::Raycast(Vector3::zero, Vector3::forward));
  parent->SetActive(true);
  EXPECT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward));

  // Destroys the component alone; its game object stays alive, without a shape to hit.
  Object::DestroyImmediate(box);
  EXPECT_FALSE(Physics::Raycast(Vector3::zero, Vector3::forward));
  EXPECT_TRUE(Physics::RaycastAll(Vector3::zero, Vector3::forward).empty());
}

TEST_F(PhysicsRaycast, AColliderPlacedOutOfReachIsLeftOutUntilPlacedAgain) {
  BoxCollider* box = Box({0, 0, 5}, {1, 1, 1});
  BoxCollider* other = Box({0, 0, 9}, {1, 1, 1});
  // Not just NaN and infinity: 1e30 is finite, yet too far to be placed.
  const Vector3 out_of_reach[] = {{kNaN, 0, 5}, {0, 0, 1e30f}, {0, 0, -kInf}};
  for (const Vector3& p : out_of_reach) {
    box->transform()->SetPosition(p);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, &hit)) << p.x << " " << p.z;
    // One unplaceable collider must not spoil the query for the rest; the box at z = 9 is still
    // found.
    EXPECT_EQ(hit.collider(), other);
    EXPECT_EQ(box->bounds(), Bounds());
    // While left out, the collider has default bounds, and ClosestPoint hands back the point it
    // was given.
    ExpectNear(box->ClosestPoint({1, 2, 3}), {1, 2, 3}, kTol, "closest");
    box->transform()->SetPosition({0, 0, 5});
    ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, &hit));
    EXPECT_EQ(hit.collider(), box);
  }
  // A NaN scale leaves the box out as a bad position does, so the count drops to the other box
  // alone and returns to 2 with a valid scale.
  box->transform()->SetLocalScale({kNaN, 1, 1});
  EXPECT_EQ(Physics::RaycastAll(Vector3::zero, Vector3::forward).size(), 1u);
  box->transform()->SetLocalScale({1, 1, 1});
  EXPECT_EQ(Physics::RaycastAll(Vector3::zero, Vector3::forward).size(), 2u);
}

TEST_F(PhysicsRaycast, HitNamesTheRigidBodyOfTheColliderOrItsParent) {
  GameObject* body = GameObject::Create("Body");
  auto* rb = body->AddComponent<Rigidbody>();
  GameObject* part = GameObject::Create("Part", body->transform());
  part->transform()->SetPosition({0, 0, 5});
  auto* box = part->AddComponent<BoxCollider>();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, &hit));
  EXPECT_EQ(hit.collider(), box);
  EXPECT_EQ(hit.rigidbody(), rb);
  // The collider sits on the child, but the hit's transform is that of the rigid body above it.
  // Code that wants the object actually struck must go through collider().
  EXPECT_EQ(hit.transform(), body->transform());
  EXPECT_EQ(box->attachedRigidbody(), rb);
  // The same hit is asked again after the body is gone. Its answers change to null and the child's
  // transform, so they are worked out when asked and not fixed at the time of the query.
  Object::DestroyImmediate(rb);
  EXPECT_EQ(hit.rigidbody(), nullptr);
  EXPECT_EQ(hit.transform(), part->transform());
}

}  // namespace
}  // namespace engine
