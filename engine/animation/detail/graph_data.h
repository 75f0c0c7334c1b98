// Internals of the playable graph and of pose sampling; not part of the manual (playable_graph.h).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator_state_info.h"
#include "engine/animation/avatar_mask.h"
#include "engine/animation/playable_graph.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {
class Animator;
class Transform;
class GameObject;
class Component;
namespace detail {

class PoseBindings;

constexpr uint32_t kNoNode = std::numeric_limits<uint32_t>::max();

struct InputPort {
  uint32_t node = kNoNode;
  float weight = 0;
  std::shared_ptr<AvatarMask> mask;
  bool additive = false;
};

struct NodeData {
  uint32_t generation = 1;
  bool alive = false;
  PlayableKind kind = PlayableKind::Null;
  double time = 0;
  double prev_time = 0;
  double duration = std::numeric_limits<double>::infinity();
  bool duration_set = false;
  bool done = false;
  float speed = 1;
  PlayState state = PlayState::Playing;
  std::vector<InputPort> inputs;
  uint32_t output = kNoNode;  // the node this one feeds
  int output_port = -1;
  std::shared_ptr<AnimationClip> clip;
  bool foot_ik = true;
  bool normalize = false;
  std::shared_ptr<PlayableBehaviour> behaviour;
  // Set by an animator for its own clip nodes: the state record its events carry.
  bool has_state_info = false;
  AnimatorStateInfo state_info;
  bool legacy = false;
  // Per-evaluation scratch.
  uint64_t prepared_frame = 0;
  uint64_t advanced_frame = 0;
  uint64_t sampled_frame = 0;
  float sampled_weight = 0;
};

struct OutputData {
  bool alive = false;
  std::string name;
  Ref<Animator> target;
  uint32_t source = kNoNode;
  uint32_t source_generation = 0;
  float weight = 1;
};

struct GraphData : std::enable_shared_from_this<GraphData> {
  std::string name;
  DirectorUpdateMode mode = DirectorUpdateMode::GameTime;
  bool playing = false;
  bool internal = false;  // an animator's or legacy component's own graph: evaluated by its owner
  std::vector<NodeData> nodes;
  std::vector<uint32_t> free_nodes;
  std::vector<OutputData> outputs;
  uint64_t frame = 0;
  uint64_t pass = 0;  // the last frame pass that evaluated the graph
  std::vector<std::pair<uint32_t, float>> scratch_clips;
  std::vector<std::pair<uint32_t, FrameData>> scratch_scripts;

  NodeData* Node(const Playable& p);
  static std::shared_ptr<GraphData> Lock(const Playable& p) { return p.graph_.lock(); }
  static std::shared_ptr<GraphData> Lock(const PlayableGraph& g) { return g.g_.lock(); }
  static uint32_t IndexOf(const Playable& p) { return p.index_; }
  static uint32_t IndexOf(const AnimationPlayableOutput& o) { return o.index_; }
  static std::shared_ptr<GraphData> Lock(const AnimationPlayableOutput& o) { return o.graph_.lock(); }
  Playable Handle(uint32_t index) { return Playable(weak_from_this(), this, index, nodes[index].generation); }
  uint32_t NewNode(PlayableKind kind);
  void DestroyNode(uint32_t index, bool subgraph);
  void Disconnect(uint32_t node, int port);
  double DurationOf(uint32_t index, int depth = 0) const;
  // One evaluation of every output; `advance` false when the owner set the times itself.
  void Evaluate(float dt, bool advance);
  // One evaluation of one output only, by hand (Animator::Update): also while its animator is disabled.
  void EvaluateOne(uint32_t output, float dt);
  void EvaluateOutput(uint32_t output, float dt, bool advance, bool by_hand);
  // Evaluates the tree under src onto the animator (outputs and owners both end here).
  // `owner` (an animator or a legacy component) receives the events on its object.
  void EvaluateTree(Component* owner, PoseBindings& bind, uint32_t src, float weight, float dt, bool advance);
  // For a graph-driven animator: the heaviest clip node of the last evaluation under input `layer` of
  // the first layer mixer below src (under src itself when there is none and layer is 0).
  AnimatorStateInfo CurrentState(uint32_t src, int layer) const;
};

// Every live graph in creation order (the frame pass walks the public ones).
std::vector<std::shared_ptr<GraphData>>& Graphs();
// Puts the animation pass into the running frame loop, once per loop.
void HookAnimationPhase();

// The properties of one animator's hierarchy that clips animate, with their rest values, and the
// evaluation scratch (reused every frame, so a steady evaluation allocates nothing).
class PoseBindings {
 public:
  explicit PoseBindings(GameObject* root) : root_(root) {}

  enum class SlotKind : uint8_t { Position, Rotation, Scale, Active, Enabled, Field };
  struct Slot {
    SlotKind kind;
    uint8_t component;     // x y z w
    uint32_t target;       // index into transforms_ / objects_ / components_
    int field = -1;        // Field: index in the type's field list
    float rest = 0;
  };
  struct BoundTransform {
    Transform* transform;  // null once destroyed
    Ref<Transform> ref;
    std::string path;
    int position = -1, rotation = -1, scale = -1;  // first slot of each group, -1 when not animated
  };
  struct BoundObject {
    GameObject* object;
    Ref<GameObject> ref;
  };
  struct BoundComponent {
    Component* component;
    Ref<Component> ref;
    const void* type;  // AnimatedFields::TypeEntry, or null for an enabled flag
  };
  // Curves by their index in the clip (re-read each evaluation: the clip may have been edited).
  struct ClipCurve {
    uint32_t curve;
    int slot;
  };
  struct RotationGroup {
    int slot;       // first of four slots
    int curves[4];  // -1: that component keeps its rest value
  };
  struct ClipBinding {
    uint64_t version = 0;
    std::vector<ClipCurve> curves;
    std::vector<RotationGroup> rotations;
  };

  // Accumulated delta from the rest pose and whether some clip animates the slot; at the first slot of
  // each rotation, the sum of the weights of the rotations sampled into it (so that the weighted sum of
  // those rotations, delta + weight * rest, is at hand for the short-arc blend).
  struct Pose {
    std::vector<float> delta;
    std::vector<uint8_t> animated;
    std::vector<float> weight;
    void Reset(size_t n) {
      delta.assign(n, 0.0f);
      animated.assign(n, 0);
      weight.assign(n, 0.0f);
    }
    void Fit(size_t n) {
      if (delta.size() >= n) return;
      delta.resize(n, 0.0f);
      animated.resize(n, 0);
      weight.resize(n, 0.0f);
    }
  };

  const ClipBinding& Bind(const AnimationClip* clip);
  const std::vector<uint8_t>& MaskOf(const AvatarMask* mask);
  size_t slotCount() const { return slots_.size(); }
  const float* rest() const { return rest_.data(); }
  // How many evaluations are running (nested ones start from callbacks); picks the scratch level.
  static int& EvaluationLevel();
  const std::vector<Slot>& slots() const { return slots_; }
  // The first slot of every bound rotation.
  const std::vector<int>& rotationSlots() const { return rotations_; }
  Pose& Scratch(size_t depth);
  void Write(const Pose& pose);
  void Reset();
  GameObject* root() const { return root_; }

 private:
  void CheckEpoch();
  int SlotFor(const AnimationCurveBinding& b);
  int TransformSlots(Transform* t, const std::string& path, SlotKind kind);

  GameObject* root_;
  uint64_t epoch_ = 0;
  void AddSlot(const Slot& s);
  std::vector<Slot> slots_;
  std::vector<float> rest_;  // slots_[i].rest, contiguous for the sampling loop
  std::vector<int> rotations_;
  std::vector<BoundTransform> transforms_;
  std::vector<BoundObject> objects_;
  std::vector<BoundComponent> components_;
  std::unordered_map<int, ClipBinding> clips_;  // by the clip's instance id
  struct MaskCache {
    uint64_t version = 0;
    size_t slots = 0;
    std::vector<uint8_t> in_mask;
  };
  std::unordered_map<int, MaskCache> masks_;  // by the mask's instance id
  std::vector<Component*> applied_;
  bool writing_ = false;
  bool reset_pending_ = false;
};

}  // namespace detail
}  // namespace engine
