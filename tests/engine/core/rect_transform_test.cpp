/*
 * Checks how anchors, pivot, size delta and offsets combine into a rectangle and a local position.
 * The fixture builds an 800 x 600 canvas with one child panel, and the tests change the child's
 * layout values and compare the results with hand-worked numbers. Rectangles are measured from the
 * element's own pivot, while local positions are measured from the canvas pivot at its centre.
 */
#include "engine/core/rect_transform.h"

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"

namespace engine {
namespace {

constexpr float kTol = 1e-4f;

void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, kTol);
  EXPECT_NEAR(r.y, y, kTol);
  EXPECT_NEAR(r.width, w, kTol);
  EXPECT_NEAR(r.height, h, kTol);
}

class RectTransformTest : public ::testing::Test {
 protected:
  RectTransformTest() {
    GameObject* root = GameObject::Create("Canvas");
    canvas = root->AddComponent<RectTransform>();
    canvas->SetSizeDelta({800, 600});  // no rect parent: the size is the size delta
    child = GameObject::Create("Panel", canvas)->AddComponent<RectTransform>();
  }
  FrameLoop loop;
  RectTransform* canvas = nullptr;
  RectTransform* child = nullptr;
};

TEST_F(RectTransformTest, ReplacesThePlainTransformKeepingPoseAndChildren) {
  GameObject* go = GameObject::Create("G");
  go->transform()->SetLocalPosition({1, 2, 3});
  GameObject* kid = GameObject::Create("K", go->transform());
  // The new component takes the place of the old transform, so a pointer fetched before this call
  // is no longer what transform() returns. The position and the link to the child carry over.
  auto* rt = go->AddComponent<RectTransform>();
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(go->transform(), rt);
  EXPECT_EQ(rt->localPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(kid->transform()->parent(), rt);
  EXPECT_EQ(go->AddComponent<RectTransform>(), nullptr);  // only one
}

TEST_F(RectTransformTest, StretchedChildFollowsTheParentRect) {
  child->SetAnchorMin({0, 0});
  child->SetAnchorMax({1, 1});
  child->SetSizeDelta({-20, -40});  // 10 px in from left/right, 20 from top/bottom
  // Size is the anchor span plus the size delta: 800 - 20 = 780 and 600 - 40 = 560. The centred
  // pivot puts the lower-left corner at minus half of each.
  ExpectRect(child->rect(), -390, -280, 780, 560);
  EXPECT_EQ(child->offsetMin(), Vector2(10, 20));
  EXPECT_EQ(child->offsetMax(), Vector2(-10, -20));
  // Only the parent changes, yet the child's width becomes 1000 - 20 = 980.
  canvas->SetSizeDelta({1000, 600});
  ExpectRect(child->rect(), -490, -280, 980, 560);
}

TEST_F(RectTransformTest, AnchoredPositionIsRelativeToTheAnchors) {
  // Anchored to the top-right corner, pivot at its own top-right.
  child->SetAnchorMin({1, 1});
  child->SetAnchorMax({1, 1});
  child->SetPivot({1, 1});
  child->SetSizeDelta({100, 50});
  child->SetAnchoredPosition({-10, -10});
  // The canvas rect is (-400,-300)-(400,300): the corner is (400,300).
  EXPECT_EQ(child->localPosition(), Vector3(390, 290, 0));
  // With the pivot at the top-right corner, the whole rectangle lies at negative coordinates,
  // wherever the child is placed.
  ExpectRect(child->rect(), -100, -50, 100, 50);
  const auto corners = child->GetWorldCorners();
  // Corner 0 is the bottom left, at (390 - 100, 290 - 50), and corner 2 is the top right.
  EXPECT_EQ(corners[0], Vector3(290, 240, 0));
  EXPECT_EQ(corners[2], Vector3(390, 290, 0));
  // The reverse direction: the anchor is at (400, 300), so a local position of zero reads as
  // (-400, -300), and z passes through.
  child->SetLocalPosition({0, 0, 5});
  EXPECT_EQ(child->anchoredPosition(), Vector2(-400, -300));
  EXPECT_EQ(child->anchoredPosition3D().z, 5);
}

TEST_F(RectTransformTest, OffsetsMoveTheEdges) {
  child->SetAnchorMin({0, 0});
  child->SetAnchorMax({1, 1});
  child->SetOffsetMin({10, 20});
  child->SetOffsetMax({-30, -40});
  // The left edge is at -400 + 10 = -390 and the right at 400 - 30 = 370, so the width is 760 and
  // the centre x is -10. Vertically, -280 to 260 gives 540 and -10.
  ExpectRect(child->rect(), -380, -270, 760, 540);
  EXPECT_EQ(child->localPosition(), Vector3(-10, -10, 0));
}

TEST_F(RectTransformTest, SizeHelpers) {
  child->SetAnchorMin({0, 0});
  child->SetAnchorMax({0.5f, 1});
  // The anchors span half of 800, so a width of 300 needs a size delta of 300 - 400 = -100.
  child->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 300);
  EXPECT_NEAR(child->rect().width, 300, kTol);
  EXPECT_NEAR(child->sizeDelta().x, -100, kTol);

  child->SetPivot({0.5f, 0.5f});
  // Both x anchors collapse onto the chosen edge, so the width no longer depends on the parent's.
  child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 20, 100);
  EXPECT_EQ(child->anchorMin().x, 0);
  EXPECT_EQ(child->anchorMax().x, 0);
  EXPECT_EQ(child->anchoredPosition().x, 70);  // 20 + 100 * 0.5
  child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 10, 50);
  EXPECT_EQ(child->anchorMin().y, 1);
  EXPECT_EQ(child->anchoredPosition().y, -35);  // -10 - 50 * 0.5
  const auto local = child->GetLocalCorners();
  EXPECT_EQ(local[1], Vector3(-50, 25, 0));
}

}  // namespace
}  // namespace engine
