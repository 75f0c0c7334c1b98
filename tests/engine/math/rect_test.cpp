/*
 * Checks a rectangle stored as position and size: edges are derived, so moving one edge has to
 * change the size to keep the other in place. Containment and overlap treat a negative size as
 * empty unless the caller asks for inverted rectangles to be allowed.
 */
#include "engine/math/rect.h"

#include <gtest/gtest.h>

#include "tests/engine/math/math_expect.h"

namespace engine {
namespace {

TEST(Rect, EdgesCentreAndMinMaxRect) {
  Rect r = Rect::MinMaxRect(1, 2, 4, 6);
  EXPECT_EQ(r, Rect(1, 2, 3, 4));
  EXPECT_EQ(r.xMax(), 4.0f);
  EXPECT_EQ(r.yMax(), 6.0f);
  EXPECT_TRUE(Near(r.center(), Vector2(2.5f, 4)));
  EXPECT_TRUE(Near(r.size(), Vector2(3, 4)));
  r.SetXMin(2);  // keeps xMax
  EXPECT_EQ(r, Rect(2, 2, 2, 4));
  r.SetYMax(10);
  EXPECT_EQ(r.height, 8.0f);
  // Moves the rectangle and keeps its size of 2 by 8, so the corner is (0 - 1, 0 - 4).
  r.SetCenter(Vector2(0, 0));
  EXPECT_EQ(r, Rect(-1, -4, 2, 8));
}

// The low edges belong to the rectangle and the high ones don't, so a point on the border between
// two neighbours is in just one.
TEST(Rect, ContainsIsHalfOpen) {
  Rect r(0, 0, 10, 5);
  struct Case {
    Vector2 p;
    bool inside;
  };
  const Case cases[] = {{{0, 0}, true},  {{9.99f, 4.99f}, true}, {{10, 0}, false},
                        {{5, 5}, false}, {{-0.01f, 2}, false},   {{5, 2.5f}, true}};
  for (const Case& c : cases) EXPECT_EQ(r.Contains(c.p), c.inside) << c.p;
  // It covers x 0 to 10, but its xMin is 10 and its xMax 0, so no x can lie between them until the
  // ends are swapped.
  Rect inverted(10, 5, -10, -5);
  EXPECT_FALSE(inverted.Contains(Vector3(5, 2, 0)));
  EXPECT_TRUE(inverted.Contains(Vector3(5, 2, 0), true));
}

TEST(Rect, OverlapsExcludesTouchingEdges) {
  Rect r(0, 0, 10, 10);
  EXPECT_FALSE(r.Overlaps(Rect(10, 0, 5, 5)));
  EXPECT_TRUE(r.Overlaps(Rect(9, 9, 5, 5)));
  EXPECT_FALSE(r.Overlaps(Rect(20, 20, 1, 1)));
  EXPECT_FALSE(r.Overlaps(Rect(12, 5, -4, 2)));  // spans x 8..12, but stored inverted
  EXPECT_TRUE(r.Overlaps(Rect(12, 5, -4, 2), true));
}

TEST(Rect, NormalizedCoordinates) {
  Rect r(10, 20, 100, 50);
  EXPECT_TRUE(Near(Rect::NormalizedToPoint(r, Vector2(0.5f, 1)), Vector2(60, 70)));
  EXPECT_TRUE(Near(Rect::PointToNormalized(r, Vector2(35, 20)), Vector2(0.25f, 0)));
  // The raw values are 4.9 and -0.5, clamped to the range 0 to 1.
  EXPECT_TRUE(Near(Rect::PointToNormalized(r, Vector2(500, -5)), Vector2(1, 0)));
}

}  // namespace
}  // namespace engine
