/*
 * Checks boxes, planes and rays against small cases worked out by hand, from growing a box to the
 * signed distances a ray reports. Tests share no state, but steps within one can depend on earlier
 * steps: Encapsulate and Expand change the box in place, and Raycast overwrites its out argument
 * on each call.
 */
#include "engine/math/bounds.h"

#include <gtest/gtest.h>

#include "engine/math/plane.h"
#include "tests/engine/math/math_expect.h"

namespace engine {
namespace {

TEST(Bounds, CentreExtentsAndEncapsulate) {
  // The second argument is the full size, so 2 gives extents of 1 and corners at -1 and 1.
  Bounds b(Vector3::zero, Vector3(2, 2, 2));
  EXPECT_TRUE(Near(b.extents, Vector3::one));
  EXPECT_TRUE(Near(b.min(), -Vector3::one));
  b.Encapsulate(Vector3(3, 0, 0));
  EXPECT_TRUE(Near(b.min(), Vector3(-1, -1, -1)));
  EXPECT_TRUE(Near(b.max(), Vector3(3, 1, 1)));
  EXPECT_TRUE(Near(b.center, Vector3(1, 0, 0)));
  b.Encapsulate(Vector3(0, 0, 0));  // already inside: no change
  EXPECT_TRUE(Near(b.max(), Vector3(3, 1, 1)));
  b.Encapsulate(Bounds(Vector3(0, 5, 0), Vector3(1, 1, 1)));
  EXPECT_TRUE(Near(b.max(), Vector3(3, 5.5f, 1)));
  // The amount is added to the full size, not to each side: (4, 6.5, 2) becomes (6, 8.5, 4).
  b.Expand(2);
  EXPECT_TRUE(Near(b.size(), Vector3(6, 8.5f, 4)));
}

TEST(Bounds, ContainsIntersectsAndClosestPoint) {
  Bounds b(Vector3::zero, Vector3(2, 2, 2));
  EXPECT_TRUE(b.Contains(Vector3(1, 1, 1)));  // on the corner
  EXPECT_FALSE(b.Contains(Vector3(1.01f, 0, 0)));
  EXPECT_TRUE(b.Intersects(Bounds(Vector3(2, 0, 0), Vector3(2, 2, 2))));  // touching
  EXPECT_FALSE(b.Intersects(Bounds(Vector3(2.5f, 0, 0), Vector3(0.5f, 2, 2))));
  EXPECT_TRUE(Near(b.ClosestPoint(Vector3(5, 0.5f, -3)), Vector3(1, 0.5f, -1)));
  EXPECT_TRUE(Near(b.ClosestPoint(Vector3(0.2f, 0.3f, 0.4f)), Vector3(0.2f, 0.3f, 0.4f)));
  EXPECT_FLOAT_EQ(b.SqrDistance(Vector3(4, 0, 0)), 9.0f);
}

TEST(Bounds, IntersectRay) {
  Bounds b(Vector3::zero, Vector3(2, 2, 2));
  struct Case {
    Vector3 origin, dir;
    bool hit;
    float distance;
  };
  // From inside, the distance is negative: -1 leads back to the face at x = -1 behind the origin.
  // The diagonal ray enters at (-1, -1, 0), 4 * sqrt(2) along its normalised direction. Misses
  // expect 0, and d starts at 123 to show that it was written.
  const Case cases[] = {
      {{-5, 0, 0}, Vector3::right, true, 4},
      {{0, 0, 0}, Vector3::right, true, -1},  // inside
      {{-5, 5, 0}, Vector3::right, false, 0},
      {{-5, 0, 0}, Vector3::left, false, 0},  // pointing away
      {{-5, -5, 0}, Vector3(1, 1, 0), true, 4 * 1.41421356f},
      {{0, 5, 0}, Vector3::down, true, 4},
  };
  for (const Case& c : cases) {
    float d = 123;
    EXPECT_EQ(b.IntersectRay(Ray(c.origin, c.dir), d), c.hit) << c.origin << " " << c.dir;
    EXPECT_NEAR(d, c.distance, 1e-4f) << c.origin << " " << c.dir;
  }
}

TEST(Plane, DistanceSideAndClosestPoint) {
  Plane p(Vector3::up, Vector3(0, 2, 0));
  EXPECT_FLOAT_EQ(p.distance, -2.0f);
  EXPECT_FLOAT_EQ(p.GetDistanceToPoint(Vector3(0, 5, 0)), 3.0f);
  EXPECT_FLOAT_EQ(p.GetDistanceToPoint(Vector3(7, 0, 1)), -2.0f);
  EXPECT_TRUE(p.GetSide(Vector3(0, 3, 0)));
  EXPECT_FALSE(p.GetSide(Vector3(0, 1, 0)));
  EXPECT_TRUE(p.SameSide(Vector3(0, 3, 0), Vector3(9, 4, 9)));
  EXPECT_TRUE(Near(p.ClosestPointOnPlane(Vector3(1, 5, 3)), Vector3(1, 2, 3)));
  Plane scaled(Vector3(0, 10, 0), Vector3(0, 2, 0));
  EXPECT_TRUE(Near(scaled.normal, Vector3::up));
  // Point order sets the side: (0, 0, 1) cross (1, 0, 0) is up, and swapping the last two points
  // would turn the normal down.
  Plane fromPoints(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0));
  EXPECT_TRUE(Near(fromPoints.normal, Vector3::up));
  EXPECT_FALSE(p.flipped().GetSide(Vector3(0, 3, 0)));
}

TEST(Plane, Raycast) {
  Plane p(Vector3::up, Vector3(0, 2, 0));
  float enter = 0;
  EXPECT_TRUE(p.Raycast(Ray(Vector3(0, 5, 0), Vector3::down), enter));
  EXPECT_FLOAT_EQ(enter, 3.0f);
  // A false result still writes enter: -3 for a plane behind the ray, 0 for a parallel one.
  EXPECT_FALSE(p.Raycast(Ray(Vector3(0, 5, 0), Vector3::up), enter));
  EXPECT_FLOAT_EQ(enter, -3.0f);
  EXPECT_FALSE(p.Raycast(Ray(Vector3(0, 5, 0), Vector3::right), enter));
  EXPECT_EQ(enter, 0.0f);
}

TEST(Ray, NormalisesDirection) {
  Ray r(Vector3(1, 0, 0), Vector3(0, 0, 10));
  EXPECT_TRUE(Near(r.direction, Vector3::forward));
  EXPECT_TRUE(Near(r.GetPoint(2.5f), Vector3(1, 0, 2.5f)));
}

}  // namespace
}  // namespace engine
