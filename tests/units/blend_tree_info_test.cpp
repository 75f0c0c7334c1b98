// Blend trees and the parameter table: the one- and two-dimensional weight rules against hand-computed
// weights, what reaches the mixer, when weights are computed, and the table's warnings.
#include "units/blend_tree_info.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/playable_graph.h"
#include "engine/core/frame_loop.h"
#include "tests/engine/content/content_test_support.h"
#include "units/playable_animator_parameter.h"

namespace {

using namespace PlayableAnimation;
using engine::Vector2;

// The motion in the clip does not matter to the weights; one curve from 0 to 1 is enough to make
// it a real clip.
std::shared_ptr<engine::AnimationClip> Clip(const char* name) {
  auto c = std::make_shared<engine::AnimationClip>();
  c->SetName(name);
  c->SetCurve("Hips", "Transform", "localPosition.x", engine::AnimationCurve::Linear(0, 0, 1, 1));
  return c;
}

// A tree of one motion per entry of `at`, placed by `place` (threshold or position).
template <class T, class F>
std::shared_ptr<PlayableBlendTree> Tree(BlendTreeType type, const std::vector<T>& at, F place) {
  auto t = std::make_shared<PlayableBlendTree>();
  t->blend_type = type;
  t->parameter = "x";
  if (type == BlendTreeType::Simple2D) t->parameter_y = "y";
  for (const T& v : at) {
    PlayableMotion m("m", Clip("m"), 1);
    // The position is set before the motion is pushed, because the vector stores a copy and later
    // changes to the local would be lost.
    place(m, v);
    t->motions.push_back(m);
  }
  return t;
}
// Thresholds go in exactly as listed. The weight rule needs them ascending, and the test of Sort
// relies on them not being ordered here.
std::shared_ptr<PlayableBlendTree> Tree1D(std::vector<float> thresholds) {
  return Tree(BlendTreeType::Simple1D, thresholds, [](PlayableMotion& m, float v) { m.threshold = v; });
}
std::shared_ptr<PlayableBlendTree> Tree2D(std::vector<Vector2> positions) {
  return Tree(BlendTreeType::Simple2D, positions, [](PlayableMotion& m, Vector2 v) { m.pos = v; });
}

// Reads the weights back from the mixer, so a test sees what takes effect there and not just what
// was computed.
std::vector<float> MixerWeights(const BlendTreeInfo& info) {
  std::vector<float> w;
  for (int i = 0; i < info.mixer.GetInputCount(); ++i) w.push_back(info.mixer.GetInputWeight(i));
  return w;
}

// A differing size ends only this helper and not the calling test, but it protects the loop from
// reading past the shorter list.
void ExpectWeights(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "motion " << i;
}

class BlendTree : public ::testing::Test {
 protected:
  engine::FrameLoop loop;
  engine::testing::LogCapture logs;
  // The graph belongs to the fixture and so outlives the tree objects that each test creates on it
  // as locals.
  engine::PlayableGraph graph = engine::PlayableGraph::Create("Tree");
};

// Between two thresholds the weight is split by distance: 0.25 between 0 and 1 gives 0.75 and
// 0.25. A value on a threshold gives that motion everything, and one outside the range goes wholly
// to the nearest end, as -3 and 7 show.
TEST_F(BlendTree, OneDimensionalWeightsShareBetweenTheEnclosingThresholds) {
  BlendTreeInfo info(graph, Tree1D({0, 1, 2}));
  const struct {
    float p;
    std::vector<float> w;
  } cases[] = {
      {0.25f, {0.75f, 0.25f, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}, {-3, {1, 0, 0}}, {7, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p);
    info.CalBlendTreeWeightSimple1D(c.p);
    ExpectWeights(MixerWeights(info), c.w);
  }
  // With one motion there is no interval to share, so it gets the full weight for any value.
  BlendTreeInfo single(graph, Tree1D({0.5f}));
  single.CalBlendTreeWeightSimple1D(-9);
  ExpectWeights(MixerWeights(single), {1});
}

// The point is written as s * A + t * B, with A and B the motions on either side of its direction.
// While s + t is at most 1, the centre takes the remainder; beyond that the centre gets nothing
// and s and t are divided by their sum.
TEST_F(BlendTree, TwoDimensionalWeightsAreBarycentricInsideAndProportionalBeyond) {
  const std::vector<Vector2> five = {{0, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  const std::vector<Vector2> four = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  const std::vector<Vector2> centre_and_right = {{0, 0}, {1, 0}};
  // For (3, 1), s is 1 and t is 3, so the weights are 1/4 and 3/4. For (1, 1) both are 1, giving
  // one half each. At the origin a centre motion takes everything, and without one the weight is
  // spread evenly, 1/4 for each of four. With a single direction, (0.5, 0.5) projects to 0.5 on
  // the x axis and the centre keeps the other half.
  const struct {
    const char* what;
    const std::vector<Vector2>* motions;
    Vector2 p;
    std::vector<float> w;
  } cases[] = {
      // A = (0, 1), B = (1, 0), s = t = 0.25: c = 0.5, the centre keeps 0.5.
      {"inside the triangle", &five, {0.25f, 0.25f}, {0.5f, 0.25f, 0.25f, 0, 0}},
      {"on the edge", &five, {1, 1}, {0, 0.5f, 0.5f, 0, 0}},
      {"beyond the edge", &five, {3, 1}, {0, 0.25f, 0.75f, 0, 0}},
      {"at the centre", &five, {0, 0}, {1, 0, 0, 0, 0}},
      {"at the centre without one", &four, {0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}},
      {"along a motion's direction", &five, {0, 0.5f}, {0.5f, 0.5f, 0, 0, 0}},
      // Only one motion off the centre: A and B are the same; A takes the projection of p onto PA.
      {"a single direction", &centre_and_right, {0.5f, 0.5f}, {0.5f, 0.5f}},
      {"a single direction, past it", &centre_and_right, {2, 0}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlendTreeInfo info(graph, Tree2D(*c.motions));
    // This call returns the weights and the one below writes them to the mixer, so the rule is
    // checked at both ends.
    auto w = info._CalBlendTreeWeightSimple2D(c.p.x, c.p.y);
    ASSERT_TRUE(w);
    ExpectWeights(*w, c.w);
    info.CalBlendTreeWeightSimple2D(c.p.x, c.p.y);
    ExpectWeights(MixerWeights(info), c.w);
  }
  // Without motions there is nothing to weigh, and the caller gets an empty result that must not
  // be dereferenced.
  BlendTreeInfo empty(graph, Tree2D({}));
  EXPECT_FALSE(empty._CalBlendTreeWeightSimple2D(1, 1));
}

TEST_F(BlendTree, CreationMakesAWeightNormalisingMixerOverOneClipNodePerMotion) {
  auto tree = Tree1D({0, 1});
  // Changed before the tree object is created, since that is when the speed is handed to the
  // clip's node.
  tree->motions[1].speed = 2;
  BlendTreeInfo info(graph, tree);
  ASSERT_EQ(info.motion_playable.size(), 2u);
  ASSERT_EQ(info.mixer.GetInputCount(), 2);
  for (int i = 0; i < 2; ++i) {
    // Input i of the mixer is motion i, which is why weights can be compared by position
    // throughout these tests.
    EXPECT_EQ(info.mixer.GetInput(i), info.motion_playable[i]);
    EXPECT_FALSE(engine::AnimationClipPlayable::GetApplyFootIK(info.motion_playable[i]));
  }
  EXPECT_EQ(info.motion_playable[1].GetSpeed(), 2);
  // The time goes to every clip node, while the mixer's own time stays at 0.
  info.SetTime(0.4f);
  EXPECT_FLOAT_EQ(float(info.motion_playable[0].GetTime()), 0.4f);
  EXPECT_FLOAT_EQ(float(info.motion_playable[1].GetTime()), 0.4f);
  EXPECT_EQ(info.mixer.GetTime(), 0);
}

// An update compares the parameters with the values used last and leaves the mixer alone if they
// are equal. The hand-written weight below makes a skipped computation visible.
TEST_F(BlendTree, WeightsAreComputedOnlyWhenAParameterMoved) {
  PlayableAnimatorParameter params;
  params.AddFloat("x", 0);
  params.AddFloat("y", 0);
  BlendTreeInfo line(graph, Tree1D({0, 1}));
  // The centre motion is deliberately second in the list, so its weight has to follow its position
  // and not its index.
  BlendTreeInfo plane(graph, Tree2D({{0, 1}, {0, 0}, {1, 0}}));
  // Until a parameter first differs from 0 the trees keep the weights of (0, 0).
  for (int i = 0; i < 3; ++i) {
    line.CalBlendTreeWeight(params);
    plane.CalBlendTreeWeight(params);
  }
  ExpectWeights(MixerWeights(line), {1, 0});
  ExpectWeights(MixerWeights(plane), {0, 1, 0});
  // Weights written by hand stay until a value moves.
  line.mixer.SetInputWeight(0, 0.3f);
  line.CalBlendTreeWeight(params);
  EXPECT_FLOAT_EQ(line.mixer.GetInputWeight(0), 0.3f);
  params.SetFloat("x", 0.25f);
  line.CalBlendTreeWeight(params);
  plane.CalBlendTreeWeight(params);
  // The tree remembers the value it was last computed for, which the next update is compared with.
  EXPECT_EQ(line.parameter, 0.25f);
  ExpectWeights(MixerWeights(line), {0.75f, 0.25f});
  ExpectWeights(MixerWeights(plane), {0, 0.75f, 0.25f});
  // A missing name reads as 0 and is reported in every update that looks.
  auto tree = Tree1D({0, 1});
  tree->parameter = "nowhere";
  BlendTreeInfo missing(graph, tree);
  missing.CalBlendTreeWeight(params);
  EXPECT_TRUE(logs.Contains("cant find parameter: nowhere"));
}

// Order matters only on a line, where neighbouring thresholds enclose the value. The plane's first
// motion is marked with threshold 5 so that it can be recognised at index 0 after the call.
TEST_F(BlendTree, SortOrdersOnlyOneDimensionalTreesByThreshold) {
  auto line = Tree1D({2, 0, 1});
  line->Sort();
  EXPECT_EQ(line->motions[0].threshold, 0);
  EXPECT_EQ(line->motions[2].threshold, 2);
  auto plane = Tree2D({{1, 0}, {0, 1}});
  plane->motions[0].threshold = 5;
  plane->Sort();
  EXPECT_EQ(plane->motions[0].threshold, 5);
}

// A bad number is refused at each entrance: when set in the table, when passed straight to a
// weight rule and when a parameter is added.
TEST_F(BlendTree, AParameterThatIsNotAFiniteNumberIsRefusedAndTheTreeKeepsSounding) {
  PlayableAnimatorParameter params;
  params.AddFloat("x", 0.25f);
  BlendTreeInfo line(graph, Tree1D({0, 1}));
  line.CalBlendTreeWeight(params);
  ExpectWeights(MixerWeights(line), {0.75f, 0.25f});
  // NaN is unequal even to itself, so a stored one would look like a moved parameter in every
  // comparison. The infinities pass ordinary comparisons and need the check as much.
  for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
    params.SetFloat("x", bad);
    EXPECT_EQ(params.GetFloat("x"), 0.25f);
    line.CalBlendTreeWeight(params);
    // These two calls go around the table, so the weight rules have to reject the number
    // themselves and keep the weights they had.
    line.CalBlendTreeWeightSimple1D(bad);
    line.CalBlendTreeWeightSimple2D(bad, 0);
    ExpectWeights(MixerWeights(line), {0.75f, 0.25f});  // not silenced: the weights still sum to 1
  }
  // A refused parameter leaves no entry behind, not even one holding 0.
  EXPECT_FALSE(params.AddFloat("nan", std::nanf("")));
  EXPECT_FALSE(params.parameter_dict.count("nan"));
  EXPECT_TRUE(logs.Contains("PlayableAnimatorParameter.SetFloat: the value is not a finite number; refused"));
}

// The first entry under a name wins: a second add returns false and the old value stays. Setting
// through the wrong type logs a message and changes nothing.
TEST(PlayableAnimatorParameter, AddsOnceAndSetsOnlyTheNamedType) {
  engine::FrameLoop loop;
  engine::testing::LogCapture logs;
  PlayableAnimatorParameter p;
  EXPECT_TRUE(p.AddFloat("speed", 1.5f));
  EXPECT_FALSE(p.AddFloat("speed", 9));
  EXPECT_TRUE(logs.Contains("already has parameter"));
  EXPECT_EQ(p.GetFloat("speed"), 1.5f);
  EXPECT_TRUE(p.AddBool("grounded", true));
  EXPECT_TRUE(p.AddInt("combo", 3));
  p.SetFloat("grounded", 1);
  EXPECT_TRUE(logs.Contains("cant find float parameter: grounded"));
  EXPECT_TRUE(p.GetBool("grounded"));
  EXPECT_EQ(p.GetFloat("grounded"), 0);  // a Bool parameter's float_value
  p.SetInt("speed", 4);
  EXPECT_TRUE(logs.Contains("cant find int parameter: speed"));
  p.SetBool("combo", true);
  EXPECT_TRUE(logs.Contains("cant find bool parameter: combo"));
  p.SetInt("combo", 5);
  EXPECT_EQ(p.GetInt("combo"), 5);
  // Reading an unknown name is not an error for the caller: it gives 0 or false and logs a
  // warning.
  EXPECT_EQ(p.GetInt("none"), 0);
  EXPECT_FALSE(p.GetBool("none"));
  EXPECT_TRUE(logs.Contains("cant find parameter: none"));
  // The table keeps a copy of what it was given.
  PlayableParameter given("walk", 2.0f);
  EXPECT_TRUE(p.AddParameter(given));
  // Changes only the caller's object; the entry in the table still reads 2.
  given.float_value = 7;
  EXPECT_EQ(p.GetFloat("walk"), 2.0f);
  EXPECT_EQ(p.parameter_dict.at("walk").type, PlayableParameterType::Float);
}

}  // namespace
