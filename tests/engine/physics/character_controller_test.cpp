// The character controller's collide-and-slide: walls, sliding, ledges, slopes and the ground.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

namespace engine {
namespace {

using testing::ExpectNear;
using testing::PhysicsTest;

// Slack in world units for positions reached by moving; where the rest gap may be anything up to
// the skin width, the bound becomes 0.08 + 0.002.
constexpr float kTol = 2e-3f;

class CharacterControllerTest : public PhysicsTest {
 public:
  // A controller of radius 0.5 and height 2 whose feet rest on the floor at y = 0 (after one settling move).
  CharacterController* Standing(Vector3 feet) {
    // The object starts 0.1 above the wanted feet and then asks to fall 0.5, so the floor cuts the
    // move short and the grounded state comes from a real contact. A floor must therefore exist
    // before this is called; without one the controller would end 0.4 below the feet.
    GameObject* go = GameObject::Create("Player");
    go->transform()->SetPosition(feet + Vector3(0, 0.1f, 0));
    auto* cc = go->AddComponent<CharacterController>();
    // With height 2, a centre 1 up puts the bottom of the capsule at the transform's origin. The
    // tests rely on this: position.y is the feet, position.y + 2 the head and position.x + 0.5 the
    // side.
    cc->SetCenter({0, 1, 0});
    cc->Move({0, -0.5f, 0});
    return cc;
  }
  void Floor() { Box({0, -0.5f, 0}, {100, 1, 100}, {}, Vector3::one, "Floor"); }
};

TEST_F(CharacterControllerTest, DefaultsAndGroundedOnFlatGround) {
  Floor();
  auto* cc = Standing({0, 0, 0});
  EXPECT_EQ(cc->radius(), 0.5f);
  EXPECT_EQ(cc->height(), 2.0f);
  EXPECT_EQ(cc->slopeLimit(), 45.0f);
  EXPECT_EQ(cc->stepOffset(), 0.3f);
  EXPECT_EQ(cc->skinWidth(), 0.08f);
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_TRUE(cc->collisionFlags() & CollisionFlags::Below);
  const float y = cc->transform()->position().y;
  EXPECT_GT(y, 0.0f);
  EXPECT_LE(y, cc->skinWidth() + kTol) << "rests within the skin width above the floor";
  // Walking on keeps it on the ground; a move in the air leaves it ungrounded.
  EXPECT_TRUE(cc->Move({1, -0.1f, 0}) & CollisionFlags::Below);
  EXPECT_NEAR(cc->transform()->position().x, 1.0f, kTol);
  cc->transform()->SetPosition({0, 5, 0});
  // The floor is 5 below and the move drops only 0.1, so nothing is touched and the flags must
  // equal None exactly, not merely lack Below.
  EXPECT_EQ(cc->Move({0.1f, -0.1f, 0}), CollisionFlags::None);
  EXPECT_FALSE(cc->isGrounded());
}

TEST_F(CharacterControllerTest, AMoveIntoAWallStopsWithinTheSkinWidth) {
  Floor();
  Box({3, 2, 0}, {1, 4, 20});  // its face at x = 2.5
  auto* cc = Standing({0, 0, 0});
  // An unchecked move of 5 would end at x = 5, beyond the wall's far face at 3.5, so this also
  // shows that the path is tested and not just the end position.
  const CollisionFlags f = cc->Move({5, 0, 0});
  EXPECT_TRUE(f & CollisionFlags::Sides);
  const float gap = 2.5f - (cc->transform()->position().x + 0.5f);
  EXPECT_GE(gap, 0.0f);
  EXPECT_LE(gap, cc->skinWidth() + kTol);
  EXPECT_NEAR(cc->transform()->position().z, 0.0f, kTol);
  // Pushing on into it moves nothing further.
  const Vector3 before = cc->transform()->position();
  cc->Move({1, 0, 0});
  EXPECT_NEAR(cc->transform()->position().x, before.x, kTol);
  // It is still a capsule to queries, and its own moves never hit itself.
  RaycastHit hit;
  // The ray runs at y = 1, through the middle of the capsule, which now stands just short of the
  // wall.
  ASSERT_TRUE(Physics::Raycast(Vector3{-5, 1, 0}, Vector3::right, &hit));
  EXPECT_EQ(hit.collider(), cc);
}

TEST_F(CharacterControllerTest, AtFortyFiveDegreesToAWallItSlidesByLengthTimesCos45) {
  Floor();
  Box({3, 2, 0}, {1, 4, 40});
  auto* cc = Standing({1.5f, 0, 0});  // 0.5 from the wall
  const float len = 4.0f;
  const Vector3 start = cc->transform()->position();
  // The motion is 2.83 along x and 2.83 along z. Only about 0.5 of the x part fits before the
  // wall, yet the whole z part must survive the slide. The wall reaches z = 20, so its end is
  // never met.
  cc->Move(Vector3(1, 0, 1).normalized() * len);
  const Vector3 end = cc->transform()->position();
  EXPECT_NEAR(end.z - start.z, len * std::cos(45.0f * 3.14159265f / 180.0f), kTol);
  EXPECT_LE(end.x + 0.5f, 2.5f);
  EXPECT_GE(end.x + 0.5f, 2.5f - cc->skinWidth() - kTol);
}

TEST_F(CharacterControllerTest, ClimbsLedgesUpToTheStepOffset) {
  struct Case {
    float ledge;
    bool climbed;
  } cases[] = {{0.2f, true}, {0.25f, true}, {0.5f, false}, {1.0f, false}};
  // The default step offset of 0.3 lies between the highest ledge climbed, 0.25, and the lowest
  // refused, 0.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ledge);
    BoxCollider* floor = Box({0, -0.5f, 0}, {100, 1, 100});
    BoxCollider* ledge = Box({5, c.ledge * 0.5f, 0}, {6, c.ledge, 20});  // from x = 2 on
    auto* cc = Standing({0, 0, 0});
    // Ten moves ask for 4 forward in all, which ends on top of the ledge (x from 2 to 8) if it is
    // climbed. The downward part of each move keeps the controller pressed to the ground.
    for (int i = 0; i < 10; ++i) cc->Move({0.4f, -0.2f, 0});
    const Vector3 p = cc->transform()->position();
    if (c.climbed) {
      EXPECT_GT(p.x, 3.0f);
      EXPECT_NEAR(p.y, c.ledge, cc->skinWidth() + kTol);
      EXPECT_TRUE(cc->isGrounded());
    } else {
      EXPECT_LT(p.x + 0.5f, 2.0f + kTol);
      EXPECT_NEAR(p.y, 0.0f, cc->skinWidth() + kTol);
    }
    // Each case builds its own floor, ledge and controller, so they must be gone at once or the
    // next case would run into them.
    for (Object* o : {static_cast<Object*>(floor->gameObject()), static_cast<Object*>(ledge->gameObject()),
                      static_cast<Object*>(cc->gameObject())})
      Object::DestroyImmediate(o);
  }
}

TEST_F(CharacterControllerTest, WalksUpSlopesBelowItsLimitAndNotUpSteeperOnes) {
  struct Case {
    float degrees;
    bool climbs;
  } cases[] = {{20, true}, {60, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    // A ramp rising towards +x, starting at x = 1.
    BoxCollider* floor = Box({0, -0.5f, 0}, {100, 1, 100});
    BoxCollider* slope = Slope(c.degrees, {1, 0, 0});
    auto* cc = Standing({0, 0, 0});
    // Twenty moves ask for 4 forward, about 3 of them past the ramp's foot. At 20 degrees that
    // rises about 3 * tan 20 = 1.1, well over 0.5; a climbed 60 degree ramp would rise far beyond
    // 0.4.
    for (int i = 0; i < 20; ++i) cc->Move({0.2f, -0.3f, 0});
    const Vector3 p = cc->transform()->position();
    if (c.climbs)
      EXPECT_GT(p.y, 0.5f) << p.x;
    else
      EXPECT_LT(p.y, 0.4f) << p.x;
    for (Object* o : {static_cast<Object*>(floor->gameObject()), static_cast<Object*>(slope->gameObject()),
                      static_cast<Object*>(cc->gameObject())})
      Object::DestroyImmediate(o);
  }
}

TEST_F(CharacterControllerTest, ACeilingStopsARiseAndSetsAbove) {
  Floor();
  Box({0, 3.5f, 0}, {10, 1, 10});  // underside at y = 3
  auto* cc = Standing({0, 0, 0});
  // The head starts near y = 2, leaving about 1 of room for a rise of 3.
  EXPECT_TRUE(cc->Move({0, 3, 0}) & CollisionFlags::Above);
  EXPECT_LE(cc->transform()->position().y + 2.0f, 3.0f);
  EXPECT_GE(cc->transform()->position().y + 2.0f, 3.0f - cc->skinWidth() - kTol);
}

TEST_F(CharacterControllerTest, TinyOrBadMotionsAndSwitchedOffControllersDoNotMove) {
  Floor();
  auto* cc = Standing({0, 0, 0});
  const Vector3 p = cc->transform()->position();
  cc->Move({0.0005f, 0, 0});
  cc->Move({std::nanf(""), 0, 0});
  // Disabling comes last, since a switched-off controller would hide whether the tiny and NaN
  // moves were ignored on their own account. The single check below covers all three moves, and
  // its 1e-6 tolerance would reveal even the 0.0005 step.
  cc->SetEnabled(false);
  cc->Move({1, 0, 0});
  ExpectNear(cc->transform()->position(), p, 1e-6f, "unmoved");
}

}  // namespace
}  // namespace engine
