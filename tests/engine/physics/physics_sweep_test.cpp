// Sphere and capsule casts: the cases the script helpers rest on (slopes, walls, holes) and the rules.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/mesh.h"
#include "tests/engine/physics/physics_fixture.h"

namespace engine {
namespace {

using testing::ExpectNear;
using testing::PhysicsTest;

constexpr float kTol = 5e-3f;

class PhysicsSweep : public PhysicsTest {};

TEST_F(PhysicsSweep, CapsuleCastDownOntoSlopesReportsTheirNormals) {
  // The expected normal_y is the cosine of the slope's angle, for example cos 60 = 0.5.
  struct Case {
    float degrees, normal_y;
  } cases[] = {{0, 1.0f}, {30, 0.8660254f}, {45, 0.7071068f}, {60, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    BoxCollider* slope = Slope(c.degrees);
    RaycastHit hit;
    // Sphere centres 1.5 and 2.5 above the slope's point under them.
    ASSERT_TRUE(Physics::CapsuleCast({0, 1.5f, 0}, {0, 2.5f, 0}, 0.5f, Vector3::down, &hit, 4.0f));
    EXPECT_EQ(hit.collider(), slope);
    EXPECT_NEAR(hit.normal.y, c.normal_y, kTol);
    // The y part alone would be the same for a slope tilted the other way; comparing the whole
    // vector also fixes the direction of the tilt.
    ExpectNear(hit.normal, slope->transform()->up(), kTol, "normal");
    // The contact lies on the slope's top plane, one radius from the lower sphere's centre when it lands.
    EXPECT_NEAR(Vector3::Dot(hit.point, slope->transform()->up()), 0.0f, kTol);
    // The hit's distance is how far the capsule travelled, not how far away the contact is. At 60
    // degrees the lower centre touches at height 0.5 / cos 60 = 1, a travel of 0.5; on the flat it
    // goes down to 0.5, a travel of 1.
    const Vector3 centre_at_contact = Vector3(0, 1.5f, 0) + Vector3::down * hit.distance;
    EXPECT_NEAR(Vector3::Distance(centre_at_contact, hit.point), 0.5f, kTol);
    Object::DestroyImmediate(slope->gameObject());
  }
}

TEST_F(PhysicsSweep, HorizontalCapsuleCastIntoAWallReportsTheContactOnTheWall) {
  BoxCollider* wall = Box({5, 2, 0}, {1, 4, 10});  // its face at x = 4.5
  RaycastHit hit;
  ASSERT_TRUE(Physics::CapsuleCast({0, 1, 0}, {0, 3, 0}, 0.5f, Vector3::right, &hit, 10.0f));
  EXPECT_EQ(hit.collider(), wall);
  EXPECT_NEAR(hit.point.x, 4.5f, kTol);
  // The capsule's straight side meets the wall along a whole line, from y = 1 to 3, and any point
  // on it is a valid contact. So y is checked as a range, not as a value.
  EXPECT_GE(hit.point.y, 1.0f - kTol);
  EXPECT_LE(hit.point.y, 3.0f + kTol);
  ExpectNear(hit.normal, Vector3::left, kTol, "normal");
  // The wall's face at 4.5 less the radius 0.5 gives a travel of 4. The next line stops at 3.9,
  // just short of it.
  EXPECT_NEAR(hit.distance, 4.0f, kTol);
  EXPECT_FALSE(Physics::CapsuleCast({0, 1, 0}, {0, 3, 0}, 0.5f, Vector3::right, 3.9f));
}

TEST_F(PhysicsSweep, SphereCastHitsAtTheDistanceItTravelled) {
  Box({0, 0, 10}, {4, 4, 2});  // front face at z = 9
  auto* sphere = Add<SphereCollider>({3.5f, 0, 14});
  sphere->SetRadius(1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast(Vector3::zero, 0.5f, Vector3::forward, &hit));
  // The distance is the travel of the sphere's centre, 9 - 0.5 = 8.5, while the reported point
  // lies on the box's face at z = 9.
  EXPECT_NEAR(hit.distance, 8.5f, kTol);
  ExpectNear(hit.point, {0, 0, 9}, kTol, "point");
  ExpectNear(hit.normal, Vector3::back, kTol, "normal");
  // Passing beside the box's side (x = 2) misses it and meets the sphere further on.
  ASSERT_TRUE(Physics::SphereCast(Ray({2.6f, 0, 0}, {0, 0, 1}), 0.5f, &hit));
  EXPECT_EQ(hit.collider(), sphere);
}

TEST_F(PhysicsSweep, ASweepStartingInsideAConvexColliderDoesNotHitIt) {
  BoxCollider* around = Box({0, 0, 0}, {4, 4, 4});
  BoxCollider* ahead = Box({0, 0, 10}, {4, 4, 2});
  RaycastHit hit;
  // A radius of 0.5 fits well inside the box's half size of 2, so the sweep starts fully enclosed
  // and must pass out through the far side. The capsule below reaches 1 up and down and is
  // enclosed too.
  ASSERT_TRUE(Physics::SphereCast(Vector3::zero, 0.5f, Vector3::forward, &hit));
  EXPECT_EQ(hit.collider(), ahead);
  ASSERT_TRUE(Physics::CapsuleCast({0, -0.5f, 0}, {0, 0.5f, 0}, 0.5f, Vector3::forward, &hit));
  EXPECT_EQ(hit.collider(), ahead);
  (void)around;
}

TEST_F(PhysicsSweep, RayDownOverAHoleHitsNothing) {
  Box({-3, -0.5f, 0}, {4, 1, 10});  // floor from x = -5 to -1
  Box({3, -0.5f, 0}, {4, 1, 10});   // and from 1 to 5
  RaycastHit hit;
  // A length of 20 carries the ray to y = -15, well past the floor's underside at -1, so the miss
  // is due to the hole and not to a short ray.
  EXPECT_FALSE(Physics::Raycast(Vector3{0, 5, 0}, Vector3::down, &hit, 20.0f));
  ASSERT_TRUE(Physics::Raycast(Vector3{2, 5, 0}, Vector3::down, &hit, 20.0f));
  EXPECT_NEAR(hit.point.y, 0.0f, kTol);
  // A sphere narrower than the hole falls through it too; a wider one lands on its edges.
  EXPECT_FALSE(Physics::SphereCast(Vector3{0, 5, 0}, 0.5f, Vector3::down, &hit, 20.0f));
  // The hole is 2 wide, from x = -1 to 1. A sphere 1 wide passes, one 3 wide cannot.
  EXPECT_TRUE(Physics::SphereCast(Vector3{0, 5, 0}, 1.5f, Vector3::down, &hit, 20.0f));
}

TEST_F(PhysicsSweep, SweepsHitMeshesAndTerrains) {
  auto* tc = Add<TerrainCollider>({-5, 0, -5});
  tc->SetSize({10, 2, 10});
  ASSERT_TRUE(tc->SetHeights(2, {0.5f, 0.5f, 0.5f, 0.5f}));  // flat at y = 1
  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast(Vector3{0, 5, 0}, 0.5f, Vector3::down, &hit, 10.0f));
  EXPECT_EQ(hit.collider(), tc);
  // The surface is at 0.5 x 2 = 1, and 5 - 1 - 0.5 = 3.5.
  EXPECT_NEAR(hit.distance, 3.5f, kTol);
  ExpectNear(hit.point, {0, 1, 0}, kTol, "terrain point");
  // Leaves the mesh floor below as the one collider in the world.
  Object::DestroyImmediate(tc->gameObject());

  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices({{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}});  // a floor, clockwise seen from above
  mesh->SetTriangles({0, 1, 2, 0, 2, 3});
  auto* floor = Add<MeshCollider>({0, 2, 0});
  ASSERT_TRUE(floor->SetSharedMesh(mesh));
  ASSERT_TRUE(Physics::CapsuleCast({1, 4, 1}, {1, 5, 1}, 0.5f, Vector3::down, &hit, 10.0f));
  EXPECT_EQ(hit.collider(), floor);
  // The lower centre starts at y = 4 and stops one radius above the floor at 2: 4 - 2 - 0.5 = 1.5.
  // The upper centre plays no part in a downward cast.
  EXPECT_NEAR(hit.distance, 1.5f, kTol);
  ExpectNear(hit.point, {1, 2, 1}, kTol, "mesh point");
  ExpectNear(hit.normal, Vector3::up, kTol, "mesh normal");
}

// Meshes are one-sided for every query: a sweep meets a face only from its front, as a ray does.
TEST_F(PhysicsSweep, SweepsHitAMeshOnItsFrontFacesOnly) {
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices({{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}});  // a floor facing up
  mesh->SetTriangles({0, 1, 2, 0, 2, 3});
  auto* floor = Add<MeshCollider>({0, 2, 0});
  ASSERT_TRUE(floor->SetSharedMesh(mesh));
  // The from-above and from-below rows repeat one approach with a ray, a sphere and a capsule, to
  // show that the three agree on what a front is. From above, the ray travels 5 - 2 = 3 and the
  // sphere 0.5 less.
  const struct {
    const char* name;
    Vector3 p1, p2;
    float radius;  // 0: a ray
    Vector3 dir;
    bool hit;
    float distance;
  } cases[] = {
      {"ray from above", {1, 5, 1}, {1, 5, 1}, 0, Vector3::down, true, 3},
      {"ray from below", {1, -1, 1}, {1, -1, 1}, 0, Vector3::up, false, 0},
      {"sphere from above", {1, 5, 1}, {1, 5, 1}, 0.5f, Vector3::down, true, 2.5f},
      {"sphere from below", {1, -1, 1}, {1, -1, 1}, 0.5f, Vector3::up, false, 0},
      {"capsule from above", {1, 4, 1}, {1, 5, 1}, 0.5f, Vector3::down, true, 1.5f},
      {"capsule from below", {1, -1, 1}, {1, -2, 1}, 0.5f, Vector3::up, false, 0},
      {"lying capsule from below", {0, -1, 1}, {2, -1, 1}, 0.5f, Vector3::up, false, 0},
      {"sphere sideways from below, turned up into it", {-8, 1, 1}, {-8, 1, 1}, 0.5f,
       Vector3(1, 0.5f, 0).normalized(), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    bool got;
    // The row's shape picks the query: radius 0 means a ray, equal end points a sphere, anything
    // else a capsule.
    if (c.radius == 0)
      got = Physics::Raycast(c.p1, c.dir, &hit, 20.0f);
    else if (c.p1.Equals(c.p2))
      got = Physics::SphereCast(c.p1, c.radius, c.dir, &hit, 20.0f);
    else
      got = Physics::CapsuleCast(c.p1, c.p2, c.radius, c.dir, &hit, 20.0f);
    ASSERT_EQ(got, c.hit);
    if (got) {
      EXPECT_EQ(hit.collider(), floor);
      EXPECT_NEAR(hit.distance, c.distance, kTol);
      ExpectNear(hit.normal, Vector3::up, kTol, "normal");
    }
  }
}

// A terrain's front is the upper side of its surface: sweeps meet it from there only, as rays do.
TEST_F(PhysicsSweep, SweepsHitATerrainFromAboveItsSurfaceOnly) {
  const float r = 0.7071068f;
  // The heights run along x first, so {0, 1, 0, 1} rises along x and {1, 0, 1, 0} falls. A sphere
  // moving right at y = 1 meets the rising ramp on its upper side but starts beneath the falling
  // one, whose surface is at 4 where x = 0. Negating y puts the flat surface at -2 with its front
  // facing down.
  const struct {
    const char* name;
    Vector3 scale;
    std::vector<float> heights;  // 2 x 2 over x 0..4, z 0..4, height 4
    Vector3 from, dir;
    bool hit;
    Vector3 normal;
  } cases[] = {
      {"flat, from above", {1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {2, 6, 2}, Vector3::down, true, Vector3::up},
      {"flat, from below", {1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {2, -3, 2}, Vector3::up, false, {}},
      {"a ramp, met sideways on its face", {1, 1, 1}, {0, 1, 0, 1}, {-3, 1, 2}, Vector3::right, true, {-r, r, 0}},
      {"a ramp, met sideways from under it", {1, 1, 1}, {1, 0, 1, 0}, {-3, 1, 2}, Vector3::right, false, {}},
      {"a ramp, its other triangle", {1, 1, 1}, {0, 1, 0, 1}, {3, 6, 3.5f}, Vector3::down, true, {-r, r, 0}},
      {"turned over by a mirror in y, from below", {1, -1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {2, -6, 2}, Vector3::up, true,
       Vector3::down},
      {"turned over by a mirror in y, from above", {1, -1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {2, 3, 2}, Vector3::down, false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* tc = Add<TerrainCollider>({0, 0, 0});
    tc->SetSize({4, 4, 4});
    ASSERT_TRUE(tc->SetHeights(2, c.heights));
    tc->transform()->SetLocalScale(c.scale);
    RaycastHit hit;
    ASSERT_EQ(Physics::SphereCast(c.from, 0.5f, c.dir, &hit, 20.0f), c.hit);
    if (c.hit) ExpectNear(hit.normal, c.normal, kTol, "normal");
    // A ray along the same path must agree with the sweep on whether there is a hit; its distance
    // would differ by the sphere's size, so that is not compared.
    EXPECT_EQ(Physics::Raycast(c.from, c.dir, 20.0f), c.hit) << "as a ray";
    Object::DestroyImmediate(tc->gameObject());
  }
}

// A character under one-sided ground rises through it, as rays and sweeps pass its back.
TEST_F(PhysicsSweep, ACharacterIsNotBlockedFromBehindByOneSidedGround) {
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices({{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}});
  mesh->SetTriangles({0, 1, 2, 0, 2, 3});
  auto* ground = Add<MeshCollider>({0, 2, 0});
  ASSERT_TRUE(ground->SetSharedMesh(mesh));
  GameObject* go = GameObject::Create("Player");
  go->transform()->SetPosition({0, -2, 0});
  auto* cc = go->AddComponent<CharacterController>();
  cc->SetCenter({0, 1, 0});
  // The start at y = -2 plus 6 is 4. Reaching it in full shows that the ground at y = 2 did not
  // stop the character on the way up.
  cc->Move({0, 6, 0});
  EXPECT_NEAR(go->transform()->position().y, 4.0f, kTol) << "up through the ground's back";
  EXPECT_FALSE(cc->collisionFlags() & CollisionFlags::Above);
  // Unhindered, this move would end at -2 again. The front of the ground stops it near y = 2.
  cc->Move({0, -6, 0});
  EXPECT_TRUE(cc->isGrounded()) << "and lands on its front";
  EXPECT_GE(go->transform()->position().y, 2.0f);
  // The character may come to rest above the ground by up to its skin width, so the height is
  // checked as a range.
  EXPECT_LE(go->transform()->position().y, 2.0f + cc->skinWidth() + kTol);
}

}  // namespace
}  // namespace engine
