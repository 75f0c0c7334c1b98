/*
 * Exercises four effect components in isolation: a delayed reveal, a camera-facing board, a line
 * between two points and a character-by-character text fade. Each test creates a FrameLoop first,
 * then its objects, and writes the component's public fields directly after AddComponent, so those
 * values must still count when the first frame runs. Time-driven behaviour is moved on by fixed
 * steps of the loop, which makes the expected frame of each change computable by hand. Face,
 * SetPosition and ModifyMesh are also called directly, and their results are read without another
 * step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effects/effect_billboard.h"
#include "effects/effect_delay_play.h"
#include "effects/effect_line.h"
#include "effects/effect_text_show.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gui/vertex_helper.h"
#include "engine/render/renderer.h"

namespace {

using engine::Vector3;

// Compares each component within 1e-5, since rotations and normalised vectors carry float
// rounding.
void ExpectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

}  // namespace

TEST(EffectDelayPlay, HidesItsObjectAndShowsItAgainAfterTheDelayOfScaledTime) {
  engine::FrameLoop loop;
  auto* go = engine::GameObject::Create("fx");
  auto* delay = go->AddComponent<EffectDelayPlay>();
  delay->delay_time_ = 1.0f;
  // Steps of 0.25 add up exactly in binary floating point, so the due time 1.25 is met on the
  // fifth frame with no rounding slack.
  loop.Step(0.25f);  // first frame (time 0.25): hidden, due at 1.25
  EXPECT_FALSE(go->activeSelf());
  EXPECT_TRUE(delay->waiting());
  loop.RunFrames(3, 0.25f);  // time 1.0
  EXPECT_FALSE(go->activeSelf());
  loop.Step(0.25f);  // time 1.25
  EXPECT_TRUE(go->activeSelf());
  EXPECT_FALSE(delay->waiting());
  // Once per life: activating it again later does not hide it again.
  go->SetActive(false);
  go->SetActive(true);
  loop.RunFrames(8, 0.25f);
  EXPECT_TRUE(go->activeSelf());
}

TEST(EffectDelayPlay, ADestroyedComponentWakesNothing) {
  engine::FrameLoop loop;
  auto* go = engine::GameObject::Create("fx");
  go->AddComponent<EffectDelayPlay>()->delay_time_ = 0.5f;
  loop.Step(0.1f);
  ASSERT_FALSE(go->activeSelf());
  // Only the component goes; the object survives, so its active flag can still be read after ten
  // frames, 1.0 s, well past the 0.5 s delay.
  engine::Object::Destroy(go->GetComponent<EffectDelayPlay>());
  loop.RunFrames(10, 0.1f);
  EXPECT_FALSE(go->activeSelf());
}

TEST(EffectBillboard, NormalFacesTheCameraDirectionAndVerticalStaysUpright) {
  engine::FrameLoop loop;
  auto* fx = engine::GameObject::Create("board")->AddComponent<EffectBillboard>();
  // The camera looks steeply down and ahead.
  const Vector3 f = Vector3(0.0f, -0.99f, 0.1f).normalized();
  ASSERT_TRUE(fx->Face(f));
  ExpectNear(fx->transform()->forward(), f);
  // Vertical ignores the y part of the direction: (0, -0.99, 0.1) leaves only +z, hence the exact
  // forward expected below.
  fx->type_ = BillboardType::Vertical;
  ASSERT_TRUE(fx->Face(f));
  ExpectNear(fx->transform()->up(), Vector3::up);
  ExpectNear(fx->transform()->forward(), Vector3::forward);
  // Straight down: nothing left to turn to, it still stands upright.
  ASSERT_TRUE(fx->Face(Vector3::down));
  ExpectNear(fx->transform()->up(), Vector3::up);
  // The offset turns after facing: 90 degrees about y from +z gives +x.
  fx->type_ = BillboardType::Normal;
  fx->offset_ = Vector3(0, 90, 0);
  ASSERT_TRUE(fx->Face(Vector3::forward));
  ExpectNear(fx->transform()->forward(), Vector3::right);
  fx->type_ = static_cast<BillboardType>(7);
  // The reset gives a known pose: if the unknown type 7 still turned the board, forward would
  // become -x instead of staying +z.
  fx->transform()->SetRotation(engine::Quaternion::identity);
  EXPECT_FALSE(fx->Face(Vector3::left));
  ExpectNear(fx->transform()->forward(), Vector3::forward);
}

TEST(EffectLine, BentLinesRunFromTheObjectToItsTargetInWorldSpace) {
  engine::FrameLoop loop;
  auto* go = engine::GameObject::Create("line");
  auto* child = engine::GameObject::Create("strand");
  child->transform()->SetParent(go->transform());
  auto* lr = child->AddComponent<engine::LineRenderer>();
  // Starts as false so that the later check proves the component switches the line to world space
  // itself.
  lr->SetUseWorldSpace(false);
  child->SetActive(false);  // inactive lines are drawn too
  auto* target = engine::GameObject::Create("target");
  target->transform()->SetPosition(Vector3(0, 0, 4));
  auto* line = go->AddComponent<EffectLine>();
  line->line_from_ = target->transform();
  line->curve_count_ = 3;
  line->curve_x_ = engine::AnimationCurve::Linear(0, 0, 1, 1);
  line->scale_curve_by_dist_ = true;
  line->scale_ = engine::Vector2(0.5f, 1.0f);
  loop.Step(0.1f);
  EXPECT_TRUE(lr->useWorldSpace());
  // curve_count_ counts only the points between the ends: 3 + 2 = 5, so t advances by 1/4.
  ASSERT_EQ(lr->positionCount(), 5);
  // d = (0, 0, 4), side = normalise(up x d) = (1, 0, 0), scaled by 4 x 0.5: point = (2t, 0, 4t).
  for (int i = 0; i < 5; ++i) {
    const float t = 0.25f * static_cast<float>(i);
    ExpectNear(lr->GetPosition(i), Vector3(2 * t, 0, 4 * t));
  }
  // The object looks away from its target: the target lies toward +z, forward is -z.
  ExpectNear(go->transform()->forward(), Vector3::back);
  // Straight: two points.
  line->curve_count_ = 0;
  loop.Step(0.1f);
  ASSERT_EQ(lr->positionCount(), 2);
  // With no inner points the curve is not applied, so the end is the target itself, not the (2, 0,
  // 4) of the bent line.
  ExpectNear(lr->GetPosition(1), Vector3(0, 0, 4));
}

TEST(EffectLine, BeginAtEndKeepsAValidRotationAndDrawsEveryPointAtBegin) {
  engine::FrameLoop loop;
  auto* go = engine::GameObject::Create("line");
  auto* lr = go->AddComponent<engine::LineRenderer>();
  auto* line = go->AddComponent<EffectLine>();
  line->curve_count_ = 3;
  line->curve_y_ = engine::AnimationCurve::Linear(0, 0, 1, 0);
  line->scale_curve_by_dist_ = true;
  const Vector3 p(1, 2, 3);
  // Equal ends give a zero direction, which can be neither normalised nor looked along; the checks
  // below demand finite points and a unit rotation all the same.
  line->SetPosition(p, p);
  ASSERT_EQ(lr->positionCount(), 5);
  for (int i = 0; i < 5; ++i) ExpectNear(lr->GetPosition(i), p);
  const engine::Quaternion q = go->transform()->rotation();
  // This is the squared length, which is also 1 for a unit quaternion.
  const float len = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  EXPECT_TRUE(std::isfinite(len));
  EXPECT_NEAR(len, 1.0f, 1e-5f);
  ExpectNear(go->transform()->position(), p);
}

TEST(EffectLine, AHugeCountFromAScriptIsCappedAtWhatALineHolds) {
  engine::FrameLoop loop;
  auto* go = engine::GameObject::Create("line");
  auto* lr = go->AddComponent<engine::LineRenderer>();
  auto* line = go->AddComponent<EffectLine>();
  // The largest 32-bit int: adding the two end points before limiting it would overflow.
  line->curve_count_ = 2147483647;
  line->SetPosition(Vector3::zero, Vector3(1, 0, 0));
  EXPECT_EQ(lr->positionCount(), engine::LineRenderer::kMaxPositions);
  // The capped points must still span the whole line, so the last one lies on the end position.
  ExpectNear(lr->GetPosition(lr->positionCount() - 1), Vector3(1, 0, 0));
}

TEST(EffectTextShow, AtTwentyFiveFramesAndIntervalATenthACharacterStartsEveryThirdFrame) {
  engine::FrameLoop loop;
  auto* fx = engine::GameObject::Create("text")->AddComponent<EffectTextShow>();
  fx->interval = 0.1f;
  fx->fade_time = 0.5f;
  auto build = [&] {
    engine::VertexHelper vh;
    // Four vertices make one character, so 12 give three: 0-3, 4-7 and 8-11.
    for (int v = 0; v < 12; ++v) vh.AddVert(Vector3(float(v), 0, 0), engine::Color32(255, 255, 255, 200), engine::Vector2(0, 0));
    fx->ModifyMesh(vh);
    return vh;
  };
  build();  // three characters
  EXPECT_EQ(fx->vertcount, 12);
  // A start needs more than 0.1 s since the previous one, and the count restarts at that frame:
  // 0.12, 0.24 and 0.36 s, which are frames 3, 6 and 9. Carrying the spare 0.02 s over would bring
  // the second start forward to 0.20.
  const int expected[] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3};
  for (int frame = 0; frame < 10; ++frame) {
    loop.Step(0.04f);
    EXPECT_EQ(fx->end_index, expected[frame]) << "frame " << frame + 1;
    if (frame == 5) {
      // Time 0.24: the first character 0.24 s into its fade, the second 0.14 s, the third not started.
      const engine::VertexHelper vh = build();
      EXPECT_EQ(vh.vertices()[0].color.a, std::lround(200 * 0.24));
      EXPECT_EQ(vh.vertices()[3].color.a, std::lround(200 * 0.24));
      // The second fade is timed from 0.1 s, one interval in, not from the 0.12 s frame that
      // raised end_index: 0.24 - 0.1 = 0.14, alpha 28.
      EXPECT_EQ(vh.vertices()[4].color.a, std::lround(200 * 0.14));
      EXPECT_EQ(vh.vertices()[8].color.a, 0);
      EXPECT_EQ(vh.vertices()[11].color.a, 0);
    }
  }
  // Past every fade all characters are finished and drawn as they are.
  loop.RunFrames(30, 0.04f);
  build();
  const engine::VertexHelper vh = build();
  EXPECT_EQ(fx->start_index, 3);
  for (const auto& v : vh.vertices()) EXPECT_EQ(v.color.a, 200);
}
