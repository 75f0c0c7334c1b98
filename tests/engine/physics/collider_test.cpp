// Colliders: closest points, bounds, refused shapes, layer names, and colliders carried by templates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/content/component_fields.h"
#include "engine/engine_registration.h"
#include "engine/physics/polygon_collider_2d.h"
#include "engine/render/mesh.h"
#include "tests/engine/content/content_test_support.h"
#include "tests/engine/physics/physics_fixture.h"

namespace engine {
namespace {

using testing::ExpectNear;
using testing::J;
using testing::PhysicsTest;

constexpr float kTol = 1e-4f;

class ColliderTest : public PhysicsTest {};

// The weight a volume gives a camera: 1 inside, falling linearly in squared distance to 0 at fadeDist.
float Weight(const Collider* c, Vector3 camera, float fadeDist) {
  // ClosestPoint returns the camera itself when it is inside, so d2 is 0 and the weight 1. At 0.5
  // outside with fadeDist 1 it is (1 - 0.25) / 1 = 0.75. A fadeDist of 0 skips the division and
  // gives 1 inside, 0 outside.
  const float d2 = (c->ClosestPoint(camera) - camera).sqrMagnitude(), s = fadeDist * fadeDist;
  return d2 > s ? 0.0f : (s > 0 ? (s - d2) / s : 1.0f);
}

TEST_F(ColliderTest, ClosestPointOfACameraOutsideAndInsideABox) {
  BoxCollider* box = Box({0, 0, 0}, {2, 2, 2});
  struct Case {
    Vector3 camera, closest;
    float weight;
  } cases[] = {{{1.5f, 0, 0}, {1, 0, 0}, 0.75f},    // 0.5 outside
               {{0.5f, 0.2f, 0}, {0.5f, 0.2f, 0}, 1},  // inside: itself
               {{1, 0, 0}, {1, 0, 0}, 1},            // on the face
               {{2, 0, 0}, {1, 0, 0}, 0},            // fadeDist away
               {{2, 2, 0}, {1, 1, 0}, 0}};
  // The box spans -1 to 1 on each axis. The camera at x = 2 has d2 equal to s, so its 0 comes from
  // the linear formula, while the one at (2, 2, 0) has d2 = 2 and takes the early cut-off.
  for (const auto& c : cases) {
    ExpectNear(box->ClosestPoint(c.camera), c.closest, kTol, "closest");
    EXPECT_NEAR(Weight(box, c.camera, 1.0f), c.weight, kTol);
  }
}

TEST_F(ColliderTest, ClosestPointOnEveryKindTurnedAndScaled) {
  // Scale 2 makes the half extent 1, and the 45 degree turn points a vertical edge at the origin,
  // sqrt 2 from the centre.
  BoxCollider* box = Box({10, 0, 0}, {1, 1, 1}, {0, 45, 0}, {2, 2, 2});
  auto* sphere = Add<SphereCollider>({0, 10, 0});
  // Under uneven scale the largest axis sets the radius, 0.5 * 3 = 1.5, and the shape stays a
  // sphere.
  sphere->transform()->SetLocalScale({3, 1, 1});  // radius 1.5
  auto* capsule = Add<CapsuleCollider>({0, 0, 10});
  capsule->SetDirection(2);  // along z: sphere centres at z 9.5 and 10.5
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
  mesh->SetTriangles({0, 1, 2});
  auto* tri = Add<MeshCollider>({-10, 0, 0});
  ASSERT_TRUE(tri->SetSharedMesh(mesh));
  // Scaled by 4, the triangle has corners (-10, 0, 0), (-10, 0, 4) and (-6, 0, 0). The point (-9,
  // 3, 1) lies above its inside and drops straight down; (-12, 0, -1) is nearest to the first
  // corner. The scale is set after the mesh, so the shape has to follow later transform changes.
  tri->transform()->SetLocalScale({4, 4, 4});
  auto* terrain = Add<TerrainCollider>({20, 0, 20});
  ASSERT_TRUE(terrain->SetHeights(2, {0, 0, 0, 0}));
  struct Case {
    const char* name;
    Collider* c;
    Vector3 p, want;
  } cases[] = {
      {"box corner-on (half diagonal sqrt 2)", box, {0, 0, 0}, {10 - std::sqrt(2.0f), 0, 0}},
      {"box inside", box, {10.5f, 0.5f, 0}, {10.5f, 0.5f, 0}},
      {"sphere", sphere, {0, 10, 5}, {0, 10, 1.5f}},
      {"sphere inside", sphere, {0, 10.5f, 0}, {0, 10.5f, 0}},
      {"capsule side", capsule, {3, 0, 10}, {0.5f, 0, 10}},
      {"capsule end", capsule, {0, 0, 20}, {0, 0, 11}},
      {"capsule inside", capsule, {0, 0.2f, 10.9f}, {0, 0.2f, 10.9f}},
      {"mesh face", tri, {-9, 3, 1}, {-9, 0, 1}},
      {"mesh edge", tri, {-12, 0, -1}, {-10, 0, 0}},
      {"terrain: not supported, the point itself", terrain, {21, 5, 21}, {21, 5, 21}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(c.c->ClosestPoint(c.p), c.want, kTol);
  }
  // A disabled collider gives back the point asked about, just like the unsupported terrain, so
  // callers cannot tell this from being inside.
  sphere->SetEnabled(false);
  ExpectNear(sphere->ClosestPoint({0, 10, 5}), {0, 10, 5}, kTol, "disabled");
}

TEST_F(ColliderTest, BoundsFollowTheColliderAndAreEmptyWhileItDoesNotCount) {
  BoxCollider* box = Box({1, 2, 3}, {2, 4, 6}, {0, 90, 0});
  ExpectNear(box->bounds().center, {1, 2, 3}, kTol, "centre");
  // A quarter turn about y swaps the x and z extents, so (2, 4, 6) becomes (6, 4, 2).
  ExpectNear(box->bounds().size(), {6, 4, 2}, kTol, "turned size");
  box->transform()->SetPosition({0, 0, 0});
  // No frame runs between the move and this read, so the bounds must reflect the new pose at once.
  ExpectNear(box->bounds().center, {0, 0, 0}, kTol, "moved");
  box->SetEnabled(false);
  EXPECT_EQ(box->bounds(), Bounds());
}

TEST_F(ColliderTest, BadMeshesAndHeightGridsAreRefusedNamingTheObject) {
  testing::LogCapture logs;
  auto* mc = Add<MeshCollider>({0, 0, 5}, "Rock");
  auto good = std::make_shared<Mesh>();
  good->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}});
  good->SetTriangles({0, 1, 2});
  ASSERT_TRUE(mc->SetSharedMesh(good));
  // The ray at x = -0.5 passes through the inside of the triangle; at x = 0 it would run exactly
  // into the slanted edge.
  EXPECT_TRUE(Physics::Raycast(Vector3{-0.5f, 0, 0}, Vector3::forward));

  auto empty = std::make_shared<Mesh>();
  empty->SetName("Empty");
  empty->SetVertices({{0, 0, 0}});
  // Unlike a refused size or radius, a refused mesh does not keep the previous one: the good mesh
  // set above stops being hit as well. A false result does not mean that nothing changed.
  EXPECT_FALSE(mc->SetSharedMesh(empty));
  EXPECT_TRUE(logs.Contains("MeshCollider.sharedMesh: 'Rock': mesh 'Empty' has no triangles")) << logs.All();
  EXPECT_FALSE(Physics::Raycast(Vector3{-0.5f, 0, 0}, Vector3::forward)) << "a refused mesh leaves no shape";

  auto* tc = Add<TerrainCollider>({0, 0, 0}, "Ground");
  EXPECT_FALSE(tc->SetHeights(3, std::vector<float>(8, 0.5f)));
  EXPECT_TRUE(logs.Contains("TerrainCollider.SetHeights: 'Ground': 8 heights for a 3 x 3 grid (9 wanted)")) << logs.All();
  // One height is the right count for a 1 x 1 grid, so only the resolution limit can refuse this
  // call.
  EXPECT_FALSE(tc->SetHeights(1, {0.5f}));
  EXPECT_TRUE(logs.Contains("TerrainCollider.SetHeights: 'Ground': resolution 1 is not in 2..4097")) << logs.All();
  // Neither refused call left a partial grid behind.
  EXPECT_EQ(tc->resolution(), 0);
  // Heights outside [0, 1] are no reason to refuse: the call succeeds and stores -1 as 0 and 2 as
  // 1.
  ASSERT_TRUE(tc->SetHeights(2, {-1, 0.5f, 2, 0.25f}));
  EXPECT_EQ(tc->heights(), (std::vector<float>{0, 0.5f, 1, 0.25f})) << "clamped to [0, 1]";
}

TEST_F(ColliderTest, ASizeOrRadiusThatIsNaNInfiniteOrNegativeIsRefusedAndTheShapeStillHit) {
  // The three shapes stand in a row along z, far enough apart for a ray to start in the gap before
  // each one.
  BoxCollider* box = Box({0, 0, 5}, {2, 2, 2}, {}, Vector3::one, "Crate");
  auto* sphere = Add<SphereCollider>({0, 0, 15}, "Ball");
  auto* capsule = Add<CapsuleCollider>({0, 0, 25}, "Pill");
  const float nan = std::nanf(""), inf = INFINITY;
  const struct {
    const char* name;
    std::function<void()> set;
    const char* log;
  } cases[] = {
      {"box size NaN", [&] { box->SetSize({1, nan, 1}); }, "BoxCollider.size: 'Crate': (1, nan, 1) refused"},
      {"box size negative", [&] { box->SetSize({-1, 1, 1}); }, "BoxCollider.size: 'Crate': (-1, 1, 1) refused"},
      {"box size infinite", [&] { box->SetSize({1, 1, inf}); }, "BoxCollider.size: 'Crate': (1, 1, inf) refused"},
      {"sphere radius NaN", [&] { sphere->SetRadius(nan); }, "SphereCollider.radius: 'Ball': nan refused"},
      {"sphere radius negative", [&] { sphere->SetRadius(-0.5f); }, "SphereCollider.radius: 'Ball': -0.5 refused"},
      {"sphere radius infinite", [&] { sphere->SetRadius(inf); }, "SphereCollider.radius: 'Ball': inf refused"},
      {"capsule radius NaN", [&] { capsule->SetRadius(nan); }, "CapsuleCollider.radius: 'Pill': nan refused"},
      {"capsule height negative", [&] { capsule->SetHeight(-2); }, "CapsuleCollider.height: 'Pill': -2 refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case ties the expected message to this call alone.
    testing::LogCapture logs;
    c.set();
    EXPECT_TRUE(logs.Contains(c.log)) << logs.All();
    // All the values are checked after every case, so a setter that logs a refusal but still
    // stores the bad number is caught, as is one that disturbs another shape.
    EXPECT_TRUE(box->size().Equals({2, 2, 2}));
    EXPECT_EQ(sphere->radius(), 0.5f);
    EXPECT_EQ(capsule->radius(), 0.5f);
    EXPECT_EQ(capsule->height(), 2.0f);
    // The kept shapes answer queries as before: the box's face at z 4, the sphere's at 14.5, the capsule's at 24.5.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3{0, 0, 0}, Vector3::forward, &hit));
    EXPECT_NEAR(hit.distance, 4.0f, kTol);
    // This ray starts at z = 10, behind the box's far face at 6, and meets the sphere at 14.5. The
    // next starts at 20, past the sphere, and meets the capsule at 24.5, so both distances are
    // 4.5.
    ASSERT_TRUE(Physics::Raycast(Vector3{0, 0, 10}, Vector3::forward, &hit));
    EXPECT_NEAR(hit.distance, 4.5f, kTol);
    ASSERT_TRUE(Physics::Raycast(Vector3{0, 0, 20}, Vector3::forward, &hit));
    EXPECT_NEAR(hit.distance, 4.5f, kTol);
  }
  // Zero is a size: the shape is then empty, not refused.
  testing::LogCapture logs;
  sphere->SetRadius(0);
  EXPECT_EQ(sphere->radius(), 0.0f);
  EXPECT_FALSE(logs.Contains("refused")) << logs.All();
}

TEST_F(ColliderTest, LayerNamesAndMasks) {
  EXPECT_EQ(LayerMask::LayerToName(0), "Default");
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
  ASSERT_TRUE(LayerMask::SetLayerName(12, "Land"));
  EXPECT_EQ(LayerMask::NameToLayer("Land"), 12);
  EXPECT_EQ(LayerMask::LayerToName(12), "Land");
  EXPECT_EQ(LayerMask::NameToLayer("Nowhere"), -1);
  EXPECT_EQ(LayerMask::NameToLayer(""), -1);
  EXPECT_EQ(LayerMask::LayerToName(32), "");
  EXPECT_EQ(LayerMask::LayerToName(-1), "");
  // An unknown name adds no bit, although NameToLayer reports it as -1; the mask is 1 + 4096.
  EXPECT_EQ(LayerMask::GetMask({"Default", "Land", "Nowhere"}), 1 | (1 << 12));
  ASSERT_TRUE(LayerMask::SetLayerName(31, "Top"));
  // Layer 31 is the sign bit of the int mask, so the result is negative and is compared by its bit
  // pattern.
  EXPECT_EQ(LayerMask::GetMask({"Top"}), static_cast<int>(0x80000000u));
  // A mask has 32 bits, so 31 is the last layer that can be named.
  EXPECT_FALSE(LayerMask::SetLayerName(32, "Over"));
  ASSERT_TRUE(LayerMask::SetLayerName(12, ""));
  EXPECT_EQ(LayerMask::NameToLayer("Land"), -1);
}

// Built on the content tests' fixture for its dir, BuildSet, Load and logs, so PhysicsTest's
// helpers such as Box and Add are not available here.
class PhysicsComponentTypes : public engine::testing::ContentTest {};

TEST_F(PhysicsComponentTypes, TemplatesCarryCollidersThroughTheirSettersAndCopiesAreHit) {
  // The template names its components by type, so the engine's types are registered before
  // anything is loaded.
  RegisterEngineTypes();
  // Two fields are bad on purpose: direction 7 and a height grid with rows of unequal length. Each
  // must be logged without stopping the rest of the template from loading.
  dir.WriteJson("Gate.prefab.json", J::parse(R"({"name": "Gate", "transform": {"position": [0, 0, 5]},
    "components": [
      {"type": "BoxCollider", "fields": {"center": [0, 1, 0], "size": [2, 2, 1], "isTrigger": true}},
      {"type": "CapsuleCollider", "fields": {"radius": 0.25, "height": 3, "direction": 7}},
      {"type": "SphereCollider", "fields": {"radius": 2, "enabled": false}},
      {"type": "TerrainCollider", "fields": {"size": [4, 1, 4], "heights": [[0, 1], [0.5]]}},
      {"type": "CharacterController", "fields": {"stepOffset": 0.5, "slopeLimit": 30, "skinWidth": 0.02}},
      {"type": "PolygonCollider2D", "fields": {"offset": [1, 0], "paths": [[[0, 0], [0, 1], [1, 1]]]}},
      {"type": "Rigidbody"}]})"));
  auto set = BuildSet(J{{"bundles", J::array({J{{"name", "world.abd"},
                                                 {"assets", J::array({J{{"file", "Gate.prefab.json"},
                                                                        {"type", "GameObject"}}})}}})}});
  auto tmpl = Load(set["world.abd"])->LoadAsset<GameObject>("Gate");
  ASSERT_TRUE(tmpl) << logs.All();
  EXPECT_TRUE(logs.Contains("CapsuleCollider.direction 7 is not an axis")) << logs.All();
  EXPECT_TRUE(logs.Contains("TerrainCollider.heights the grid is not square")) << logs.All();
  auto* box = tmpl->GetComponent<BoxCollider>();
  ASSERT_TRUE(box);
  ExpectNear(box->center(), {0, 1, 0}, kTol, "centre");
  EXPECT_TRUE(box->isTrigger());
  // The bad direction leaves the capsule on axis 1, which is y.
  EXPECT_EQ(tmpl->GetComponent<CapsuleCollider>()->direction(), 1);
  EXPECT_FALSE(tmpl->GetComponent<SphereCollider>()->enabled());
  EXPECT_EQ(tmpl->GetComponent<CharacterController>()->stepOffset(), 0.5f);
  EXPECT_EQ(tmpl->GetComponent<CharacterController>()->slopeLimit(), 30.0f);
  EXPECT_EQ(tmpl->GetComponent<PolygonCollider2D>()->GetPath(0).size(), 3u);
  EXPECT_TRUE(tmpl->GetComponent<Rigidbody>());
  // The template itself is not in the scene, so nothing is hit until a copy is made.
  EXPECT_FALSE(Physics::Raycast(Vector3{0, 1, 0}, Vector3::forward));
  GameObject* copy = Object::Instantiate(tmpl.get());
  RaycastHit hit;
  // The box is a trigger, hence the explicit Collide; the mask -1 has every layer bit set. The
  // copy stands at z = 5 with a box 1 deep, so its face is at 4.5. The sphere of radius 2 would be
  // met earlier, near z = 3.27, if its disabled state were lost in loading or copying.
  ASSERT_TRUE(Physics::Raycast(Vector3{0, 1, -5}, Vector3::forward, &hit, 100, -1, QueryTriggerInteraction::Collide));
  EXPECT_EQ(hit.collider(), copy->GetComponent<BoxCollider>());
  // The hit must lead to the copy's own body, not to the template's.
  EXPECT_EQ(hit.rigidbody(), copy->GetComponent<Rigidbody>());
  EXPECT_NEAR(hit.point.z, 4.5f, kTol);
}

}  // namespace
}  // namespace engine
