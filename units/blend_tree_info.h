// Blend trees: the authored PlayableMotion and PlayableBlendTree, and BlendTreeInfo, the run-time nodes
// of one blend-tree state and the rule that weighs its motions by one or two float parameters.
//
//   auto tree = std::make_shared<PlayableBlendTree>();   // Simple2D, parameter "x", parameter_y "y", motions
//   BlendTreeInfo info(graph, tree);                     // a normalising mixer over one clip node per motion
//   info.CalBlendTreeWeight(params);                     // once per update; recomputes only when x or y moved
//
// One-dimensional (thresholds ascending, parameter p): the two motions whose thresholds enclose p share
// the weight linearly; below the first threshold the first motion plays alone, at or above the last the
// last one.
// Two-dimensional directional (positions P, point p): a motion at (0, 0) is the centre. A and B are the
// motions at the smallest and largest counter-clockwise angle from p's direction; p = s·PA + t·PB gives
// A and B the shares s / (s + t) and t / (s + t) (0.5 each when s or t is negative) of c = clamp01(s + t);
// the centre gets 1 − c (without a centre, every motion gets (1 − c) / n more); the weights are then
// divided by their sum. When PA and PB are parallel (A and B the same motion, or opposite directions), A
// alone takes c = clamp01(p·PA / |PA|²). A motion at the centre with p = (0, 0) plays alone.
// A new tree's mixer starts at the weights the rule gives for (0, 0), so a tree whose parameters never
// move still plays its first (1D) or centre motion. Weights go to the mixer without allocating.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/playable_graph.h"
#include "engine/math/vector2.h"
#include "units/playable_animator_parameter.h"

namespace PlayableAnimation {

enum class BlendTreeType : int { Simple1D = 0, Simple2D = 1 };

struct PlayableMotion {
  std::string state_name;
  std::shared_ptr<engine::AnimationClip> clip;
  float threshold = 0;
  engine::Vector2 pos;
  float speed = 1;

  PlayableMotion() = default;
  PlayableMotion(std::string name, std::shared_ptr<engine::AnimationClip> c, float s)
      : state_name(std::move(name)), clip(std::move(c)), speed(s) {}
};

struct PlayableBlendTree {
  std::string state_name;
  BlendTreeType blend_type = BlendTreeType::Simple1D;
  std::string parameter;
  std::string parameter_y;
  std::vector<PlayableMotion> motions;

  // A Simple1D tree's motions by ascending threshold; nothing for other types.
  void Sort();
};

class BlendTreeInfo {
 public:
  BlendTreeInfo(const engine::PlayableGraph& graph, std::shared_ptr<PlayableBlendTree> tree);

  engine::Playable mixer;
  std::shared_ptr<PlayableBlendTree> blend_tree;
  std::vector<engine::Playable> motion_playable;
  float parameter = 0;
  float parameter_y = 0;

  // Every motion's clip node to `time` (the mixer's own time is left alone).
  void SetTime(float time);
  void CalBlendTreeWeight(const PlayableAnimatorParameter& anim_params);
  void CalBlendTreeWeightSimple1D(float param);
  void CalBlendTreeWeightSimple2D(float param1, float param2);
  // The two-dimensional weights, none for a tree without motions.
  std::optional<std::vector<float>> _CalBlendTreeWeightSimple2D(float param1, float param2) const;

  // The rules into `w` (sized to the motions), for callers that must not allocate.
  static void Weights1D(const PlayableBlendTree& tree, float param, std::vector<float>& w);
  static bool Weights2D(const PlayableBlendTree& tree, float param1, float param2, std::vector<float>& w);

 private:
  void WriteWeights();
  std::vector<float> weights_;
};

}  // namespace PlayableAnimation
