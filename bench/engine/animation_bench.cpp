// Animation: 200 units, each a playable graph of 3 layers (two of them masked) over 60 bones, evaluated
// by the frame loop, against a plain loop that evaluates the same curves, blends them the same way and
// writes the same transforms. Units are at different times and play different clips.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "engine/animation/animator.h"
#include "engine/animation/avatar_mask.h"
#include "engine/animation/playable_graph.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace {

using namespace engine;

constexpr int kUnits = 200;
constexpr int kLayers = 3;
constexpr int kBones = 60;
constexpr int kKinds = 4;  // unit kinds, each with its own clips
constexpr float kStep = 1.0f / 30;
const char* const kAxes[] = {"x", "y", "z", "w"};

// The path runs from the unit's root, which carries the Animator, and must match the objects Units
// creates: "Hips", then "b0" to "b59" under it.
std::string BonePath(int b) { return "Hips/b" + std::to_string(b); }

// Per bone: localPosition.xyz and localRotation.xyzw, five keys over 1 s.
std::shared_ptr<AnimationClip> MakeClip(int kind, int layer) {
  auto c = std::make_shared<AnimationClip>();
  c->SetName("clip" + std::to_string(kind) + "_" + std::to_string(layer));
  c->SetWrapMode(WrapMode::Loop);
  for (int b = 0; b < kBones; ++b) {
    // Shifts the curves so that bones, kinds and layers differ: bone 10 of kind 2 in layer 1 gets
    // 1.0 + 2 + 0.37 = 3.37.
    float phase = 0.1f * b + kind + 0.37f * layer;
    for (int k = 0; k < 3; ++k) {
      AnimationCurve curve;
      for (int i = 0; i <= 4; ++i) curve.AddKey(i * 0.25f, std::sin(phase + i + k));
      c->SetCurve(BonePath(b), "Transform", std::string("localPosition.") + kAxes[k], curve);
    }
    // One key list per quaternion component. Each rotation is split over the four lists at the
    // same time, so the curves together give that rotation back at a key.
    std::vector<Keyframe> q[4];
    for (int i = 0; i <= 4; ++i) {
      Quaternion r = Quaternion::Euler(10.0f * i + phase, 20.0f * i, 5.0f * layer);
      for (int k = 0; k < 4; ++k) q[k].emplace_back(i * 0.25f, r[k]);
    }
    for (int k = 0; k < 4; ++k) {
      AnimationCurve curve(q[k]);
      // Smoothing waits until the curve has all its keys, because a key's tangent depends on its
      // neighbours.
      for (int i = 0; i < curve.length(); ++i) curve.SmoothTangents(i, 0);
      // The order of the SetCurve calls matters: BM_PlainCurveLoop reads seven curves per bone,
      // position first and then rotation, so the rotation of bone 2 starts at curve 2 * 7 + 3 =
      // 17.
      c->SetCurve(BonePath(b), "Transform", std::string("localRotation.") + kAxes[k], curve);
    }
  }
  return c;
}

struct Units {
  // Declared first, so the loop exists before any object is created and is destroyed after the
  // other members.
  FrameLoop loop;
  std::shared_ptr<AnimationClip> clips[kKinds][kLayers];
  std::shared_ptr<AvatarMask> masks[kLayers];
  float weights[kLayers] = {1.0f, 0.5f, 0.7f};
  std::vector<GameObject*> roots;
  std::vector<std::vector<Transform*>> bones;
  std::vector<PlayableGraph> graphs;

  explicit Units(bool with_graphs) {
    for (int k = 0; k < kKinds; ++k)
      for (int l = 0; l < kLayers; ++l) clips[k][l] = MakeClip(k, l);
    // Layer 1 gets bones 0 to 29 and layer 2 bones 30 to 59, so each bone is blended by exactly
    // one masked layer. masks[0] stays null, which leaves the base layer to drive the whole body.
    for (int l = 1; l < kLayers; ++l) {
      masks[l] = std::make_shared<AvatarMask>();
      for (int b = 0; b < kBones; ++b)
        if ((b < kBones / 2) == (l == 1)) masks[l]->AddTransformPath(BonePath(b));
    }
    for (int u = 0; u < kUnits; ++u) {
      GameObject* root = GameObject::Create("Unit" + std::to_string(u));
      GameObject* hips = GameObject::Create("Hips", root->transform());
      std::vector<Transform*> list;
      for (int b = 0; b < kBones; ++b)
        list.push_back(GameObject::Create("b" + std::to_string(b), hips->transform())->transform());
      roots.push_back(root);
      bones.push_back(std::move(list));
      // The plain loop needs only the transforms, so its units get no graph or Animator.
      if (!with_graphs) continue;
      PlayableGraph g = PlayableGraph::Create(root->name());
      Playable lm = AnimationLayerMixerPlayable::Create(g, kLayers);
      for (int l = 0; l < kLayers; ++l) {
        Playable c = AnimationClipPlayable::Create(g, clips[u % kKinds][l]);
        // Spreads the units over the clip: unit 10 starts its layer 2 at 0.13 + 0.2 = 0.33 s.
        // BM_PlainCurveLoop starts from the same formula, so change both together.
        c.SetTime(0.013 * u + 0.1 * l);
        lm.ConnectInput(l, c, 0, weights[l]);
        if (masks[l]) AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(lm, l, masks[l]);
      }
      AnimationPlayableOutput::Create(g, "anim", root->AddComponent<Animator>()).SetSourcePlayable(lm);
      g.Play();
      graphs.push_back(g);
    }
    // Run here so that the one-time binding stays out of the timed loop and out of its allocation
    // count.
    loop.Step(kStep);  // binds every unit
    loop.Step(kStep);
  }
};

void BM_AnimateUnits(benchmark::State& state) {
  Units units(true);
  long allocations = 0;
  for (auto _ : state) {
    // The counter covers the whole process and only grows, so the difference around Step is what
    // one frame allocated.
    const long before = bench::Allocations();
    units.loop.Step(kStep);
    allocations += bench::Allocations() - before;
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_AnimateUnits)->Unit(benchmark::kMillisecond);

// The same samples by hand: evaluate each layer's curves, lerp the masked layers over the first, write.
void BM_PlainCurveLoop(benchmark::State& state) {
  Units units(false);
  constexpr int kValues = kBones * 7;
  std::vector<double> times(kUnits * kLayers);
  for (int u = 0; u < kUnits; ++u)
    for (int l = 0; l < kLayers; ++l) times[u * kLayers + l] = 0.013 * u + 0.1 * l;
  // Mask lookups by path are done once, ahead of the timing. in_mask[0] stays empty and is never
  // read, since layer 0 skips the blend.
  std::vector<uint8_t> in_mask[kLayers];
  for (int l = 1; l < kLayers; ++l)
    for (int b = 0; b < kBones; ++b) in_mask[l].push_back(units.masks[l]->IsTransformActive(BonePath(b)) ? 1 : 0);
  float pose[kValues], layer[kValues];
  for (auto _ : state) {
    for (int u = 0; u < kUnits; ++u) {
      for (int l = 0; l < kLayers; ++l) {
        double& t = times[u * kLayers + l];
        t += kStep;
        // Keeps the fraction, as a looping clip one second long does: 1.25 s samples at 0.25 s.
        float st = static_cast<float>(t - std::floor(t));
        const auto& curves = units.clips[u % kKinds][l]->curves();
        // Layer 0 fills the pose directly and so overwrites the previous unit's values; later
        // layers go to the scratch array and are blended in from there.
        float* out = l == 0 ? pose : layer;
        for (int i = 0; i < kValues; ++i) out[i] = curves[i].curve.Evaluate(st);
        if (l == 0) continue;
        // Moves the pose towards the layer by its weight: at 0.5, a pose value of 2 and a layer
        // value of 4 give 3. Layers must run in ascending order, as each blends over the result so
        // far.
        for (int b = 0; b < kBones; ++b)
          if (in_mask[l][b])
            for (int i = b * 7; i < b * 7 + 7; ++i) pose[i] += units.weights[l] * (layer[i] - pose[i]);
      }
      for (int b = 0; b < kBones; ++b) {
        const float* v = pose + b * 7;
        // Curves and blending work on each component alone, so the quaternion no longer has length
        // 1 and is scaled back before it is written.
        float len = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5] + v[6] * v[6]);
        units.bones[u][b]->SetLocalPosition(Vector3(v[0], v[1], v[2]));
        units.bones[u][b]->SetLocalRotation(Quaternion(v[3] / len, v[4] / len, v[5] / len, v[6] / len));
      }
    }
    benchmark::ClobberMemory();
  }
  // An item is one unit's frame, 200 per iteration, as in BM_AnimateUnits, so the two rates
  // compare directly.
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_PlainCurveLoop)->Unit(benchmark::kMillisecond);

}  // namespace
