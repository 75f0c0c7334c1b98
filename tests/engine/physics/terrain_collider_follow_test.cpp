// A terrain collider on the object of a Terrain takes the terrain data's size and heights.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/terrain.h"
#include "tests/engine/physics/physics_fixture.h"

namespace engine {
namespace {

using testing::PhysicsTest;

class TerrainColliderFollow : public PhysicsTest {
 protected:
  // 3 x 3 samples over 20 x 10 x 40 (cells of 10 along x, 20 along z), rows along z.
  static std::shared_ptr<TerrainData> Data() {
    auto d = std::make_shared<TerrainData>();
    d->SetSize({20, 10, 40});
    EXPECT_TRUE(d->SetHeights(3, {0, 0.2f, 0.4f,  /* z = 0 */
                                  0.1f, 0.5f, 0.3f, /* z = 1 */
                                  0, 0, 0}));       /* z = 2 */
    return d;
  }
  // The height a ray straight down from far above (x, z) hits, or -1000 for a miss.
  static float HitY(float x, float z) {
    RaycastHit hit;
    return Physics::Raycast(Vector3{x, 100, z}, Vector3::down, &hit) ? hit.point.y : -1000.0f;
  }
};

// Points on the grid's lines, where the surface is the straight line between two samples whichever
// way a cell is split: origin (100, 5, 200), heights x 10.
TEST_F(TerrainColliderFollow, ARayDownHitsTheDataHeightsAndFollowsTheirChanges) {
  GameObject* go = GameObject::Create("Land");
  go->transform()->SetPosition({100, 5, 200});
  auto* terrain = go->AddComponent<Terrain>();
  std::shared_ptr<TerrainData> data = Data();
  terrain->SetTerrainData(data);
  auto* collider = go->AddComponent<TerrainCollider>();
  // z line 1 (z = 220), a quarter from x sample 0 to 1: 0.1 + 0.25 * (0.5 - 0.1) = 0.2.
  EXPECT_NEAR(HitY(102.5f, 220), 5 + 0.2f * 10, 1e-4f);
  // x line 1 (x = 110), half-way from z sample 1 to 2: (0.5 + 0) / 2 = 0.25.
  EXPECT_NEAR(HitY(110, 230), 5 + 0.25f * 10, 1e-4f);
  EXPECT_EQ(collider->size(), Vector3(20, 10, 40));
  EXPECT_EQ(collider->resolution(), 3);

  // The heights change: the next query sees them.
  ASSERT_TRUE(data->SetHeights(2, {0.5f, 0.5f, 1, 1}));
  EXPECT_NEAR(HitY(110, 210), 5 + 0.5f * 10 + 0.25f * 5, 1e-4f) << "a quarter up the 40-unit side: 0.625";
  // So does the size: twice as high, the far side at x = 140.
  data->SetSize({40, 20, 40});
  EXPECT_NEAR(HitY(135, 220), 5 + 0.75f * 20, 1e-4f) << "half-way up the side";
  EXPECT_EQ(collider->size(), Vector3(40, 20, 40));
}

TEST_F(TerrainColliderFollow, DataGivenAfterTheColliderIsTakenAndATerrainWithoutDataLeavesTheColliderAlone) {
  GameObject* go = GameObject::Create("Land");
  auto* collider = go->AddComponent<TerrainCollider>();
  collider->SetSize({10, 4, 10});
  ASSERT_TRUE(collider->SetHeights(2, {0.5f, 0.5f, 0.5f, 0.5f}));
  auto* terrain = go->AddComponent<Terrain>();
  EXPECT_NEAR(HitY(5, 5), 2, 1e-4f) << "no data yet: the collider's own grid";
  terrain->SetTerrainData(Data());
  EXPECT_NEAR(HitY(2.5f, 20), 0.2f * 10, 1e-4f);
  EXPECT_EQ(collider->resolution(), 3);
}

}  // namespace
}  // namespace engine
