/*
 * Runs two-component tweeners half way through one second and checks what the axis constraint and
 * snapping options let through to the vector that the setter lambda writes.
 */
#include "tween/vector2_plugin.h"

#include <gtest/gtest.h>

#include "tests/tween/tween_world.h"

namespace Tweening {
namespace {

using engine::Vector2;
using testing::TweenWorld;

TEST(Vector2Plugin, AxisConstraintsXAndYOthersActAsNone) {
  const struct {
    AxisConstraint axis;
    Vector2 half;
  } rows[] = {{AxisConstraint::X, {3, 1}},
              {AxisConstraint::Y, {1, 3}},
              {AxisConstraint::Z, {3, 3}},
              {AxisConstraint::ROT, {3, 3}},
              {AxisConstraint::None, {3, 3}}};
  for (const auto& r : rows) {
    TweenWorld w;
    Vector2 v(1, 1);
    // From 1 to 5, half way is 3; a component held back by the constraint keeps its starting 1.
    auto t = TweenManager::To([&v] { return v; }, [&v](Vector2 x) { v = x; }, Vector2(5, 5), 1.0f);
    t->target_ = w.go;
    TweenSettingExtensions::SetOptions(t.get(), r.axis, false);
    TweenWorld::Pass(0.5f);
    EXPECT_FLOAT_EQ(v.x, r.half.x) << static_cast<int>(r.axis);
    EXPECT_FLOAT_EQ(v.y, r.half.y) << static_cast<int>(r.axis);
  }
}

TEST(Vector2Plugin, SnappingRoundsBothComponents) {
  TweenWorld w;
  Vector2 v(0, 0);
  auto t = TweenManager::To([&v] { return v; }, [&v](Vector2 x) { v = x; }, Vector2(5, -5), 1.0f);
  t->target_ = w.go;
  TweenSettingExtensions::SetOptions(t.get(), true);
  TweenWorld::Pass(0.5f);
  // The unrounded values are 2.5 and -2.5. Ties go to the even neighbour, so 2 and -2 are
  // expected, not 3 and -3.
  EXPECT_EQ(v, Vector2(2, -2));
}

}  // namespace
}  // namespace Tweening
