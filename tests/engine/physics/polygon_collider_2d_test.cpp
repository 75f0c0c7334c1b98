// The flat polygon's point test: a square and an arrow, placed, turned about z and scaled.
#include "engine/physics/polygon_collider_2d.h"

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {
namespace {

struct PointCase {
  Vector2 p;
  bool inside;
};

class PolygonCollider2DTest : public ::testing::Test {
 protected:
  PolygonCollider2D* Make(std::vector<Vector2> path, Vector3 pos = {}, float turn = 0, Vector3 scale = Vector3::one) {
    GameObject* go = GameObject::Create("Poly");
    go->transform()->SetPosition(pos);
    go->transform()->SetEulerAngles({0, 0, turn});
    go->transform()->SetLocalScale(scale);
    auto* poly = go->AddComponent<PolygonCollider2D>();
    poly->SetPoints(std::move(path));
    return poly;
  }
  void Check(const PolygonCollider2D* poly, std::initializer_list<PointCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(poly->OverlapPoint(c.p), c.inside) << c.p.x << ", " << c.p.y;
  }
  FrameLoop loop;
};

// An arrow pointing along +x: a shaft from x -2 to 0 (y within 0.5) and a head from x 0 to 2.
const std::vector<Vector2> kArrow = {{-2, -0.5f}, {-2, 0.5f}, {0, 0.5f}, {0, 1.5f}, {2, 0}, {0, -1.5f}, {0, -0.5f}};

TEST_F(PolygonCollider2DTest, SquareInsideOutsideAndOnItsEdges) {
  auto* sq = Make({{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}, {10, 5, 3});
  Check(sq, {{{10, 5}, true}, {{10.9f, 5.9f}, true}, {{11, 5}, true}, {{9, 6}, true},
             {{11.1f, 5}, false}, {{10, 3.9f}, false}, {{0, 0}, false}});
}

TEST_F(PolygonCollider2DTest, ArrowIsAConcaveShape) {
  auto* arrow = Make(kArrow);
  Check(arrow, {{{-1.5f, 0}, true}, {{-1.5f, 1}, false}, {{0.5f, 1}, true}, {{1.9f, 0}, true},
                {{-0.5f, 1.2f}, false}, {{2.1f, 0}, false}, {{1, -1.2f}, false}});
}

TEST_F(PolygonCollider2DTest, TurnedScaledAndOffsetArrowMovesWithItsObject) {
  // Turned 90 degrees about z the arrow points along +y; scaled 2 it is twice as long.
  auto* arrow = Make(kArrow, {1, 1, 0}, 90, {2, 2, 1});
  const Vector3 tip = arrow->transform()->TransformPoint({2, 0, 0});
  EXPECT_NEAR(tip.x, 1.0f, 1e-4f);
  EXPECT_NEAR(tip.y, 5.0f, 1e-4f);
  Check(arrow, {{{1, 4.9f}, true}, {{1, 5.1f}, false}, {{1, -2.9f}, true}, {{4.5f, 1}, false}, {{2.9f, 1.5f}, true}});
  arrow->SetOffset({1, 0});  // one local unit further along the arrow: 2 world units along +y
  Check(arrow, {{{1, 6.9f}, true}, {{1, -1.1f}, false}});
}

TEST_F(PolygonCollider2DTest, PathsDisabledAndInactiveColliders) {
  auto* poly = Make({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  ASSERT_TRUE(poly->SetPath(2, {{5, 5}, {5, 6}, {6, 6}}));
  EXPECT_EQ(poly->pathCount(), 3);
  EXPECT_TRUE(poly->GetPath(1).empty());
  Check(poly, {{{0.5f, 0.5f}, true}, {{5.2f, 5.5f}, true}, {{3, 3}, false}});
  EXPECT_FALSE(poly->SetPath(-1, {}));
  EXPECT_TRUE(poly->GetPath(7).empty());
  poly->SetEnabled(false);
  EXPECT_FALSE(poly->OverlapPoint({0.5f, 0.5f}));
  poly->SetEnabled(true);
  poly->gameObject()->SetActive(false);
  EXPECT_FALSE(poly->OverlapPoint({0.5f, 0.5f}));
  poly->gameObject()->SetActive(true);
  poly->SetPathCount(0);
  EXPECT_FALSE(poly->OverlapPoint({0.5f, 0.5f}));
}

}  // namespace
}  // namespace engine
