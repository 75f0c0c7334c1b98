/*
 * Evaluates graphs of animation nodes. For an output it walks the tree below the source node,
 * moves node times on, samples clips into a pose, writes that pose through the animator's bindings
 * and then runs script callbacks and clip events; EvaluateTree fixes this order. Nodes sit in one
 * vector per graph and are named by index plus generation, so a handle to a freed slot no longer
 * matches. Evaluate and EvaluateOne raise the frame counter first, because Prepare and Advance
 * skip nodes stamped with the current frame. Handles hold weak references, while the list in
 * Graphs() owns the graphs.
 */
#include "engine/animation/playable_graph.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/animation_bindings.h"
#include "engine/animation/animator.h"
#include "engine/animation/detail/graph_data.h"
#include "engine/core/debug.h"
#include "engine/core/frame_loop.h"
#include "engine/core/time.h"

namespace engine {

// Shared guard of the setters. On false the warning has already been logged, so the caller just
// returns and leaves its state as it was. A NaN or infinity let through would spread into later
// sums of times, weights and pose values.
bool FiniteOrRefused(double v, std::string_view op, const char* what) {
  if (std::isfinite(v)) return true;  // the every-frame path: no string is made
  Debug::LogWarning(std::string(op) + ": the " + what + " is not a finite number; refused");
  return false;
}

namespace detail {
namespace {

// Bounds the recursive walks, since connecting nodes sets no limit on depth. The root counts as
// depth 0 and a node at depth 64 is still visited. It also bounds the scratch poses, which layer
// mixers number by depth.
constexpr int kMaxDepth = 64;

void Invalid(const char* op) { Debug::LogWarning(std::string("Playable.") + op + ": the playable is invalid"); }
void InvalidGraph(const char* op) { Debug::LogWarning(std::string("PlayableGraph.") + op + ": the graph is invalid"); }

bool Finite(double v, const char* op, const char* what) { return FiniteOrRefused(v, op, what); }

// Maps the node's running time, which is never wrapped itself, into the clip. Floor rather than
// truncation keeps negative times right: for a loop of length 2, time 5 gives 5 - 2 * 2 = 1 and
// time -0.5 gives -0.5 + 2 = 1.5. The clip must not be null; an empty clip samples at 0, which
// also avoids dividing by its length.
float SampleTime(const NodeData& n) {
  float len = n.clip->length();
  double t = n.time;
  if (len <= 0) return 0.0f;
  switch (n.clip->wrapMode()) {
    case WrapMode::Loop: return static_cast<float>(t - std::floor(t / len) * len);
    case WrapMode::PingPong: {
      // One period is there and back, so twice the length. With length 2, time 3 leaves r = 3,
      // which is past the turn and maps to 4 - 3 = 1; time 5 leaves r = 1 and is on the way
      // forward again.
      double r = t - std::floor(t / (2.0 * len)) * 2.0 * len;
      return static_cast<float>(r <= len ? r : 2.0 * len - r);
    }
    default: return static_cast<float>(std::clamp(t, 0.0, static_cast<double>(len)));
  }
}

// An event that is due, kept as indices until the list is sorted. The order is the fraction of the
// step at which the event is met, so events of clips with different lengths and speeds can be
// sorted against each other.
struct Fired {
  double order;
  uint32_t node;
  size_t event;
  float weight;
};

// A step that crosses many loops fires the events of its last loops only, about this many of one clip node.
constexpr double kMaxFiredPerStep = 10000;
// Loop numbers from here on can no longer be counted one by one (k + 1 == k past 2^53).
constexpr double kExactLoops = 9007199254740992.0;

// Events of one clip node crossed by the step prev -> time (see animator.h for the rule).
void CollectEvents(const NodeData& n, uint32_t index, float weight, std::vector<Fired>* out) {
  const auto& events = n.clip->events();
  double a = n.prev_time, b = n.time;
  // A step of no length fires nothing, and this also keeps the division by span below away from
  // zero.
  if (events.empty() || a == b || std::isnan(a) || std::isnan(b)) return;
  double len = n.clip->length();
  double span = b - a;
  bool loops = n.clip->isLooping() && len > 0;
  auto add = [&](size_t e, double t) {
    // Works for backward steps too, because both differences are then negative: from 3 to 1, an
    // event at 2 gets -1 / -2 = 0.5.
    const double order = (t - a) / span;  // NaN only for a step from one infinity to the other
    out->push_back({std::isnan(order) ? 0.0 : order, index, e, weight});
  };
  if (loops) {
    // From one loop back: an event at the very end of loop k lies at the start of loop k + 1.
    double k0 = std::floor(std::min(a, b) / len) - 1, k1 = std::floor(std::max(a, b) / len);
    if (!(std::fabs(k0) < kExactLoops && std::fabs(k1) < kExactLoops)) {  // also infinite times
      // The loops cannot be told apart here, nor the times in them, and a step that changes such a time
      // moves it by a loop or more: each event fires once, in the order the step meets them.
      for (size_t e = 0; e < events.size(); ++e) {
        if (std::isnan(events[e].time)) continue;  // fires in no loop either
        const double at = std::clamp(static_cast<double>(events[e].time), 0.0, len) / len;
        // A backward step meets the late events of a loop first, so the fraction is mirrored: an
        // event a quarter into the loop gets 0.25 going forward and 0.75 going back.
        out->push_back({b > a ? at : 1 - at, index, e, weight});
      }
      return;
    }
    // The cap is shared among the clip's events: with 4 events up to 2500 loops are walked back
    // from the last one. The lower bound of 1 keeps a clip with more than 10000 events from losing
    // its loops altogether.
    const double max_loops = std::max(1.0, std::floor(kMaxFiredPerStep / static_cast<double>(events.size())));
    if (k1 - k0 > max_loops) k0 = k1 - max_loops;  // a huge step fires the last loops only
    // Counted by an integer: every loop number here is exact, so the walk ends after k1 - k0 + 1 rounds.
    const int64_t rounds = static_cast<int64_t>(k1 - k0) + 1;
    for (int64_t r = 0; r < rounds; ++r) {
      const double k = k0 + static_cast<double>(r);
      // k0 starts one loop early to catch end events. For a clip of length 1 stepping from 0 to
      // 0.1, loop -1 would place an event at time 1 onto time 0 and fire it before the clip had
      // played through once.
      if (k < 0 && std::min(a, b) >= 0) continue;  // no loop before the first
      for (size_t e = 0; e < events.size(); ++e) {
        double t = k * len + std::clamp(static_cast<double>(events[e].time), 0.0, len);
        // The start of the step counts and its end does not, so an event exactly on the border of
        // two steps in the same direction fires once. With length 1, an event at 0.2 and a step
        // from 0.9 to 1.3, loop 1 puts it at 1.2, with order 0.3 / 0.4 = 0.75.
        if (b > a ? (t >= a && t < b) : (t <= a && t > b)) add(e, t);
      }
    }
    return;
  }
  for (size_t e = 0; e < events.size(); ++e) {
    // An event past the end fires at the end, one before the start at the start.
    double t = std::clamp(static_cast<double>(events[e].time), 0.0, std::max(len, 0.0));
    // End events need their own test, as the half-open rule would miss a step that stops exactly
    // at the end. With length 1 and an event at 1, the step 0.9 to 1.0 fires it because a < len
    // and b >= len; the next step starts at 1.0 and does not. Backward steps treat arrival at 0
    // the same way.
    if (b > a) {
      // Past the end the time runs on but the clip stands: its end events fire on arrival only.
      if ((t >= a && t < b && t < len) || (t >= len && a < len && b >= len)) add(e, std::min(t, b));
    } else if ((t <= a && t > b && t > 0) || (t <= 0 && a > 0 && b <= 0)) {
      add(e, std::max(t, b));
    }
  }
}

}  // namespace

// Owns the graphs made by PlayableGraph::Create. Once a graph is taken off this list it lives only
// as long as a running call still holds a locked reference to it.
std::vector<std::shared_ptr<GraphData>>& Graphs() {
  static std::vector<std::shared_ptr<GraphData>> graphs;
  return graphs;
}

// Turns a handle into its node, or null if the slot was freed or reused: after a slot goes from
// generation 5 to 6, a handle that carries 5 finds nothing. The pointer leads into the nodes
// vector, so do not keep it across NewNode or a behaviour callback that may create nodes.
NodeData* GraphData::Node(const Playable& p) {
  if (p.index_ >= nodes.size()) return nullptr;
  NodeData& n = nodes[p.index_];
  return n.alive && n.generation == p.generation_ ? &n : nullptr;
}

// Takes the most recently freed slot before growing the vector. Growth may move all nodes, so
// references to NodeData taken before this call can dangle after it; indices stay good.
uint32_t GraphData::NewNode(PlayableKind kind) {
  uint32_t i;
  if (!free_nodes.empty()) {
    i = free_nodes.back();
    free_nodes.pop_back();
  } else {
    i = static_cast<uint32_t>(nodes.size());
    nodes.emplace_back();
  }
  // The generation must outlive the reset of the slot. If it went back to its starting value, old
  // handles to earlier nodes in this slot could match again.
  uint32_t gen = nodes[i].generation;
  nodes[i] = NodeData();
  nodes[i].generation = gen;
  nodes[i].alive = true;
  nodes[i].kind = kind;
  return i;
}

// Clears both ends of the link, the child's output and the parent's port. The port itself stays,
// along with its weight and mask, so the next source connected there takes over the mask. An empty
// or out-of-range port is ignored without a warning.
void GraphData::Disconnect(uint32_t node, int port) {
  NodeData& n = nodes[node];
  if (port < 0 || port >= static_cast<int>(n.inputs.size())) return;
  uint32_t child = n.inputs[port].node;
  if (child != kNoNode) {
    nodes[child].output = kNoNode;
    nodes[child].output_port = -1;
  }
  n.inputs[port].node = kNoNode;
}

// Frees one node, or with subgraph the tree below it as well. Without subgraph the inputs live on
// as roots. Destroying a dead or unknown index does nothing.
void GraphData::DestroyNode(uint32_t index, bool subgraph) {
  if (index >= nodes.size() || !nodes[index].alive) return;
  // The callback below may destroy the graph and drop the last outside reference, so this one
  // keeps the members valid until the function returns.
  auto self = shared_from_this();
  // Detach from the parent first, then release the inputs, then let the behaviour know.
  if (nodes[index].output != kNoNode) Disconnect(nodes[index].output, nodes[index].output_port);
  // Collected before the ports are cleared, since the recursion at the end has no other way to
  // find the children.
  std::vector<uint32_t> children;
  for (auto& in : nodes[index].inputs)
    if (in.node != kNoNode) children.push_back(in.node);
  for (uint32_t c : children) {
    nodes[c].output = kNoNode;
    nodes[c].output_port = -1;
  }
  nodes[index].inputs.clear();
  // The behaviour and the handle are taken out before the slot is freed. OnPlayableDestroy
  // therefore gets a handle that no longer resolves, and it may create nodes, even in this very
  // slot, because nothing of this node is read or written after the callback.
  auto behaviour = std::move(nodes[index].behaviour);
  Playable handle = Handle(index);
  nodes[index].alive = false;
  nodes[index].clip.reset();
  ++nodes[index].generation;
  free_nodes.push_back(index);
  if (behaviour) behaviour->OnPlayableDestroy(handle);
  if (subgraph)
    for (uint32_t c : children) DestroyNode(c, true);
}

// An explicit duration wins over a clip's length; other nodes take the longest of their inputs, so
// a mixer over clips of 1.5 and 2 seconds reports 2. Weights and speeds play no part, and inputs
// beyond the depth limit count as 0.
double GraphData::DurationOf(uint32_t index, int depth) const {
  const NodeData& n = nodes[index];
  if (n.duration_set) return n.duration;
  if (n.kind == PlayableKind::Clip) return n.clip ? n.clip->length() : 0.0;
  double d = 0;
  if (depth < kMaxDepth)
    for (const auto& in : n.inputs)
      if (in.node != kNoNode) d = std::max(d, DurationOf(in.node, depth + 1));
  return d;
}

namespace {

// One output's evaluation: the recursive steps, with the scratch of the animator's bindings.
struct Evaluation {
  GraphData& g;
  float dt;
  PoseBindings& bind;
  std::vector<std::pair<uint32_t, float>> clips;  // sampled clip nodes and their weights
  // Keeps the FrameData given to PrepareFrame, so that ProcessFrame later receives the same speeds
  // and weights even if a callback has changed them since.
  std::vector<std::pair<uint32_t, FrameData>> scripts;
  bool too_deep = false;
  // The mask of the innermost masked layer being sampled: the transforms it leaves out are dropped
  // when the layer is blended, so they need not be sampled at all.
  const AvatarMask* mask = nullptr;

  // Visits a node before its inputs, so a script can set its input weights and speeds for this
  // very frame. Speeds and effective weights multiply on the way down: below an output of weight
  // 1, a port of 0.5 and then one of 0.4 give weight 0.4 and effective weight 0.2.
  void Prepare(uint32_t i, float speed_above, float weight, float eff_weight, int depth) {
    if (depth > kMaxDepth) {
      too_deep = true;
      return;
    }
    // A paused node cuts off its whole subtree here. The frame stamp makes a node reached from two
    // outputs run its callback once per frame.
    if (!g.nodes[i].alive || g.nodes[i].state == PlayState::Paused || g.nodes[i].prepared_frame == g.frame) return;
    g.nodes[i].prepared_frame = g.frame;
    float speed = speed_above * g.nodes[i].speed;
    FrameData info{g.frame, dt, speed, weight, eff_weight};
    // The copied pointer keeps the behaviour alive if its callback destroys its own node. Nodes
    // are looked up by index again after the call, because new nodes may have moved the vector.
    if (auto b = g.nodes[i].behaviour) {
      b->PrepareFrame(g.Handle(i), info);
      scripts.push_back({i, info});
    }
    // Inputs as they stand after the callback; the node itself may be gone by now.
    for (size_t p = 0; p < g.nodes[i].inputs.size() && g.nodes[i].alive; ++p) {
      // Copied, not referenced: the recursion runs callbacks that can resize this port list or
      // move the nodes.
      const InputPort in = g.nodes[i].inputs[p];
      if (in.node != kNoNode) Prepare(in.node, speed, in.weight, eff_weight * in.weight, depth + 1);
    }
  }

  // Moves times on by dt times the product of the speeds above. No callback runs in here, so
  // holding a reference to the node is fine, unlike in Prepare. The frame stamp also tells
  // EvaluateTree later whether this node's time moved in the current frame.
  void Advance(uint32_t i, float speed_above, int depth) {
    NodeData& n = g.nodes[i];
    if (depth > kMaxDepth || !n.alive || n.state == PlayState::Paused || n.advanced_frame == g.frame) return;
    n.advanced_frame = g.frame;
    float speed = speed_above * n.speed;
    n.prev_time = n.time;
    n.time += static_cast<double>(dt) * speed;
    // Nodes without an explicit duration do not become done by themselves. At speed 0 or more the
    // end is the duration, in reverse it is time 0. The flag is only raised here; lowering it
    // takes SetDone(false).
    if (n.duration_set && ((speed >= 0 && n.time >= n.duration) || (speed < 0 && n.time <= 0))) n.done = true;
    for (size_t p = 0; p < n.inputs.size(); ++p)
      if (n.inputs[p].node != kNoNode) Advance(n.inputs[p].node, speed, depth + 1);
  }

  // Rotations blend on the short arc: each contribution is put on the side of what the pose holds so
  // far (the weighted sum of the rotations sampled into it, or the rest rotation while it holds none),
  // flipping its sign when the two point apart.
  static float Dot4(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
  // The pose stores the sum of w * (q - rest), so adding held * rest gives back the sum of w * q.
  // With one rotation held at 0.5, delta is 0.5 * (q - rest), and adding 0.5 * rest leaves 0.5 *
  // q, which points the same way as q.
  void SideOf(const PoseBindings::Pose& pose, int r, float side[4]) const {
    const float* rest = bind.rest() + r;
    float held = pose.weight[r];
    for (int k = 0; k < 4; ++k) side[k] = held > 0 ? pose.delta[r + k] + held * rest[k] : rest[k];
  }
  // Puts the whole rotation of each group of `from` (rest + delta) on the side of `to`.
  void AlignPose(PoseBindings::Pose& from, const PoseBindings::Pose& to, bool to_is_sum) {
    const float* rest = bind.rest();
    for (int r : bind.rotationSlots()) {
      // Binding a clip may have added rotation slots after this pose was sized, so groups beyond
      // its end are passed over. Slot r stands for its whole group of four.
      if (r + 4 > static_cast<int>(from.delta.size()) || !from.animated[r]) continue;
      float q[4], side[4];
      for (int k = 0; k < 4; ++k) q[k] = rest[r + k] + from.delta[r + k];
      // A sum has to be rebuilt with its weights. The layer pose is already a finished blend, so
      // there rest plus delta is the whole rotation.
      if (to_is_sum) {
        SideOf(to, r, side);
      } else {
        for (int k = 0; k < 4; ++k) side[k] = rest[r + k] + to.delta[r + k];
      }
      // q and -q are the same rotation, so the sign can be chosen freely. The new delta is picked
      // so that rest + delta equals -q.
      if (Dot4(q, side) < 0)
        for (int k = 0; k < 4; ++k) from.delta[r + k] = -q[k] - rest[r + k];
    }
  }

  // w weighs the contribution to `pose`; ew is the clip's weight as seen from the output (its events'
  // weight), the product of every weight from the output down, layers included.
  void Accumulate(uint32_t i, float w, float ew, PoseBindings::Pose& pose, int depth) {
    // Pause is not tested here: a paused node still adds its pose, taken at the time where it
    // stands. Dropping it would make the character fall back to the rest pose.
    NodeData& n = g.nodes[i];
    if (depth > kMaxDepth || !n.alive) return;
    switch (n.kind) {
      case PlayableKind::Clip: SampleClip(i, w, ew, pose); return;
      case PlayableKind::Mixer: {
        // Weights are scaled down but not up. Two inputs at 1 become 0.5 each; two at 0.3 stay as
        // they are, and the missing 0.4 remains rest pose, because contributions are offsets from
        // rest.
        float scale = 1;
        if (n.normalize) {
          float sum = 0;
          for (const auto& in : n.inputs)
            if (in.node != kNoNode) sum += in.weight;
          if (sum > 1) scale = 1 / sum;
        }
        for (const auto& in : n.inputs)
          if (in.node != kNoNode && in.weight * scale * w > 0)
            Accumulate(in.node, w * in.weight * scale, ew * in.weight * scale, pose, depth + 1);
        return;
      }
      case PlayableKind::Script:
        // A script node has no pose of its own; it passes its inputs through at their weights,
        // without normalizing.
        for (const auto& in : n.inputs)
          if (in.node != kNoNode && in.weight * w > 0) Accumulate(in.node, w * in.weight, ew * in.weight, pose, depth + 1);
        return;
      case PlayableKind::LayerMixer: {
        size_t slots = bind.slotCount();
        // Two scratch poses belong to each depth, 1 and 2 at depth 0, 3 and 4 at depth 1, while 0
        // is the pose of the whole tree. A layer mixer nested in a layer therefore does not
        // overwrite the poses of the one above it.
        PoseBindings::Pose& layers = bind.Scratch(2 * depth + 1);
        layers.Reset(slots);
        for (size_t p = 0; p < n.inputs.size(); ++p) {
          const InputPort& in = n.inputs[p];
          if (in.node == kNoNode || !(in.weight > 0)) continue;
          if (p == 0 && !in.mask) {  // over the rest pose, unmasked: the same as blending in place
            Accumulate(in.node, in.weight, ew * in.weight, layers, depth + 1);
            continue;
          }
          PoseBindings::Pose& one = bind.Scratch(2 * depth + 2);
          one.Reset(slots);
          // The outer mask is put back after the layer. A nested layer without a mask keeps
          // sampling under the outer one.
          const AvatarMask* outer = mask;
          if (in.mask) mask = in.mask.get();
          // The layer is sampled at full weight, since its weight is applied once in the blend
          // below. The event weight still carries it.
          Accumulate(in.node, 1.0f, ew * in.weight, one, depth + 1);
          mask = outer;
          slots = bind.slotCount();  // binding a clip may have added slots
          layers.Fit(slots);
          AlignPose(one, layers, false);
          // Looked up after sampling, because binding the layer's clips may have added slots to
          // cover. The local name hides the member from here to the end of the round.
          const std::vector<uint8_t>* mask = in.mask ? &bind.MaskOf(in.mask.get()) : nullptr;
          for (size_t s = 0; s < one.delta.size(); ++s) {
            if (!one.animated[s] || (mask && !(*mask)[s])) continue;
            // Moves from what the lower layers hold towards this layer: from offset 10 to 20 at
            // weight 0.25 gives 12.5. Slots the layer does not animate, or that its mask leaves
            // out, keep the lower value.
            layers.delta[s] += in.weight * (one.delta[s] - layers.delta[s]);
            layers.animated[s] = 1;
          }
        }
        Merge(layers, w, pose);
        return;
      }
      default: return;
    }
  }

  // Blends a layer mixer's pose into its parent's as one contribution of weight w.
  void Merge(PoseBindings::Pose& from, float w, PoseBindings::Pose& into) {
    size_t n = std::min(from.delta.size(), bind.slotCount());
    into.Fit(bind.slotCount());
    // Must come before the weights grow. SideOf pairs the target's weight with its delta, and a
    // weight already raised by w would bring in a share of the rest rotation that delta does not
    // account for yet.
    AlignPose(from, into, true);
    for (int r : bind.rotationSlots())
      if (r + 4 <= static_cast<int>(n) && from.animated[r]) into.weight[r] += w;
    for (size_t s = 0; s < n; ++s) {
      if (!from.animated[s]) continue;
      into.delta[s] += w * from.delta[s];
      into.animated[s] = 1;
    }
  }

  // Adds one clip's values to the pose as weighted offsets from rest, and notes the node for the
  // event pass and for CurrentState.
  void SampleClip(uint32_t i, float w, float ew, PoseBindings::Pose& pose) {
    NodeData& n = g.nodes[i];
    if (!n.clip) return;
    std::shared_ptr<AnimationClip> clip = n.clip;
    const PoseBindings::ClipBinding& b = bind.Bind(clip.get());
    // Bind may add slots, so the pose is fitted after it and before the raw pointers below are
    // taken; fitting later could leave them dangling.
    pose.Fit(bind.slotCount());
    n.sampled_frame = g.frame;
    n.sampled_weight = ew;
    clips.push_back({i, ew});
    float t = SampleTime(n);
    const auto& curves = clip->curves();
    const float* rest = bind.rest();
    float* delta = pose.delta.data();
    uint8_t* animated = pose.animated.data();
    const uint8_t* in_mask = mask ? bind.MaskOf(mask).data() : nullptr;
    if (!in_mask) {
      for (const auto& c : b.curves) {
        float v = curves[c.curve].curve.Evaluate(t);
        // With rest 10, a curve value of 14 and weight 0.5 this adds 2. Weights that sum to 1 give
        // the plain weighted average, and a smaller sum leaves the remainder at rest.
        delta[c.slot] += w * (v - rest[c.slot]);
        animated[c.slot] = 1;
      }
    } else {
      for (const auto& c : b.curves) {
        if (!in_mask[c.slot]) continue;
        float v = curves[c.curve].curve.Evaluate(t);
        delta[c.slot] += w * (v - rest[c.slot]);
        animated[c.slot] = 1;
      }
    }
    for (const auto& r : b.rotations) {
      if (in_mask && !in_mask[r.slot]) continue;
      float q[4], side[4];
      SideOf(pose, r.slot, side);
      // A component without a curve has a negative index and takes its rest value, so the sign
      // test below sees a full quaternion.
      for (int k = 0; k < 4; ++k) q[k] = r.curves[k] >= 0 ? curves[r.curves[k]].curve.Evaluate(t) : rest[r.slot + k];
      // One sign for all four components. Without it, q and -q at equal weights would cancel out
      // although they are the same rotation.
      float sign = Dot4(q, side) < 0 ? -1.0f : 1.0f;
      for (int k = 0; k < 4; ++k) {
        delta[r.slot + k] += w * (sign * q[k] - rest[r.slot + k]);
        animated[r.slot + k] = 1;
      }
      // Raised after the deltas, so SideOf for the next clip sees a weight that matches the sum.
      pose.weight[r.slot] += w;
    }
  }
};

// Prefers state info stored on the node and otherwise derives it from the clip. The normalized
// time is not wrapped: a clip of length 2 at time 5 reports 2.5, and a clip of length 0 reports 0.
AnimatorStateInfo ClipNodeInfo(const NodeData& n) {
  if (n.has_state_info) return n.state_info;
  AnimatorStateInfo s;
  if (!n.clip) return s;
  s.shortNameHash = s.fullPathHash = AnimatorStateInfo::StringToHash(n.clip->name());
  s.length = n.clip->length();
  s.normalizedTime = s.length > 0 ? static_cast<float>(n.time / s.length) : 0.0f;
  s.speed = n.speed;
  s.loop = n.clip->isLooping();
  return s;
}

}  // namespace

void GraphData::Evaluate(float dt, bool advance) {
  // Callbacks further down may destroy this graph, so a reference is held until the loop is over.
  auto self = shared_from_this();
  if (!std::isfinite(dt)) {
    Debug::LogWarning("PlayableGraph.Evaluate: the time step is not a finite number; refused");
    return;
  }
  // One number serves the whole pass, so a node reached through two outputs advances once and not
  // twice.
  ++frame;
  for (uint32_t o = 0; o < outputs.size(); ++o)
    if (outputs[o].alive) EvaluateOutput(o, dt, advance, false);
}

// Steps a single output on request. Time always advances, and the by_hand flag lets it run while
// the animator is disabled or its object inactive.
void GraphData::EvaluateOne(uint32_t out, float dt) {
  auto self = shared_from_this();
  ++frame;
  if (out < outputs.size() && outputs[out].alive) EvaluateOutput(out, dt, true, true);
}

void GraphData::EvaluateOutput(uint32_t out, float dt, bool advance, bool by_hand) {
  Animator* animator = outputs[out].target.Get();
  uint32_t src = outputs[out].source;
  // The generation matters as well as the index: the source may have been destroyed and its slot
  // given to an unrelated node.
  if (!animator || src == kNoNode || src >= nodes.size() || !nodes[src].alive ||
      nodes[src].generation != outputs[out].source_generation)
    return;
  // A disabled animator, or one on an inactive object, is not animated: its subtree stands still.
  if (!by_hand && !animator->isActiveAndEnabled()) return;
  // Only the animator's current output plays.
  AnimationPlayableOutput current = animator->playableOutput();
  if (current.graph_.lock().get() != this || current.index_ != out) return;
  EvaluateTree(animator, animator->bindings(), src, outputs[out].weight, dt, advance);
}

void GraphData::EvaluateTree(Component* owner, PoseBindings& bind, uint32_t src, float weight, float dt, bool advance) {
  auto self = shared_from_this();
  Ref<Component> keep(owner);
  // Callbacks of the write and the events may destroy the owner: its memory (bindings included) stays.
  std::shared_ptr<Component> hold = keep.Lock();
  struct Level {
    Level() { ++PoseBindings::EvaluationLevel(); }
    ~Level() { --PoseBindings::EvaluationLevel(); }
  } level;
  // The per-evaluation lists live on the graph between evaluations, so a steady frame allocates nothing.
  Evaluation ev{*this, dt, bind, std::move(scratch_clips), std::move(scratch_scripts)};
  ev.clips.clear();
  ev.scripts.clear();
  // Returns the lists on whichever way the function exits. Meanwhile a callback that evaluates the
  // same graph finds the graph's lists emptied by the move and fills its own.
  struct GiveBack {
    GraphData& g;
    Evaluation& ev;
    ~GiveBack() {
      g.scratch_clips = std::move(ev.clips);
      g.scratch_scripts = std::move(ev.scripts);
    }
  } give_back{*this, ev};
  // First, so that weights and speeds set in PrepareFrame already count in the advance and the
  // sampling of this step.
  ev.Prepare(src, 1.0f, weight, weight, 0);
  if (advance && src < nodes.size() && nodes[src].alive) ev.Advance(src, 1.0f, 0);
  if (ev.too_deep) Debug::LogWarning("PlayableGraph.Evaluate: \"" + name + "\" nests deeper than 64 nodes; the rest is skipped");
  // PrepareFrame may have destroyed the owner or the source node, in which case there is nothing
  // left to write to or sample.
  if (!keep || src >= nodes.size() || !nodes[src].alive) return;
  PoseBindings::Pose& pose = bind.Scratch(0);
  pose.Reset(bind.slotCount());
  // The output's weight enters at the root: at 0.5 the result lies halfway between the rest pose
  // and the animation.
  ev.Accumulate(src, weight, weight, pose, 0);
  bind.Write(pose);
  // A held reference: the callback may destroy its own node or the whole graph.
  for (auto& [i, info] : ev.scripts)
    if (i < nodes.size() && nodes[i].alive)
      if (std::shared_ptr<PlayableBehaviour> b = nodes[i].behaviour) b->ProcessFrame(Handle(i), info);
  // Events last, in time order within the step; handlers may change anything, so copy first.
  std::vector<Fired> fired;
  // When advancing, the stamp must be of this frame. A paused clip is still sampled but keeps the
  // two times of its last step, so without the test it would fire the same events again each
  // frame.
  for (auto& [i, w] : ev.clips) {
    const NodeData& n = nodes[i];
    if (n.alive && n.clip && (advance ? n.advanced_frame == frame : true)) CollectEvents(n, i, w, &fired);
  }
  if (fired.empty()) return;
  // Stable, so events met at the same moment keep the order in which their clips were sampled.
  std::stable_sort(fired.begin(), fired.end(), [](const Fired& a, const Fired& b) { return a.order < b.order; });
  std::vector<AnimationEvent> events;
  events.reserve(fired.size());
  for (const Fired& f : fired) {
    const NodeData& n = nodes[f.node];
    // Copied in full together with a reference to the clip, so the list stands on its own even if
    // a handler destroys nodes or the graph.
    AnimationEvent e = n.clip->events()[f.event];
    e.animatorClipInfo = {n.clip, f.weight};
    e.animatorStateInfo = ClipNodeInfo(n);
    e.isFiredByAnimator = !n.legacy;
    e.isFiredByLegacy = n.legacy;
    events.push_back(std::move(e));
  }
  for (const AnimationEvent& e : events) {
    // Looked up again for each event: an earlier handler may have destroyed the owner, and the
    // remaining events are then dropped.
    Component* a = keep.Get();
    if (!a || !a->gameObject()) return;
    AnimationEventHandlers::Dispatch(*a->gameObject(), e);
  }
}

namespace {
// Depth first in port order, a node before its inputs, so of two nested layer mixers the upper one
// is found.
uint32_t FirstLayerMixer(const GraphData& g, uint32_t i, int depth) {
  const NodeData& n = g.nodes[i];
  if (!n.alive || depth > kMaxDepth) return kNoNode;
  if (n.kind == PlayableKind::LayerMixer) return i;
  for (const auto& in : n.inputs)
    if (in.node != kNoNode)
      if (uint32_t f = FirstLayerMixer(g, in.node, depth + 1); f != kNoNode) return f;
  return kNoNode;
}

// Considers clips sampled in the current frame and compares their effective weights. The
// comparison is strict, so on a tie the clip met first stays.
void HeaviestClip(const GraphData& g, uint32_t i, int depth, uint32_t* best) {
  const NodeData& n = g.nodes[i];
  if (!n.alive || depth > kMaxDepth) return;
  if (n.kind == PlayableKind::Clip && n.sampled_frame == g.frame &&
      (*best == kNoNode || n.sampled_weight > g.nodes[*best].sampled_weight))
    *best = i;
  for (const auto& in : n.inputs)
    if (in.node != kNoNode) HeaviestClip(g, in.node, depth + 1, best);
}
}  // namespace

// With a layer mixer in the tree, layer picks one of its ports; without one, layer 0 means the
// whole tree and other numbers give a default result. The heaviest clip stands for the layer: of
// two clips at 0.3 and 0.7 the second is reported.
AnimatorStateInfo GraphData::CurrentState(uint32_t src, int layer) const {
  if (src >= nodes.size() || !nodes[src].alive) return {};
  uint32_t root = src;
  if (uint32_t lm = FirstLayerMixer(*this, src, 0); lm != kNoNode) {
    if (layer < 0 || layer >= static_cast<int>(nodes[lm].inputs.size()) || nodes[lm].inputs[layer].node == kNoNode)
      return {};
    root = nodes[lm].inputs[layer].node;
  } else if (layer != 0) {
    return {};
  }
  uint32_t best = kNoNode;
  HeaviestClip(*this, root, 0, &best);
  return best == kNoNode ? AnimatorStateInfo() : ClipNodeInfo(nodes[best]);
}

}  // namespace detail

using detail::GraphData;
using detail::kNoNode;
using detail::NodeData;

// ---- PlayableGraph ----

PlayableGraph PlayableGraph::Create(std::string name) {
  detail::HookAnimationPhase();
  auto g = std::make_shared<GraphData>();
  g->name = std::move(name);
  detail::Graphs().push_back(g);
  return PlayableGraph(g);
}

bool PlayableGraph::IsValid() const { return !g_.expired(); }

// The locked reference keeps the graph alive after it leaves the list, so the behaviours can still
// get OnPlayableDestroy. OnGraphStop is not sent, even if the graph was playing.
void PlayableGraph::Destroy() {
  auto g = g_.lock();
  if (!g) return detail::InvalidGraph("Destroy");
  auto& all = detail::Graphs();
  all.erase(std::remove(all.begin(), all.end(), g), all.end());
  // Each slot is visited, so there is no need to destroy subgraphs. The size is read anew each
  // round, as a callback may add nodes.
  for (uint32_t i = 0; i < g->nodes.size(); ++i)
    if (g->nodes[i].alive) g->DestroyNode(i, false);
  g->outputs.clear();
}

const std::string& PlayableGraph::GetEditorName() const {
  static const std::string empty;
  auto g = g_.lock();
  return g ? g->name : empty;
}

void PlayableGraph::Play() {
  auto g = g_.lock();
  if (!g) return detail::InvalidGraph("Play");
  if (g->playing) return;
  // Set before the callbacks, so a behaviour that calls Play from OnGraphStart returns at once
  // instead of starting a second round.
  g->playing = true;
  for (uint32_t i = 0; i < g->nodes.size(); ++i)
    if (g->nodes[i].alive)
      if (std::shared_ptr<PlayableBehaviour> b = g->nodes[i].behaviour) b->OnGraphStart(g->Handle(i));
}

void PlayableGraph::Stop() {
  auto g = g_.lock();
  if (!g) return detail::InvalidGraph("Stop");
  if (!g->playing) return;
  g->playing = false;
  for (uint32_t i = 0; i < g->nodes.size(); ++i)
    if (g->nodes[i].alive)
      if (std::shared_ptr<PlayableBehaviour> b = g->nodes[i].behaviour) b->OnGraphStop(g->Handle(i));
}

bool PlayableGraph::IsPlaying() const {
  auto g = g_.lock();
  return g && g->playing;
}

DirectorUpdateMode PlayableGraph::GetTimeUpdateMode() const {
  auto g = g_.lock();
  return g ? g->mode : DirectorUpdateMode::GameTime;
}

void PlayableGraph::SetTimeUpdateMode(DirectorUpdateMode mode) {
  auto g = g_.lock();
  if (!g) return detail::InvalidGraph("SetTimeUpdateMode");
  // An enum variable can hold a number outside its named values through a cast, so the mode is
  // checked before it is stored.
  if (mode != DirectorUpdateMode::GameTime && mode != DirectorUpdateMode::UnscaledGameTime &&
      mode != DirectorUpdateMode::Manual) {
    Debug::LogWarning("PlayableGraph.SetTimeUpdateMode: " + std::to_string(static_cast<int>(mode)) +
                      " is not a time update mode; refused");
    return;
  }
  g->mode = mode;
}

// Steps the graph by hand whether or not it is playing.
void PlayableGraph::Evaluate(float dt) {
  auto g = g_.lock();
  if (!g) return detail::InvalidGraph("Evaluate");
  g->Evaluate(dt, true);
}

bool PlayableGraph::Connect(const Playable& source, int sourceOutputPort, const Playable& destination, int port) {
  if (!(destination.GetGraph() == *this) || !(source.GetGraph() == *this)) {
    Debug::LogWarning("PlayableGraph.Connect: both playables must be valid nodes of this graph");
    return false;
  }
  // Connected at weight 0, so the source adds nothing until SetInputWeight raises it. The copy is
  // needed because ConnectInput is not const; it names the same node.
  return Playable(destination).ConnectInput(port, source, sourceOutputPort, 0);
}

void PlayableGraph::Disconnect(const Playable& destination, int port) { Playable(destination).DisconnectInput(port); }

int PlayableGraph::GetOutputCount() const {
  auto g = g_.lock();
  if (!g) return 0;
  int n = 0;
  for (const auto& o : g->outputs) n += o.alive ? 1 : 0;
  return n;
}

// The index counts live outputs in slot order, which is not the same as the slot number once a
// dead one lies in between.
AnimationPlayableOutput PlayableGraph::GetOutput(int index) const {
  auto g = g_.lock();
  if (!g) return {};
  int n = 0;
  for (uint32_t i = 0; i < g->outputs.size(); ++i)
    if (g->outputs[i].alive && n++ == index) return AnimationPlayableOutput(g, i);
  return {};
}

int PlayableGraph::GetPlayableCount() const {
  auto g = g_.lock();
  if (!g) return 0;
  return static_cast<int>(std::count_if(g->nodes.begin(), g->nodes.end(), [](const NodeData& n) { return n.alive; }));
}

int PlayableGraph::GetRootPlayableCount() const {
  auto g = g_.lock();
  if (!g) return 0;
  return static_cast<int>(std::count_if(g->nodes.begin(), g->nodes.end(),
                                        [](const NodeData& n) { return n.alive && n.output == kNoNode; }));
}

// Counts roots in slot order. The numbering shifts when nodes are created, connected or destroyed,
// so an index should not be kept across such changes.
Playable PlayableGraph::GetRootPlayable(int index) const {
  auto g = g_.lock();
  if (!g) return {};
  int n = 0;
  for (uint32_t i = 0; i < g->nodes.size(); ++i)
    if (g->nodes[i].alive && g->nodes[i].output == kNoNode && n++ == index) return g->Handle(i);
  return {};
}

// ---- Playable ----

bool Playable::IsValid() const {
  // The order matters: the raw pointer may be followed only once the weak one shows that the graph
  // still exists.
  return !graph_.expired() && raw_ && raw_->Node(*this);
}

PlayableKind Playable::kind() const {
  auto g = graph_.lock();
  NodeData* n = g ? g->Node(*this) : nullptr;
  return n ? n->kind : PlayableKind::Null;
}

PlayableGraph Playable::GetGraph() const { return IsValid() ? PlayableGraph(graph_) : PlayableGraph(); }

// Declares g and n in the calling function and returns from it on a bad handle; void functions
// pass an empty fallback. The locked g keeps the graph alive through callbacks, so functions that
// can trigger them use this form.
#define NODE_OR(op, fallback)                  \
  auto g = graph_.lock();                      \
  NodeData* n = g ? g->Node(*this) : nullptr;  \
  if (!n) {                                    \
    detail::Invalid(op);                       \
    return fallback;                           \
  }

// For the accessors that run no callback: nothing can free the graph during the call, so an unexpired
// handle's own pointer serves, without the two atomic reference-count steps of a lock (drivers call
// these for every unit every frame).
#define NODE_FAST_OR(op, fallback)                          \
  GraphData* g = graph_.expired() ? nullptr : raw_;         \
  NodeData* n = g ? g->Node(*this) : nullptr;               \
  if (!n) {                                                 \
    detail::Invalid(op);                                    \
    return fallback;                                        \
  }

int Playable::GetInputCount() const {
  NODE_FAST_OR("GetInputCount", 0);
  return static_cast<int>(n->inputs.size());
}

void Playable::SetInputCount(int count) {
  NODE_OR("SetInputCount", );
  if (count < 0 || count > kMaxInputCount) {
    Debug::LogWarning("Playable.SetInputCount: " + std::to_string(count) + " is out of range (0 to 65536)");
    return;
  }
  // Ports about to vanish are disconnected first; otherwise their sources would go on naming a
  // parent port that no longer exists. Those sources live on as roots.
  for (int p = count; p < static_cast<int>(n->inputs.size()); ++p) g->Disconnect(index_, p);
  g->nodes[index_].inputs.resize(count);
}

Playable Playable::GetInput(int port) const {
  NODE_OR("GetInput", Playable());
  if (port < 0 || port >= static_cast<int>(n->inputs.size()) || n->inputs[port].node == kNoNode) return Playable();
  return g->Handle(n->inputs[port].node);
}

bool Playable::IsInputConnected(int port) const {
  // GetInput(port).IsValid() without making the handle: a connected input is always a live node.
  NODE_FAST_OR("GetInput", false);
  if (port < 0 || port >= static_cast<int>(n->inputs.size()) || n->inputs[port].node == kNoNode) return false;
  return g->nodes[n->inputs[port].node].alive;
}

float Playable::GetInputWeight(int port) const {
  NODE_FAST_OR("GetInputWeight", 0.0f);
  if (port < 0 || port >= static_cast<int>(n->inputs.size())) return 0.0f;
  return n->inputs[port].weight;
}

void Playable::SetInputWeight(int port, float weight) {
  NODE_FAST_OR("SetInputWeight", );
  if (port < 0 || port >= static_cast<int>(n->inputs.size())) {
    Debug::LogWarning("Playable.SetInputWeight: input " + std::to_string(port) + " is out of range (the node has " +
                      std::to_string(n->inputs.size()) + ")");
    return;
  }
  if (!detail::Finite(weight, "Playable.SetInputWeight", "weight")) return;
  n->inputs[port].weight = weight;
}

// The checks come before the first change, so a refused connection leaves the graph as it was. A
// port equal to the input count is allowed and appends one.
bool Playable::ConnectInput(int port, const Playable& source, int sourceOutputPort, float weight) {
  NODE_OR("ConnectInput", false);
  auto sg = source.graph_.lock();
  NodeData* s = sg ? sg->Node(source) : nullptr;
  if (!s || sg != g) {
    Debug::LogWarning("Playable.ConnectInput: the source is not a valid node of the same graph");
    return false;
  }
  if (sourceOutputPort != 0) {
    Debug::LogWarning("Playable.ConnectInput: a node has one output (port 0)");
    return false;
  }
  if (port < 0 || port > static_cast<int>(n->inputs.size()) || port > Playable::kMaxInputCount) {
    Debug::LogWarning("Playable.ConnectInput: input " + std::to_string(port) + " is out of range");
    return false;
  }
  if (port < static_cast<int>(n->inputs.size()) && n->inputs[port].node != kNoNode) {
    Debug::LogWarning("Playable.ConnectInput: input " + std::to_string(port) + " is already connected");
    return false;
  }
  // One output per node keeps the graph a forest, which the recursive walks and the upward walk
  // below rely on.
  if (s->output != kNoNode) {
    Debug::LogWarning("Playable.ConnectInput: the source already feeds another node");
    return false;
  }
  // Follows the single chain of outputs up from the destination, starting with the node itself, so
  // connecting a node to itself is caught too. If A feeds B, connecting B into A walks from A to B
  // and meets the source.
  for (uint32_t up = index_; up != kNoNode; up = g->nodes[up].output)
    if (up == source.index_) {
      Debug::LogWarning("Playable.ConnectInput: the connection would make a cycle");
      return false;
    }
  if (!detail::Finite(weight, "Playable.ConnectInput", "weight")) return false;
  if (port == static_cast<int>(n->inputs.size())) n->inputs.emplace_back();
  n->inputs[port].node = source.index_;
  n->inputs[port].weight = weight;
  s->output = index_;
  s->output_port = port;
  return true;
}

void Playable::DisconnectInput(int port) {
  NODE_OR("DisconnectInput", );
  (void)n;
  g->Disconnect(index_, port);
}

// The current input count is the index of the next port, which ConnectInput appends. On refusal
// the result is -1 and no port is added.
int Playable::AddInput(const Playable& source, int sourceOutputPort, float weight) {
  int port = GetInputCount();
  return ConnectInput(port, source, sourceOutputPort, weight) ? port : -1;
}

Playable Playable::GetOutput(int port) const {
  NODE_OR("GetOutput", Playable());
  if (port != 0 || n->output == kNoNode) return Playable();
  return g->Handle(n->output);
}

double Playable::GetTime() const {
  NODE_FAST_OR("GetTime", 0.0);
  return n->time;
}

void Playable::SetTime(double time) {
  NODE_FAST_OR("SetTime", );
  if (!detail::Finite(time, "Playable.SetTime", "time")) return;
  // Both times move together, so the jump itself crosses no events; the next step starts from the
  // new time.
  n->time = n->prev_time = time;
}

double Playable::GetPreviousTime() const {
  NODE_FAST_OR("GetPreviousTime", 0.0);
  return n->prev_time;
}

float Playable::GetSpeed() const {
  NODE_FAST_OR("GetSpeed", 0.0f);
  return n->speed;
}

void Playable::SetSpeed(float speed) {
  NODE_FAST_OR("SetSpeed", );
  if (!detail::Finite(speed, "Playable.SetSpeed", "speed")) return;
  n->speed = speed;
}

double Playable::GetDuration() const {
  NODE_FAST_OR("GetDuration", 0.0);
  (void)n;
  return g->DurationOf(index_);
}

void Playable::SetDuration(double duration) {
  NODE_FAST_OR("SetDuration", );
  // Infinity is accepted as a duration and only NaN is refused; the call to Finite serves just to
  // log the warning.
  if (std::isnan(duration)) return (void)detail::Finite(duration, "Playable.SetDuration", "duration");
  n->duration = duration;
  // From here on the duration also makes Advance raise the done flag, which a clip's own length
  // does not.
  n->duration_set = true;
}

bool Playable::IsDone() const {
  NODE_FAST_OR("IsDone", false);
  return n->done;
}

void Playable::SetDone(bool done) {
  NODE_FAST_OR("SetDone", );
  n->done = done;
}

PlayState Playable::GetPlayState() const {
  NODE_FAST_OR("GetPlayState", PlayState::Paused);
  return n->state;
}

void Playable::Play() {
  NODE_FAST_OR("Play", );
  n->state = PlayState::Playing;
}

void Playable::Pause() {
  NODE_FAST_OR("Pause", );
  n->state = PlayState::Paused;
}

void Playable::Destroy() {
  NODE_OR("Destroy", );
  (void)n;
  // The inputs are detached but stay alive as roots; DestroySubgraph takes them along.
  g->DestroyNode(index_, false);
}

void Playable::DestroySubgraph() {
  NODE_OR("DestroySubgraph", );
  (void)n;
  g->DestroyNode(index_, true);
}

// ---- node factories ----

namespace {

std::shared_ptr<GraphData> GraphOf(const char* op, std::weak_ptr<GraphData> w) {
  auto g = w.lock();
  if (!g) Debug::LogWarning(std::string(op) + ": the graph is invalid");
  return g;
}

bool InputCountOk(int count, const char* op) {
  if (count >= 0 && count <= Playable::kMaxInputCount) return true;
  Debug::LogWarning(std::string(op) + ": input count " + std::to_string(count) + " is out of range (0 to 65536)");
  return false;
}

}  // namespace

Playable ScriptPlayable::Create(const PlayableGraph& graph, std::shared_ptr<PlayableBehaviour> behaviour, int inputCount) {
  auto g = GraphOf("ScriptPlayable.Create", graph.g_);
  if (!g || !InputCountOk(inputCount, "ScriptPlayable.Create")) return {};
  uint32_t i = g->NewNode(PlayableKind::Script);
  g->nodes[i].inputs.resize(inputCount);
  g->nodes[i].behaviour = behaviour;
  Playable p = g->Handle(i);
  // Called last, when the ports and the behaviour are in place, so the callback can already use
  // the handle. If it destroys the node, the handle returned is no longer valid.
  if (behaviour) behaviour->OnPlayableCreate(p);
  return p;
}

std::shared_ptr<PlayableBehaviour> ScriptPlayable::GetBehaviour(const Playable& p) {
  auto g = p.graph_.lock();
  NodeData* n = g ? g->Node(p) : nullptr;
  return n ? n->behaviour : nullptr;
}

Playable AnimationClipPlayable::Create(const PlayableGraph& graph, std::shared_ptr<AnimationClip> clip) {
  auto g = GraphOf("AnimationClipPlayable.Create", graph.g_);
  if (!g) return {};
  // Refused before a slot is taken, so a failed call leaves no empty node behind.
  if (!clip) {
    Debug::LogWarning("AnimationClipPlayable.Create: the clip is null");
    return {};
  }
  uint32_t i = g->NewNode(PlayableKind::Clip);
  g->nodes[i].clip = std::move(clip);
  return g->Handle(i);
}

std::shared_ptr<AnimationClip> AnimationClipPlayable::GetAnimationClip(const Playable& p) {
  auto g = p.graph_.lock();
  NodeData* n = g ? g->Node(p) : nullptr;
  return n ? n->clip : nullptr;
}

void AnimationClipPlayable::SetApplyFootIK(const Playable& p, bool on) {
  auto g = p.graph_.lock();
  if (NodeData* n = g ? g->Node(p) : nullptr) n->foot_ik = on;
}

bool AnimationClipPlayable::GetApplyFootIK(const Playable& p) {
  auto g = p.graph_.lock();
  NodeData* n = g ? g->Node(p) : nullptr;
  return n && n->foot_ik;
}

Playable AnimationMixerPlayable::Create(const PlayableGraph& graph, int inputCount, bool normalizeWeights) {
  auto g = GraphOf("AnimationMixerPlayable.Create", graph.g_);
  if (!g || !InputCountOk(inputCount, "AnimationMixerPlayable.Create")) return {};
  uint32_t i = g->NewNode(PlayableKind::Mixer);
  g->nodes[i].inputs.resize(inputCount);
  g->nodes[i].normalize = normalizeWeights;
  return g->Handle(i);
}

Playable AnimationLayerMixerPlayable::Create(const PlayableGraph& graph, int inputCount) {
  auto g = GraphOf("AnimationLayerMixerPlayable.Create", graph.g_);
  if (!g || !InputCountOk(inputCount, "AnimationLayerMixerPlayable.Create")) return {};
  uint32_t i = g->NewNode(PlayableKind::LayerMixer);
  g->nodes[i].inputs.resize(inputCount);
  return g->Handle(i);
}

namespace {
// Finds the port of a layer, or logs why not and returns null. The pointer leads into the node's
// port list and the lock ends on return, so use it at once, before ports or nodes change.
detail::InputPort* LayerPort(const Playable& p, int layer, const char* op) {
  auto g = GraphData::Lock(p);
  NodeData* n = g ? g->Node(p) : nullptr;
  if (!n || n->kind != PlayableKind::LayerMixer) {
    Debug::LogWarning(std::string(op) + ": the playable is not a valid layer mixer");
    return nullptr;
  }
  if (layer < 0 || layer >= static_cast<int>(n->inputs.size())) {
    Debug::LogWarning(std::string(op) + ": layer " + std::to_string(layer) + " is out of range (the mixer has " +
                      std::to_string(n->inputs.size()) + ")");
    return nullptr;
  }
  return &n->inputs[layer];
}
}  // namespace

void AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(const Playable& p, int layer, std::shared_ptr<AvatarMask> mask) {
  // A null mask takes the mask off again, and the layer then covers what its clips animate.
  if (auto* port = LayerPort(p, layer, "AnimationLayerMixerPlayable.SetLayerMaskFromAvatarMask")) port->mask = std::move(mask);
}

void AnimationLayerMixerPlayable::SetLayerAdditive(const Playable& p, int layer, bool additive) {
  auto* port = LayerPort(p, layer, "AnimationLayerMixerPlayable.SetLayerAdditive");
  if (!port) return;
  if (additive)
    Debug::LogWarning("AnimationLayerMixerPlayable.SetLayerAdditive: additive layers are blended as override (layer " +
                      std::to_string(layer) + ")");
  port->additive = additive;
}

bool AnimationLayerMixerPlayable::IsLayerAdditive(const Playable& p, int layer) {
  auto g = GraphData::Lock(p);
  NodeData* n = g ? g->Node(p) : nullptr;
  return n && n->kind == PlayableKind::LayerMixer && layer >= 0 && layer < static_cast<int>(n->inputs.size()) &&
         n->inputs[layer].additive;
}

// ---- AnimationPlayableOutput ----

AnimationPlayableOutput AnimationPlayableOutput::Create(const PlayableGraph& graph, std::string name, Animator* target) {
  auto g = GraphOf("AnimationPlayableOutput.Create", graph.g_);
  if (!g) return {};
  detail::OutputData o;
  o.alive = true;
  o.name = std::move(name);
  g->outputs.push_back(std::move(o));
  AnimationPlayableOutput out(g, static_cast<uint32_t>(g->outputs.size() - 1));
  // Creating an output also makes it the driving output of a non-null target.
  out.SetTarget(target);
  return out;
}

bool AnimationPlayableOutput::IsValid() const {
  auto g = graph_.lock();
  return g && index_ < g->outputs.size() && g->outputs[index_].alive;
}

const std::string& AnimationPlayableOutput::GetName() const {
  static const std::string empty;
  // The reference leads into the graph's own data, so copy the name if it has to outlast the
  // output.
  return IsValid() ? graph_.lock()->outputs[index_].name : empty;
}

Animator* AnimationPlayableOutput::GetTarget() const {
  return IsValid() ? graph_.lock()->outputs[index_].target.Get() : nullptr;
}

void AnimationPlayableOutput::SetTarget(Animator* target) {
  if (!IsValid()) return detail::Invalid("SetTarget");
  auto g = graph_.lock();
  g->outputs[index_].target = Ref<Animator>(target);
  // EvaluateOutput skips an output that is not the animator's current one, so the animator has to
  // be told as well. A null target just leaves this output with nothing to drive.
  if (target) target->SetDrivingOutput(g, index_);
}

Playable AnimationPlayableOutput::GetSourcePlayable() const {
  if (!IsValid()) return {};
  auto g = graph_.lock();
  const auto& o = g->outputs[index_];
  if (o.source == kNoNode || o.source >= g->nodes.size() || !g->nodes[o.source].alive ||
      g->nodes[o.source].generation != o.source_generation)
    return {};
  return g->Handle(o.source);
}

void AnimationPlayableOutput::SetSourcePlayable(const Playable& source, int port) {
  if (!IsValid()) return detail::Invalid("SetSourcePlayable");
  auto g = graph_.lock();
  if (port != 0 || (source.IsValid() && source.graph_.lock() != g)) {
    Debug::LogWarning("AnimationPlayableOutput.SetSourcePlayable: the source must be a node of the output's graph (port 0)");
    return;
  }
  // An invalid source is not refused; it clears the output, which then evaluates nothing. The
  // generation stored next to the index lets later reads notice that the source was destroyed.
  g->outputs[index_].source = source.IsValid() ? source.index_ : kNoNode;
  g->outputs[index_].source_generation = source.generation_;
}

float AnimationPlayableOutput::GetWeight() const { return IsValid() ? graph_.lock()->outputs[index_].weight : 0.0f; }

void AnimationPlayableOutput::SetWeight(float weight) {
  if (!IsValid()) return detail::Invalid("SetWeight");
  if (!detail::Finite(weight, "AnimationPlayableOutput.SetWeight", "weight")) return;
  graph_.lock()->outputs[index_].weight = weight;
}

}  // namespace engine
