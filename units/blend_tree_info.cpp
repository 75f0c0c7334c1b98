/*
 * Builds the mixer and clip nodes of a blend tree and turns its parameters into mixer weights. One
 * index ties the parts together: motion i, clip node i, mixer input i and weight i belong to each
 * other. An update enters through CalBlendTreeWeight, which reads the parameters and, on a change,
 * has Weights1D or Weights2D fill weights_ before WriteWeights copies them to the mixer.
 */
#include "units/blend_tree_info.h"

#include <algorithm>
#include <cmath>

#include "engine/math/mathf.h"

namespace PlayableAnimation {

namespace Mathf = engine::Mathf;
using engine::Vector2;

// Weights1D needs ascending thresholds. Sorting renumbers the motions, so it must happen before a
// BlendTreeInfo is built from the tree, whose clip nodes keep the order they were created in.
void PlayableBlendTree::Sort() {
  if (blend_type != BlendTreeType::Simple1D) return;
  std::stable_sort(motions.begin(), motions.end(),
                   [](const PlayableMotion& a, const PlayableMotion& b) { return a.threshold < b.threshold; });
}

BlendTreeInfo::BlendTreeInfo(const engine::PlayableGraph& graph, std::shared_ptr<PlayableBlendTree> tree)
    : blend_tree(std::move(tree)) {
  const int n = blend_tree ? static_cast<int>(blend_tree->motions.size()) : 0;
  mixer = engine::AnimationMixerPlayable::Create(graph, n, true);
  motion_playable.reserve(n);
  for (int i = 0; i < n; ++i) {
    const PlayableMotion& m = blend_tree->motions[i];
    engine::Playable clip = engine::AnimationClipPlayable::Create(graph, m.clip);
    engine::AnimationClipPlayable::SetApplyFootIK(clip, false);
    clip.SetSpeed(m.speed);
    mixer.ConnectInput(i, clip);
    motion_playable.push_back(clip);
  }
  weights_.resize(n);
  // A null tree also has n = 0 and leaves here, before blend_tree is dereferenced below.
  if (n == 0) return;
  // The weights at (0, 0): the first motion, or the centre, plays before any parameter moves.
  if (blend_tree->blend_type == BlendTreeType::Simple2D) {
    if (Weights2D(*blend_tree, 0, 0, weights_)) WriteWeights();
  } else {
    Weights1D(*blend_tree, 0, weights_);
    WriteWeights();
  }
}

void BlendTreeInfo::SetTime(float time) {
  for (auto& p : motion_playable) p.SetTime(time);
}

// The cached parameters start at 0, matching the constructor's weights, so unmoved parameters cost
// no recompute. Changed thresholds or positions go unnoticed until a parameter moves.
void BlendTreeInfo::CalBlendTreeWeight(const PlayableAnimatorParameter& anim_params) {
  if (!blend_tree) return;
  bool changed = false;
  if (!blend_tree->parameter.empty()) {
    const float v = anim_params.GetFloat(blend_tree->parameter);
    if (v != parameter) {
      parameter = v;
      changed = true;
    }
  }
  if (!blend_tree->parameter_y.empty()) {
    const float v = anim_params.GetFloat(blend_tree->parameter_y);
    if (v != parameter_y) {
      parameter_y = v;
      changed = true;
    }
  }
  if (!changed) return;
  switch (blend_tree->blend_type) {
    case BlendTreeType::Simple2D: CalBlendTreeWeightSimple2D(parameter, parameter_y); break;
    case BlendTreeType::Simple1D: CalBlendTreeWeightSimple1D(parameter); break;
    default: break;
  }
}

void BlendTreeInfo::CalBlendTreeWeightSimple1D(float param) {
  if (!blend_tree || !engine::FiniteOrRefused(param, "BlendTreeInfo.CalBlendTreeWeightSimple1D", "parameter")) return;
  weights_.resize(blend_tree->motions.size());
  Weights1D(*blend_tree, param, weights_);
  WriteWeights();
}

void BlendTreeInfo::CalBlendTreeWeightSimple2D(float param1, float param2) {
  if (!blend_tree || !engine::FiniteOrRefused(param1, "BlendTreeInfo.CalBlendTreeWeightSimple2D", "parameter") ||
      !engine::FiniteOrRefused(param2, "BlendTreeInfo.CalBlendTreeWeightSimple2D", "parameter"))
    return;
  weights_.resize(blend_tree->motions.size());
  if (Weights2D(*blend_tree, param1, param2, weights_)) WriteWeights();
}

std::optional<std::vector<float>> BlendTreeInfo::_CalBlendTreeWeightSimple2D(float param1, float param2) const {
  if (!blend_tree) return std::nullopt;
  std::vector<float> w(blend_tree->motions.size());
  if (!Weights2D(*blend_tree, param1, param2, w)) return std::nullopt;
  return w;
}

void BlendTreeInfo::WriteWeights() {
  // The clip nodes are fixed at construction while weights_ follows the tree's current motion
  // count, so the shorter one limits the loop.
  const int n = std::min(static_cast<int>(motion_playable.size()), static_cast<int>(weights_.size()));
  for (int i = 0; i < n; ++i) mixer.SetInputWeight(i, weights_[i]);
}

// Needs w sized to the motions. With thresholds 0, 1 and 3 and p = 1.5, the second motion gets (3
// - 1.5) / 2 = 0.75 and the third 0.25. The range test is half-open, so two equal thresholds never
// match and the division never meets a zero width.
void BlendTreeInfo::Weights1D(const PlayableBlendTree& tree, float p, std::vector<float>& w) {
  const auto& m = tree.motions;
  const size_t n = m.size();
  std::fill(w.begin(), w.end(), 0.0f);
  if (n == 0) return;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (m[i].threshold <= p && p < m[i + 1].threshold) {
      w[i] = Mathf::Clamp01((m[i + 1].threshold - p) / (m[i + 1].threshold - m[i].threshold));
      w[i + 1] = 1 - w[i];
      break;
    }
    w[i] = 0;
  }
  if (p < m[0].threshold) w[0] = 1;
  if (p >= m[n - 1].threshold) w[n - 1] = 1;
}

// Take a centre (0, 0), right (1, 0), up (0, 1) and p = (0.5, 0.25). Up lies about 63 degrees
// counter-clockwise from p and right about 333, so A is up and B is right. Then det = -1, s =
// 0.25, t = 0.5 and c = 0.75: up gets 0.25, right 0.5 and the centre the remaining 0.25.
bool BlendTreeInfo::Weights2D(const PlayableBlendTree& tree, float param1, float param2, std::vector<float>& w) {
  const auto& m = tree.motions;
  const int n = static_cast<int>(m.size());
  if (n < 1) return false;
  std::fill(w.begin(), w.end(), 0.0f);
  if (n == 1) {
    w[0] = 1;
    return true;
  }
  const Vector2 p(param1, param2);
  const float theta = Mathf::Atan2(p.y, p.x);
  const float kTwoPi = 2 * Mathf::PI;
  int centre = -1;
  // The counter-clockwise angle from p's direction to motion i in [0, 2π); -1 for a centre motion.
  auto angle = [&](int i) -> float {
    const Vector2 q = m[i].pos;
    if (q.x * q.x + q.y * q.y < 1e-10f) return -1;
    return Mathf::Repeat(Mathf::Atan2(q.y, q.x) - theta, kTwoPi);
  };
  for (int i = 0; i < n; ++i)
    if (m[i].pos.x * m[i].pos.x + m[i].pos.y * m[i].pos.y < 1e-10f) centre = i;
  float c = 0;
  if (p.x * p.x + p.y * p.y >= 1e-10f) {
    int a = 0, b = 0;
    // A centre motion at index 0 gives -1 here, which the first motion with a real direction
    // replaces.
    float angle_a = angle(0), angle_b = angle_a;
    for (int i = 1; i < n; ++i) {
      const float ai = angle(i);
      if (ai < 0) continue;
      if (angle_a < 0 || ai < angle_a) a = i, angle_a = ai;
      if (angle_b < 0 || ai > angle_b) b = i, angle_b = ai;
    }
    const Vector2 pa = m[a].pos, pb = m[b].pos;
    const float det = pa.x * pb.y - pb.x * pa.y;
    const float scale = std::sqrt((pa.x * pa.x + pa.y * pa.y) * (pb.x * pb.x + pb.y * pb.y));
    // det / scale is the sine of the angle between PA and PB, so the test does not depend on how
    // far out the positions lie.
    if (std::fabs(det) > 1e-6f * scale) {
      const float s = (p.x * pb.y - pb.x * p.y) / det;
      const float t = (pa.x * p.y - p.x * pa.y) / det;
      float wa = 0.5f, wb = 0.5f;
      if (s >= 0 && t >= 0) {
        wa = s / (s + t);
        wb = t / (s + t);
      }
      c = Mathf::Clamp01(s + t);
      w[a] = wa * c;
      w[b] = wb * c;
    } else {
      // Parallel: the system has no unique solution; A alone carries the projection of p onto PA.
      const float len2 = pa.x * pa.x + pa.y * pa.y;
      c = len2 >= 1e-10f ? Mathf::Clamp01((p.x * pa.x + p.y * pa.y) / len2) : 0.0f;
      w[a] = c;
    }
  }
  if (c < 1) {
    if (centre < 0) {
      // With four motions and c = 0.6, each gets 0.1 more.
      for (auto& x : w) x += (1 - c) / n;
    } else {
      w[centre] = 1 - c;
    }
  }
  float sum = 0;
  for (float x : w) sum += x;
  // The shares already add up to about 1, so this only evens out rounding.
  for (auto& x : w) x = sum != 0 ? x / sum : 0.0f;
  return true;
}

}  // namespace PlayableAnimation
