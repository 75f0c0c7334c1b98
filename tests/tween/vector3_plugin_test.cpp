/*
 * Checks the three-component tween: one-axis constraints, interpolation between rotations,
 * snapping, and starting from an offset. The tweeners read and write a local vector through
 * lambdas, so a test can change that vector between passes and see which components the tween
 * overwrites.
 */
#include "tween/vector3_plugin.h"

#include <gtest/gtest.h>

#include "tests/tween/tween_world.h"

namespace Tweening {
namespace {

using engine::Vector3;
using testing::TweenWorld;

// The lambdas keep the raw pointer, so the vector must outlive the passes of the tween. The run
// lasts 1 s, which makes the seconds passed equal to the fraction done.
TweenPtr<Vector3Tweener> VectorTween(TweenWorld& w, Vector3* v, Vector3 end) {
  auto t = TweenManager::To([v] { return *v; }, [v](Vector3 x) { *v = x; }, end, 1.0f);
  t->target_ = w.go;
  return t;
}

void ExpectNear(Vector3 a, Vector3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

TEST(Vector3Plugin, ConstraintMovesOneComponentAndLeavesTheOthersToOtherWriters) {
  const struct {
    AxisConstraint axis;
    int index;
  } rows[] = {{AxisConstraint::X, 0}, {AxisConstraint::Y, 1}, {AxisConstraint::Z, 2}};
  for (const auto& r : rows) {
    TweenWorld w;
    Vector3 v(1, 1, 1);
    auto t = VectorTween(w, &v, Vector3(9, 9, 9));
    TweenSettingExtensions::SetOptions(t.get(), r.axis, false);
    TweenWorld::Pass(0.5f);
    Vector3 expected(1, 1, 1);
    expected[r.index] = 5;
    ExpectNear(v, expected, "half way");
    // The remainder picks the next axis and wraps from z to x. The setter receives a whole vector,
    // so the tween has to read the others afresh; writing back old values would undo the -3.
    v[(r.index + 1) % 3] = -3;  // someone else moves another axis
    TweenWorld::Pass(0.5f);
    expected[r.index] = 9;
    expected[(r.index + 1) % 3] = -3;
    ExpectNear(v, expected, "end");
  }
}

TEST(Vector3Plugin, RotConstraintInterpolatesBetweenRotations) {
  TweenWorld w;
  Vector3 v;
  auto t = VectorTween(w, &v, Vector3(0, 90, 0));
  TweenSettingExtensions::SetOptions(t.get(), AxisConstraint::ROT, false);
  TweenWorld::Pass(0.5f);
  ExpectNear(v, Vector3(0, 45, 0), "half way");
  TweenWorld::Pass(0.5f);
  ExpectNear(v, Vector3(0, 90, 0), "end");
}

TEST(Vector3Plugin, SnappingAndFromWithAConstraint) {
  TweenWorld w;
  Vector3 v(1, 2, 3);
  auto t = VectorTween(w, &v, Vector3(10, 20, 30));
  TweenSettingExtensions::SetOptions(t.get(), AxisConstraint::Y, true);
  t->SetFrom(true);  // from = current + end on y only
  ExpectNear(v, Vector3(1, 22, 3), "from written at once");
  // Turning the tween round makes the old current value the end: y runs from 2 + 20 = 22 back to
  // 2, while x and z stay put.
  EXPECT_EQ(t->end_value_, Vector3(1, 2, 3));
  TweenWorld::Pass(0.25f);
  ExpectNear(v, Vector3(1, 17, 3), "snapped y: 22 - 20 * 0.25 = 17");
  // 0.3 s in total: 22 - 20 * 0.3 = 16, give or take float error, and rounding must not drop it to
  // 15.
  TweenWorld::Pass(0.05f);
  ExpectNear(v, Vector3(1, 16, 3), "16 stays 16");
}

TEST(Vector3Plugin, NoConstraintMovesAllComponents) {
  TweenWorld w;
  Vector3 v(0, 0, 0);
  auto t = VectorTween(w, &v, Vector3(2, 4, -8));
  TweenWorld::Pass(0.25f);
  ExpectNear(v, Vector3(0.5f, 1, -2), "quarter");
}

}  // namespace
}  // namespace Tweening
