/*
 * Checks the animation curve by sampling it at chosen times and comparing the results with values
 * worked out by hand. Most cases build a curve from keys or a factory, evaluate it through one
 * shared helper and allow a small absolute error. The remaining cases edit the key list and look
 * at the returned indices and tangents. The edits in one test build on each other, so their order
 * matters there.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/animation/animation_curve.h"

namespace engine {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Sample {
  float t, expected;
};

// The tolerance is absolute, and the bound is inclusive, so passing 0 demands exact equality. The
// failing time is printed because a single call checks many samples.
void ExpectSamples(const AnimationCurve& c, std::initializer_list<Sample> samples, float tol = 1e-5f) {
  for (const Sample& s : samples) EXPECT_NEAR(c.Evaluate(s.t), s.expected, tol) << "t = " << s.t;
}

TEST(AnimationCurve, EmptyAndSingleKey) {
  EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0.0f);
  AnimationCurve one({Keyframe(0.3f, 7.0f)});
  ExpectSamples(one, {{-10, 7}, {0.3f, 7}, {10, 7}});
}

TEST(AnimationCurve, HermiteBetweenKeys) {
  // The default straight line of many components: out-tangent 1 at 0, in-tangent 1 at 1.
  AnimationCurve line({Keyframe(0, 0, 0, 1), Keyframe(1, 1, 1, 0)});
  // With both tangents 1, the Hermite terms add up to 3s^2 - 2s^3 + (2s^3 - 3s^2 + s) = s, a
  // straight line.
  ExpectSamples(line, {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.9f, 0.9f}, {1, 1}});
  // Zero tangents: the smoothstep 3s^2 - 2s^3.
  ExpectSamples(AnimationCurve::EaseInOut(0, 0, 1, 1), {{0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}});
  // Tangents are per unit of time: dt = 2 scales them. s = 0.25: h10 = 0.140625, h01 = 0.15625.
  AnimationCurve scaled({Keyframe(0, 0, 0, 2), Keyframe(2, 1, 0, 0)});
  // The tangent term is h10 * dt * tangent, so the factor 4 is 2 * 2. The first sample comes to
  // 0.5625 + 0.15625 = 0.71875.
  ExpectSamples(scaled, {{0.5f, 0.140625f * 4 + 0.15625f}, {1, 0.125f * 4 + 0.5f}});
}

TEST(AnimationCurve, ExactValuesAtKeys) {
  AnimationCurve c({Keyframe(0, 0, 3, 3), Keyframe(1, 5, -2, 4), Keyframe(2, 3, 1, 1)});
  // Tolerance 0: a key's time must give back its value with no rounding left over from the steep
  // tangents around it.
  ExpectSamples(c, {{0, 0}, {1, 5}, {2, 3}}, 0);
}

TEST(AnimationCurve, OutsideTheKeysByWrapMode) {
  struct Case {
    WrapMode pre, post;
    float t, expected;
  };
  // Loop takes the remainder, so 3.5 becomes 0.5 and -0.25 becomes 0.75. PingPong mirrors, so 1.25
  // becomes 2 - 1.25 = 0.75. The last row shows that the pre mode has no say after the last key.
  const Case cases[] = {
      {WrapMode::Clamp, WrapMode::Clamp, -1, 0},
      {WrapMode::Clamp, WrapMode::Clamp, 5, 1},
      {WrapMode::Default, WrapMode::ClampForever, 5, 1},
      {WrapMode::Clamp, WrapMode::Loop, 1.25f, 0.25f},
      {WrapMode::Clamp, WrapMode::Loop, 3.5f, 0.5f},
      {WrapMode::Clamp, WrapMode::PingPong, 1.25f, 0.75f},
      {WrapMode::Clamp, WrapMode::PingPong, 2.25f, 0.25f},
      {WrapMode::Loop, WrapMode::Clamp, -0.25f, 0.75f},
      {WrapMode::PingPong, WrapMode::Clamp, -0.25f, 0.25f},
      {WrapMode::Loop, WrapMode::Clamp, 3, 1},
  };
  for (const Case& c : cases) {
    AnimationCurve curve = AnimationCurve::Linear(0, 0, 1, 1);
    curve.preWrapMode = c.pre;
    curve.postWrapMode = c.post;
    EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-5f) << "t = " << c.t;
  }
  // Wrapping works on the keyed range, wherever it starts.
  AnimationCurve shifted = AnimationCurve::Linear(2, 10, 4, 20);
  shifted.postWrapMode = WrapMode::Loop;
  // Time 5 is 1 past the end of the range 2 to 4, so it wraps to 3, halfway between 10 and 20.
  EXPECT_NEAR(shifted.Evaluate(5), 15, 1e-5f);
}

TEST(AnimationCurve, InfiniteTangentIsAStep) {
  // An infinite tangent on either side of a segment holds the left key's value until the right
  // key's time is reached. Here it is the left key's out-tangent, below the right key's
  // in-tangent.
  AnimationCurve out({Keyframe(0, 1, 0, kInf), Keyframe(1, 2, 0, 0), Keyframe(2, 0, 0, 0)});
  ExpectSamples(out, {{0, 1}, {0.5f, 1}, {0.999f, 1}, {1, 2}});
  AnimationCurve in({Keyframe(0, 1, 0, 0), Keyframe(1, 2, kInf, 0)});
  ExpectSamples(in, {{0.5f, 1}, {1, 2}});
}

TEST(AnimationCurve, WeightedKeys) {
  // Weights of 1/3 on both sides are the Hermite curve itself.
  AnimationCurve plain({Keyframe(0, 0, 0, 2), Keyframe(1, 1, -1, 0)});
  AnimationCurve weighted(
      {Keyframe(0, 0, 0, 2, 1.0f / 3, 1.0f / 3), Keyframe(1, 1, -1, 0, 1.0f / 3, 1.0f / 3)});
  // Both curves are read at the same t, so the rounding that builds up in the loop variable does
  // not affect the comparison.
  for (float t = 0; t <= 1.0f; t += 0.05f) EXPECT_NEAR(weighted.Evaluate(t), plain.Evaluate(t), 1e-4f) << t;
  // Full weights, flat tangents: x(u) = 3(1-u)^2 u + u^3, y(u) = 3(1-u) u^2 + u^3; u = 0.25 gives
  // x = 0.4375, y = 0.15625.
  Keyframe k0(0, 0, 0, 0), k1(1, 1, 0, 0);
  // Only the two sides facing the segment are weighted: the out side of the first key and the in
  // side of the second.
  k0.outWeight = 1;
  k0.weightedMode = WeightedMode::Out;
  k1.inWeight = 1;
  k1.weightedMode = WeightedMode::In;
  AnimationCurve heavy({k0, k1});
  ExpectSamples(heavy, {{0.4375f, 0.15625f}, {0.5f, 0.5f}, {0.5625f, 0.84375f}}, 1e-4f);
}

TEST(AnimationCurve, FactoriesAndKeys) {
  AnimationCurve lin = AnimationCurve::Linear(0, 2, 4, 10);
  ASSERT_EQ(lin.length(), 2);
  EXPECT_EQ(lin[0].outTangent, 2.0f);
  EXPECT_EQ(lin[1].inTangent, 2.0f);
  EXPECT_NEAR(lin.Evaluate(1), 4, 1e-5f);
  ExpectSamples(AnimationCurve::Constant(0, 1, 5), {{-1, 5}, {0.3f, 5}, {2, 5}});
  // Two ends at the same time have no slope between them, so one key is left.
  EXPECT_EQ(AnimationCurve::Linear(1, 2, 1, 5).length(), 1);
  // Keys given out of order are sorted.
  AnimationCurve c({Keyframe(1, 1), Keyframe(0, 0)});
  EXPECT_EQ(c[0].time, 0.0f);
  EXPECT_EQ(c[5].time, 0.0f);  // out of range: a default key
}

TEST(AnimationCurve, AddMoveAndRemoveKeys) {
  AnimationCurve c;
  EXPECT_EQ(c.AddKey(Keyframe(1, 1)), 0);
  // The result is the index after sorting: time 0 goes in front of the key at time 1, which moves
  // up.
  EXPECT_EQ(c.AddKey(Keyframe(0, 0)), 0);
  EXPECT_EQ(c.AddKey(Keyframe(2, 0)), 2);
  EXPECT_EQ(c.AddKey(Keyframe(1, 9)), -1);  // time taken
  EXPECT_EQ(c.AddKey(Keyframe(std::numeric_limits<float>::quiet_NaN(), 9)), -1);
  EXPECT_EQ(c.length(), 3);
  // Moving can reorder: the key at time 0 goes to time 3 and becomes the last, leaving times 1, 2
  // and 3.
  EXPECT_EQ(c.MoveKey(0, Keyframe(3, 4)), 2);
  EXPECT_EQ(c[2].value, 4.0f);
  // Key 0 is now the one at time 1, and time 2 belongs to its neighbour, so the move is refused.
  EXPECT_EQ(c.MoveKey(0, Keyframe(2, 4)), -1);
  EXPECT_EQ(c.MoveKey(7, Keyframe(9, 4)), -1);
  EXPECT_TRUE(c.RemoveKey(0));
  EXPECT_FALSE(c.RemoveKey(5));
  EXPECT_EQ(c.length(), 2);
}

TEST(AnimationCurve, AddKeyByValueGetsSmoothTangents) {
  AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 2);
  EXPECT_EQ(line.AddKey(1, 1), 1);
  EXPECT_EQ(line[1].inTangent, 1.0f);
  EXPECT_NEAR(line.Evaluate(0.5f), 0.5f, 1e-5f);
  AnimationCurve peak({Keyframe(0, 0), Keyframe(2, 0)});
  peak.AddKey(1, 2);
  EXPECT_EQ(peak[1].inTangent, 0.0f);  // slopes +2 and -2 average out
  EXPECT_EQ(peak[1].outTangent, 0.0f);
}

TEST(AnimationCurve, SmoothTangentsWeighsNeighbourSlopes) {
  struct Case {
    int index;
    float weight, expected;
  };
  // The slopes around key 1 are 1 on the left and 0 on the right. Weight 0 gives their mean, 1 the
  // left slope and -1 the right one. An end key has one neighbour and takes that slope.
  const Case cases[] = {{1, 0, 0.5f}, {1, 1, 1}, {1, -1, 0}, {0, 0, 1}, {2, 0, 0}};
  for (const Case& c : cases) {
    AnimationCurve curve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(3, 1)});
    curve.SmoothTangents(c.index, c.weight);
    EXPECT_FLOAT_EQ(curve[c.index].inTangent, c.expected) << c.index << " " << c.weight;
    EXPECT_FLOAT_EQ(curve[c.index].outTangent, c.expected) << c.index << " " << c.weight;
  }
}

}  // namespace
}  // namespace engine
