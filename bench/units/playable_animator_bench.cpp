// Unit animation: 1,000 units animated by their PlayableAnimator, each with two layers (the second masked
// to the upper body) over 12 bones; layer 0 plays a 2D blend tree whose parameters the game moves every
// frame, layer 1 cross-fades between two clips and back before each fade ends, so fades always run.
// Against the same graphs built by hand at fixed weights (the same nodes: a layer mixer over two
// normalising mixers, a three-motion mixer and two clips), evaluated by the same frame loop without a
// driver: what the controller's driver and its commands add to a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "engine/animation/animator.h"
#include "engine/animation/avatar_mask.h"
#include "engine/animation/playable_graph.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "units/playable_animator.h"

namespace {

using namespace engine;
using namespace PlayableAnimation;

constexpr int kUnits = 1000;
constexpr int kBones = 12;
constexpr float kStep = 1.0f / 30;

std::string BonePath(int b) { return "Hips/b" + std::to_string(b); }

std::shared_ptr<AnimationClip> MakeClip(const std::string& name, float phase) {
  auto c = std::make_shared<AnimationClip>();
  c->SetName(name);
  c->SetWrapMode(WrapMode::Loop);
  for (int b = 0; b < kBones; ++b)
    for (const char* axis : {"x", "y", "z"}) {
      AnimationCurve curve;
      for (int i = 0; i <= 4; ++i) curve.AddKey(i * 0.25f, std::sin(phase + 0.1f * b + i + axis[0]));
      c->SetCurve(BonePath(b), "Transform", std::string("localPosition.") + axis, curve);
    }
  return c;
}

struct Content {
  std::shared_ptr<AnimationClip> idle = MakeClip("idle", 0), fwd = MakeClip("fwd", 1), right = MakeClip("right", 2),
                                 wave = MakeClip("wave", 3), point = MakeClip("point", 4);
  std::shared_ptr<AvatarMask> upper = std::make_shared<AvatarMask>();
  std::shared_ptr<AssetPlayableAnimator> asset = std::make_shared<AssetPlayableAnimator>();

  Content() {
    for (int b = kBones / 2; b < kBones; ++b) upper->AddTransformPath(BonePath(b));
    asset->avatar_masks = {nullptr, upper};
    asset->parameters = {PlayableParameter("x", 0.0f), PlayableParameter("y", 0.0f)};
    asset->motions = {PlayableMotion("wave", wave, 1), PlayableMotion("point", point, 1)};
    auto tree = std::make_shared<PlayableBlendTree>();
    tree->state_name = "move";
    tree->blend_type = BlendTreeType::Simple2D;
    tree->parameter = "x";
    tree->parameter_y = "y";
    tree->motions = {PlayableMotion("idle", idle, 1), PlayableMotion("fwd", fwd, 1), PlayableMotion("right", right, 1)};
    tree->motions[1].pos = Vector2(0, 1);
    tree->motions[2].pos = Vector2(1, 0);
    asset->blend_trees = {tree};
  }
};

GameObject* MakeUnit(int u) {
  GameObject* root = GameObject::Create("Unit" + std::to_string(u));
  GameObject* hips = GameObject::Create("Hips", root->transform());
  for (int b = 0; b < kBones; ++b) GameObject::Create("b" + std::to_string(b), hips->transform());
  root->AddComponent<Animator>();
  return root;
}

void BM_DrivenUnits(benchmark::State& state) {
  FrameLoop loop;
  Content content;
  std::vector<PlayableAnimator*> units;
  const std::string x = "x", y = "y", wave = "wave", point = "point", move = "move";
  for (int u = 0; u < kUnits; ++u) {
    auto* pa = MakeUnit(u)->AddComponent<PlayableAnimator>();
    pa->asset_playable_animator = content.asset;
    pa->Init();
    pa->PlayBlendTree(move, 1, 0, 0, 0);
    pa->Crossfade(wave, 1, 0, 0, 1);
    units.push_back(pa);
  }
  int frame = 0;
  auto commands = [&] {
    ++frame;
    const float t = frame * kStep;
    for (int u = 0; u < kUnits; ++u) {
      PlayableAnimatorController& c = *units[u]->controller;
      // A circle inside the triangle of the three motions: every motion keeps a weight, so the tree samples
      // its three clips each frame, as the fixed graph does.
      c.SetFloatParamValue(x, 0.3f + 0.1f * std::sin(t + 0.01f * u));
      c.SetFloatParamValue(y, 0.3f + 0.1f * std::cos(t + 0.01f * u));
      // A fade of 0.5 s turned round every 8 frames: both states keep their slots, fading.
      if ((frame + u) % 8 == 0) c.Crossfade(((frame + u) / 8) % 2 ? point : wave, 1, 0, 0.5f, 1);
    }
  };
  // Warm-up: every unit's first cross-fades give the second state its slot, and a whole turn of the
  // parameters lets each motion reach the pose once (the animator binds a clip when it first weighs in).
  for (int i = 0; i < 200; ++i) {
    commands();
    loop.Step(kStep);
  }
  long allocations = 0;
  for (auto _ : state) {
    const long before = bench::Allocations();
    commands();
    loop.Step(kStep);
    allocations += bench::Allocations() - before;
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_DrivenUnits)->Unit(benchmark::kMillisecond);

void BM_FixedWeightUnits(benchmark::State& state) {
  FrameLoop loop;
  Content content;
  std::vector<PlayableGraph> graphs;
  for (int u = 0; u < kUnits; ++u) {
    GameObject* root = MakeUnit(u);
    PlayableGraph g = PlayableGraph::Create(root->name());
    Playable layers = AnimationLayerMixerPlayable::Create(g, 2);
    Playable base = AnimationMixerPlayable::Create(g, 1, true);
    Playable tree = AnimationMixerPlayable::Create(g, 3, true);
    const float w[3] = {0.2f, 0.5f, 0.3f};
    const std::shared_ptr<AnimationClip> motions[3] = {content.idle, content.fwd, content.right};
    for (int i = 0; i < 3; ++i) tree.ConnectInput(i, AnimationClipPlayable::Create(g, motions[i]), 0, w[i]);
    base.ConnectInput(0, tree, 0, 1);
    Playable upper = AnimationMixerPlayable::Create(g, 2, true);
    upper.ConnectInput(0, AnimationClipPlayable::Create(g, content.wave), 0, 0.6f);
    upper.ConnectInput(1, AnimationClipPlayable::Create(g, content.point), 0, 0.4f);
    layers.ConnectInput(0, base, 0, 1);
    layers.ConnectInput(1, upper, 0, 1);
    AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(layers, 1, content.upper);
    AnimationPlayableOutput::Create(g, "anim", root->GetComponent<Animator>()).SetSourcePlayable(layers);
    g.Play();
    graphs.push_back(g);
  }
  loop.Step(kStep);
  loop.Step(kStep);
  for (auto _ : state) {
    loop.Step(kStep);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_FixedWeightUnits)->Unit(benchmark::kMillisecond);

}  // namespace
