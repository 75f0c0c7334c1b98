// Sampling clips onto a hierarchy: masks, the rest pose, what gets written, declared fields.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/avatar_mask.h"
#include "engine/animation/playable_graph.h"
#include "engine/gui/canvas_group.h"
#include "tests/engine/animation/animation_test_support.h"

namespace engine::testing {
namespace {

// Builds a clip that holds one property of each listed path at a fixed value. The value is the
// same at any time in the clip, so a test can sample with a step of 0 and the result depends on
// weights and masks alone.
std::shared_ptr<AnimationClip> ConstantClip(const std::string& name, std::initializer_list<std::pair<std::string, float>> x,
                                            const char* property = "localPosition.x") {
  auto c = std::make_shared<AnimationClip>();
  c->SetName(name);
  c->SetWrapMode(WrapMode::Loop);
  for (const auto& [path, v] : x) c->SetCurve(path, "Transform", property, AnimationCurve::Constant(0, 1, v));
  return c;
}

// The animator sits on "Unit", and curve paths start below it, which is why they read "Hips/Arm"
// and not "Unit/Hips/Arm". The graph is stepped by hand through Evaluate, so most tests run no
// frame.
class Sampling : public AnimationTest {
 protected:
  Sampling() {
    root = GameObject::Create("Unit");
    hips = GameObject::Create("Hips", root->transform());
    arm = GameObject::Create("Arm", hips->transform());
    leg = GameObject::Create("Leg", hips->transform());
    animator = root->AddComponent<Animator>();
    graph = PlayableGraph::Create("Unit");
    out = AnimationPlayableOutput::Create(graph, "anim", animator);
  }
  static float X(GameObject* g) { return g->transform()->localPosition().x; }

  GameObject *root, *hips, *arm, *leg;
  Animator* animator;
  PlayableGraph graph;
  AnimationPlayableOutput out;
};

TEST_F(Sampling, AMaskedLayerMovesOnlyItsBonesTheFirstLayerIncluded) {
  struct Case {
    int layer;  // of the masked clip; under layer 1, layer 0 holds both bones at 1
    float weight;
    float arm, leg;
  };
  // The rest pose has both bones at x 1; the masked clip moves both to 5, its mask lets only the arm move.
  const Case cases[] = {{1, 0, 1, 1}, {1, 0.5f, 3, 1}, {1, 1, 5, 1}, {0, 1, 5, 1}, {0, 0.5f, 3, 1}, {0, 0.25f, 2, 1}};
  // Set these before the first evaluation: they are the rest pose for all the cases. The fourth
  // case leaves the arm at 5, yet the fifth still blends against 1 and gives 0.5 * 5 + 0.5 * 1 =
  // 3.
  arm->transform()->SetLocalPosition(Vector3(1, 0, 0));
  leg->transform()->SetLocalPosition(Vector3(1, 0, 0));
  auto mask = std::make_shared<AvatarMask>();
  mask->AddTransformPath("Hips/Arm");
  mask->AddTransformPath("Hips/Leg", false);
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "layer " << k.layer << " at " << k.weight);
    Playable lm = AnimationLayerMixerPlayable::Create(graph, 2);
    // In the cases on layer 0 nothing lies under the masked clip, so the weight it leaves over
    // goes to the rest pose: 0.25 * 5 + 0.75 * 1 = 2.
    if (k.layer == 1)
      lm.ConnectInput(0, AnimationClipPlayable::Create(graph, ConstantClip("base", {{"Hips/Arm", 1}, {"Hips/Leg", 1}})), 0, 1);
    lm.ConnectInput(k.layer, AnimationClipPlayable::Create(graph, ConstantClip("wave", {{"Hips/Arm", 5}, {"Hips/Leg", 5}})),
                    0, k.weight);
    AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(lm, k.layer, mask);
    out.SetSourcePlayable(lm);
    // A step of 0 writes the pose without moving the time on.
    graph.Evaluate(0);
    EXPECT_FLOAT_EQ(X(arm), k.arm);
    EXPECT_FLOAT_EQ(X(leg), k.leg);
    // This takes the clip playables along with the mixer, so the next case starts without
    // leftovers in the graph.
    lm.DestroySubgraph();
  }
}

TEST_F(Sampling, WeightLeftOverAndPropertiesAnInputDoesNotAnimateTakeTheRestPose) {
  arm->transform()->SetLocalPosition(Vector3(2, 2, 2));
  struct Case {
    const char* name;
    float wa, wb;
    bool normalize;
    float x, y;
  };
  // a animates x to 10, b animates y to 10; the rest pose is (2, 2).
  const Case cases[] = {
      {"a quarter of a", 0.25f, 0, false, 4, 2},
      {"half and half", 0.5f, 0.5f, false, 6, 6},
      {"normalised weights above 1", 1, 1, true, 6, 6},
      {"normalisation leaves a sum below 1 alone", 0.5f, 0.25f, true, 6, 4},
  };
  // A quarter of a gives x 0.25 * 10 + 0.75 * 2 = 4. At half and half b has no x curve, so its
  // half counts as the rest value: 5 + 1 = 6. Weights of 1 and 1 are scaled to 0.5 each and give
  // the same. Weights of 0.5 and 0.25 are not scaled up to 1, so y is 0.25 * 10 + 0.75 * 2 = 4.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Playable m = AnimationMixerPlayable::Create(graph, 2, k.normalize);
    m.ConnectInput(0, AnimationClipPlayable::Create(graph, ConstantClip("a", {{"Hips/Arm", 10}})), 0, k.wa);
    m.ConnectInput(1, AnimationClipPlayable::Create(graph, ConstantClip("b", {{"Hips/Arm", 10}}, "localPosition.y")), 0, k.wb);
    out.SetSourcePlayable(m);
    graph.Evaluate(0);
    EXPECT_FLOAT_EQ(arm->transform()->localPosition().x, k.x);
    EXPECT_FLOAT_EQ(arm->transform()->localPosition().y, k.y);
    EXPECT_FLOAT_EQ(arm->transform()->localPosition().z, 2);  // animated by no clip: never written
    m.DestroySubgraph();
  }
}

TEST_F(Sampling, OnlyAnimatedPropertiesAreWritten) {
  Playable c = AnimationClipPlayable::Create(graph, ConstantClip("a", {{"Hips/Arm", 1}}));
  out.SetSourcePlayable(c);
  graph.Evaluate(0);
  // These two changes come after the first evaluation, so the graph has already bound its targets.
  // Neither has a curve, and a graph that wrote back whole transforms, or the whole rest pose,
  // would undo them.
  leg->transform()->SetLocalPosition(Vector3(7, 0, 0));
  arm->transform()->SetLocalScale(Vector3(3, 3, 3));
  graph.Evaluate(0.1f);
  EXPECT_FLOAT_EQ(X(leg), 7);
  EXPECT_EQ(arm->transform()->localScale(), Vector3(3, 3, 3));
  EXPECT_FLOAT_EQ(X(arm), 1);
}

TEST_F(Sampling, RotationsBlendAsQuaternionsAndActiveAndEnabledFlagsSwitchAtHalf) {
  auto clip = std::make_shared<AnimationClip>();
  clip->SetName("turn");
  // The rotation is stored as four separate curves, one for each quaternion component, and has to
  // be put together again before it is blended.
  Quaternion q = Quaternion::Euler(0, 90, 0);
  const char* comps[] = {"x", "y", "z", "w"};
  for (int k = 0; k < 4; ++k)
    clip->SetCurve("Hips", "Transform", std::string("localRotation.") + comps[k], AnimationCurve::Constant(0, 1, q[k]));
  clip->SetCurve("Hips/Leg", "GameObject", "m_IsActive", AnimationCurve::Constant(0, 1, 0));
  auto* probe = arm->AddComponent<EventProbe>();
  clip->SetCurve("Hips/Arm", "EventProbe", "m_Enabled", AnimationCurve::Constant(0, 1, 0));
  ComponentRegistry::Register<EventProbe>("EventProbe");
  Playable m = AnimationMixerPlayable::Create(graph, 1);
  // At 0.4 the flags blend to 0.4 * 0 + 0.6 * 1 = 0.6, above one half, so both stay on. At the
  // full weight set later the value is 0 and both go off.
  m.ConnectInput(0, AnimationClipPlayable::Create(graph, clip), 0, 0.4f);
  out.SetSourcePlayable(m);
  graph.Evaluate(0);
  EXPECT_TRUE(leg->activeSelf());  // 0.6 of the rest value 1
  EXPECT_TRUE(probe->enabled());
  // The tolerance is a whole degree because a normalised linear blend of quaternions does not turn
  // evenly: 0.4 of the way to 90 degrees comes out near 35.5, not 36.
  EXPECT_NEAR(hips->transform()->localEulerAngles().y, 36, 1.0f);
  m.SetInputWeight(0, 1);
  graph.Evaluate(0);
  EXPECT_FALSE(leg->activeSelf());
  EXPECT_FALSE(probe->enabled());
  EXPECT_NEAR(hips->transform()->localEulerAngles().y, 90, 1e-3f);
}

// A turn of `degrees` about y, in double precision.
std::array<double, 4> TurnY(double degrees) {
  // A quaternion holds the sine and cosine of half the angle, hence 360 and not 180. For 90
  // degrees h is pi / 4, and y and w are both about 0.707.
  double h = degrees * std::acos(-1.0) / 360.0;
  return {0, std::sin(h), 0, std::cos(h)};
}

std::shared_ptr<AnimationClip> TurnClip(const std::string& name, double degrees) {
  auto clip = std::make_shared<AnimationClip>();
  clip->SetName(name);
  clip->SetWrapMode(WrapMode::Loop);
  auto q = TurnY(degrees);
  const char* comps[] = {"x", "y", "z", "w"};
  for (int k = 0; k < 4; ++k)
    clip->SetCurve("Hips", "Transform", std::string("localRotation.") + comps[k],
                   AnimationCurve::Constant(0, 1, static_cast<float>(q[k])));
  return clip;
}

TEST_F(Sampling, RotationsBlendOnTheShortArcBetweenTheirContributions) {
  enum How { Mixer, Layers, CrossFade };
  struct Case {
    const char* name;
    How how;
    double w;  // the share of the turn by -100 degrees; +100 degrees has the rest
  };
  const Case cases[] = {
      {"a mixer, half and half", Mixer, 0.5},      {"a mixer at 0.75", Mixer, 0.75},
      {"a mixer at 0.9", Mixer, 0.9},              {"a layer at 0.5 over another", Layers, 0.5},
      {"a layer at 0.75 over another", Layers, 0.75}, {"a layer at 0.9 over another", Layers, 0.9},
      {"a cross-fade halfway", CrossFade, 0.5},    {"a cross-fade at 0.75", CrossFade, 0.75},
      {"a cross-fade at 0.9", CrossFade, 0.9},
  };
  // The two turns lie 200 degrees apart through 0 but only 160 through 180, so the short way
  // passes through 180. Halfway must give a turn of 180 degrees; adding the raw components would
  // give 0 instead.
  auto left = TurnClip("left", 100), right = TurnClip("right", -100);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Independent answer: the two turns put on one side (their dot is cos 100 < 0), blended and normalised.
    auto a = TurnY(100), b = TurnY(-100);
    double dot = 0;
    for (int i = 0; i < 4; ++i) dot += a[i] * b[i];
    std::array<double, 4> want;
    double len = 0;
    for (int i = 0; i < 4; ++i) {
      // A quaternion and its negative are the same rotation, so flipping b when the dot is
      // negative changes only the side on which the blend runs.
      want[i] = (1 - k.w) * a[i] + k.w * (dot < 0 ? -b[i] : b[i]);
      len += want[i] * want[i];
    }
    for (double& c : want) c /= std::sqrt(len);

    GameObject* unit = GameObject::Create("Turning");
    GameObject* hips_of = GameObject::Create("Hips", unit->transform());
    auto* turning = unit->AddComponent<Animator>();
    PlayableGraph g = PlayableGraph::Create("turn");
    if (k.how == CrossFade) {
      auto c = std::make_shared<AnimatorController>();
      int base = c->AddLayer("Base Layer");
      c->AddState(base, {"left", left});
      c->AddState(base, {"right", right});
      turning->SetRuntimeAnimatorController(c);
      // "left" was added first and is the state the fade starts from. The fade lasts one second,
      // so an update of k.w seconds brings "right" to a weight of k.w. Both clips are constant, so
      // their own times do not matter.
      turning->CrossFadeInFixedTime("right", 1.0f);
      turning->Update(static_cast<float>(k.w));
    } else {
      Playable root = k.how == Mixer ? AnimationMixerPlayable::Create(g, 2) : AnimationLayerMixerPlayable::Create(g, 2);
      // A mixer needs both shares spelled out, while a layer at k.w covers the one under it and
      // leaves it 1 - k.w. The lower layer therefore stays at 1.
      root.ConnectInput(0, AnimationClipPlayable::Create(g, left), 0, k.how == Mixer ? static_cast<float>(1 - k.w) : 1.0f);
      root.ConnectInput(1, AnimationClipPlayable::Create(g, right), 0, static_cast<float>(k.w));
      AnimationPlayableOutput::Create(g, "turn", turning).SetSourcePlayable(root);
      g.Evaluate(0);
    }
    Quaternion got = hips_of->transform()->localRotation();
    // The result may come out with either sign, so the absolute dot product is compared: it is 1
    // when both are the same rotation.
    double agree = want[0] * got.x + want[1] * got.y + want[2] * got.z + want[3] * got.w;
    EXPECT_NEAR(std::fabs(agree), 1.0, 1e-6) << "got (" << got.x << ", " << got.y << ", " << got.z << ", " << got.w
                                             << "), want (0, " << want[1] << ", 0, " << want[3] << ")";
    g.Destroy();
    Object::DestroyImmediate(unit);
  }
}

TEST_F(Sampling, ADeclaredFieldRunsTheAppliedHookOncePerEvaluation) {
  auto* probe = arm->AddComponent<FieldProbe>();
  auto clip = std::make_shared<AnimationClip>();
  clip->SetCurve("Hips/Arm", "FieldProbe", "value", AnimationCurve::Linear(0, 0, 1, 1));
  // FieldProbe has no such field to write. The curve must be passed over without stopping "value"
  // or adding a run of the hook.
  clip->SetCurve("Hips/Arm", "FieldProbe", "unknown", AnimationCurve::Linear(0, 0, 1, 1));
  auto alpha = std::make_shared<AnimationClip>();
  auto* group = leg->AddComponent<CanvasGroup>();
  alpha->SetCurve("Hips/Leg", "CanvasGroup", "alpha", AnimationCurve::Constant(0, 1, 0.25f));
  Playable m = AnimationMixerPlayable::Create(graph, 2);
  m.ConnectInput(0, AnimationClipPlayable::Create(graph, clip), 0, 1);
  m.ConnectInput(1, AnimationClipPlayable::Create(graph, alpha), 0, 1);
  out.SetSourcePlayable(m);
  // Three steps of 0.25 s bring the linear curve to 0.75 and run the hook three times. The two
  // clips animate different properties, so each counts in full although their weights add up to 2.
  for (int i = 0; i < 3; ++i) graph.Evaluate(0.25f);
  EXPECT_EQ(probe->applied, 3);
  EXPECT_FLOAT_EQ(probe->value, 0.75f);
  EXPECT_FLOAT_EQ(group->alpha(), 0.25f);
}

TEST_F(Sampling, NoValueThatIsNotFiniteReachesATransform) {
  arm->transform()->SetLocalPosition(Vector3(2, 0, 0));
  auto clip = std::make_shared<AnimationClip>();
  clip->SetCurve("Hips/Arm", "Transform", "localPosition.x",
                 AnimationCurve({Keyframe(0, std::numeric_limits<float>::quiet_NaN())}));
  clip->SetCurve("Hips/Arm", "Transform", "localScale.x",
                 AnimationCurve({Keyframe(0, std::numeric_limits<float>::infinity())}));
  out.SetSourcePlayable(AnimationClipPlayable::Create(graph, clip));
  graph.Evaluate(0);
  // The bad value is dropped and the property keeps what it had: x stays 2 and the scale stays 1.
  EXPECT_EQ(arm->transform()->localPosition(), Vector3(2, 0, 0));
  EXPECT_EQ(arm->transform()->localScale(), Vector3(1, 1, 1));
}

TEST_F(Sampling, ADestroyedBoneIsSkippedAndRebindFindsNewOnes) {
  Playable c = AnimationClipPlayable::Create(graph, ConstantClip("a", {{"Hips/Arm", 1}, {"Hips/Leg", 3}}));
  out.SetSourcePlayable(c);
  graph.Evaluate(0);
  // Destroyed at once, so the next evaluation still has a binding to an object that is gone. It
  // must skip that one and go on to write the leg.
  Object::DestroyImmediate(arm);
  graph.Evaluate(0);
  EXPECT_FLOAT_EQ(X(leg), 3);
  GameObject* arm2 = GameObject::Create("Arm", hips->transform());
  graph.Evaluate(0);
  // The new arm has the same path, but the bindings were made before it existed, so it stays at 0
  // until Rebind looks the paths up again.
  EXPECT_FLOAT_EQ(X(arm2), 0);
  animator->Rebind();
  graph.Evaluate(0);
  EXPECT_FLOAT_EQ(X(arm2), 1);
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// Its one field is there to be written by a curve, which makes the applied hook run. The hook
// destroys the whole hierarchy from the root, the animator included, in the middle of an
// evaluation.
struct DoomProbe : Behaviour {
  float value = 0;
};

TEST_F(Sampling, AnAppliedHookThatDestroysTheAnimatedObjectEndsTheEvaluationCleanly) {
  // Registration outlives the test, so a static initialiser keeps it to one run per process even
  // when the test is repeated.
  static bool once = [] {
    ComponentRegistry::Register<DoomProbe>("DoomProbe");
    AnimatedFields::Register<DoomProbe>("DoomProbe")
        .Float("value", [](DoomProbe& p) { return p.value; }, [](DoomProbe& p, float v) { p.value = v; })
        .OnApplied([](DoomProbe& p) { Object::DestroyImmediate(p.gameObject()->transform()->root()->gameObject()); });
    return true;
  }();
  (void)once;
  root->AddComponent<DoomProbe>();
  auto clip = std::make_shared<AnimationClip>();
  // An empty path names the animator's own object.
  clip->SetCurve("", "DoomProbe", "value", AnimationCurve::Linear(0, 0, 1, 1));
  // The event falls inside the step whose hook destroys the object, so the evaluation must also
  // get past an event whose receiver is gone.
  clip->AddEvent({0.0f, "OnCustomAnimEvent"});
  root->AddComponent<EventProbe>();
  out.SetSourcePlayable(AnimationClipPlayable::Create(graph, clip));
  graph.Evaluate(0.5f);
  EXPECT_FALSE(Ref<GameObject>(root));
  // The output was set up for an animator that no longer exists, and a later evaluation must cope
  // with that too.
  graph.Evaluate(0.5f);
}

}  // namespace
}  // namespace engine::testing
