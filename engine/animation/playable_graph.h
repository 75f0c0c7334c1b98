// The playable graph: animation as a tree of nodes that an output plays onto an animator's hierarchy.
//
//   PlayableGraph g = PlayableGraph::Create("Hero");
//   auto out = AnimationPlayableOutput::Create(g, "anim", animator);
//   auto layers = AnimationLayerMixerPlayable::Create(g, 2);
//   auto walk = AnimationClipPlayable::Create(g, walkClip);
//   g.Connect(walk, 0, layers, 0);  layers.SetInputWeight(0, 1);
//   out.SetSourcePlayable(layers);
//   g.Play();            // evaluated every frame in the Animation phase, by game or unscaled time
//   ...
//   g.Destroy();         // every node and output of the graph; handles read invalid from then on
//
// Handles (PlayableGraph, Playable, AnimationPlayableOutput) are small values that name a graph, node or
// output; they read invalid (IsValid() false) once it is destroyed, and every call on an invalid handle is
// a logged no-op that answers a default value. Node kinds: clip (one clip), mixer (blends its inputs by
// weight, optionally normalised), layer mixer (layers in input order, each with an optional avatar mask
// that every layer, the first included, honours; layer 0 weighs in over the rest pose, later layers
// override the transforms of their mask) and script (a PlayableBehaviour of your own, its inputs passed
// through by weight). Rotations blend as quaternions on the short arc: each contribution is put on the
// side of what the blend holds so far (the rest rotation while it holds nothing), so two clips at +100
// and -100 degrees meet at 180, and a layer over another turns the short way to it.
//
// One evaluation of a graph with step dt, output by output:
//   1. prepare-frame from the output down: each node's behaviour gets PrepareFrame (script nodes), then
//      its inputs are visited as they stand after the callback (changes take effect at once); a paused
//      node's subtree is skipped;
//   2. playing nodes under the output advance their time by dt × the product of the speeds from the output
//      down to them (their own included); a node reached twice advances once;
//   3. the clips are sampled at their times (looping clips wrap, others clamp), blended up the tree and
//      the animated properties written to the animator's hierarchy (animation_bindings.h);
//   4. the clip events crossed by the step fire, in time order (animator.h has the delivery rules), each
//      with its clip's weight as seen from the output: the product of the output's weight and every
//      input weight down to the clip, layer weights included (a clip under a layer at 0.3 reports 0.3).
// An output whose animator is disabled, or on an inactive object, is not evaluated: its nodes get no
// callbacks, do not advance (their times stand still, and resume from there once the animator is
// active and enabled again), write nothing and fire no events. The other outputs of the graph play on.
// So prepare-frame sees the time sampled in the previous evaluation: a once-clip of 1 s stepped by 0.25 s
// shows its end in evaluation 4, and a behaviour that stops it on IsDone() does so in evaluation 5.
//
// Times and durations: a clip node's duration is its clip's length, looping or not (normalised fades read
// it); other nodes report their longest input's duration. Done is set only once time reaches a duration
// set by hand (SetDuration); time runs on past it. SetTime fires no events. Non-finite times, speeds and
// weights are refused and logged; a weight is not clamped (mixers may extrapolate).
//
// Outputs: an animator plays the last output created for it; a second output replaces the first (the
// first then plays nothing). Additive layers are not blended additively: they act as override (warned).
// Main thread only. A graph lives until Destroy (an animator being destroyed leaves its graphs alone).
// Every callback may destroy its node or the whole graph: the behaviour is held for the call. The frame
// pass evaluates every playing graph once, also when callbacks create or destroy graphs during it (a
// graph created then is evaluated in the same pass).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.h"

namespace engine {

class AnimationClip;
class Animator;
class AvatarMask;
class PlayableGraph;

// The animation setters' refusal of a number that is not finite: logs "<op>: the <what> is not a finite
// number; refused" and gives false, the caller keeping its old value.
bool FiniteOrRefused(double v, std::string_view op, const char* what);

namespace detail {
struct GraphData;
}

enum class DirectorUpdateMode : int { GameTime = 1, UnscaledGameTime = 2, Manual = 3 };
enum class PlayState : int { Paused = 0, Playing = 1 };
enum class PlayableKind : int { Null = 0, Clip, Mixer, LayerMixer, Script };

// What a behaviour's callbacks learn about the evaluation.
struct FrameData {
  uint64_t frameId = 0;
  float deltaTime = 0;       // the graph's step, before the speeds
  float effectiveSpeed = 1;  // the product of the speeds from the output down to the node (its own included)
  float weight = 1;          // the node's input weight in its parent (1 at the output)
  float effectiveWeight = 1; // the product of the weights from the output down
};

// A node handle.
class Playable {
 public:
  Playable() = default;
  static Playable Null() { return Playable(); }

  bool IsValid() const;
  bool IsNull() const { return !IsValid(); }
  PlayableKind kind() const;
  PlayableGraph GetGraph() const;

  // The most inputs a node takes (SetInputCount refuses more).
  static constexpr int kMaxInputCount = 1 << 16;

  int GetInputCount() const;
  // Growing adds free inputs of weight 0; shrinking disconnects the ports that go.
  void SetInputCount(int count);
  Playable GetInput(int port) const;
  bool IsInputConnected(int port) const;
  float GetInputWeight(int port) const;
  void SetInputWeight(int port, float weight);
  // Connects source into one of this node's ports (the port is added when it is the next one); a port
  // already in use is refused. A node feeds one input at a time: connecting it elsewhere is refused.
  bool ConnectInput(int port, const Playable& source, int sourceOutputPort = 0, float weight = 0);
  void DisconnectInput(int port);
  // Adds a port at the end and connects source to it; the port's index, -1 when refused.
  int AddInput(const Playable& source, int sourceOutputPort = 0, float weight = 0);
  // The node this one feeds, Null when none.
  Playable GetOutput(int port = 0) const;
  int GetOutputCount() const { return IsValid() ? 1 : 0; }

  double GetTime() const;
  void SetTime(double time);  // fires no events
  double GetPreviousTime() const;
  float GetSpeed() const;
  void SetSpeed(float speed);
  double GetDuration() const;
  void SetDuration(double duration);  // by hand: IsDone turns true when time reaches it
  bool IsDone() const;
  void SetDone(bool done);
  PlayState GetPlayState() const;
  void Play();
  void Pause();

  // Destroys this node only (its inputs stay in the graph, unconnected).
  void Destroy();
  // Destroys this node and every node that feeds it, down the tree.
  void DestroySubgraph();

  friend bool operator==(const Playable& a, const Playable& b) {
    return a.graph_.lock() == b.graph_.lock() && a.index_ == b.index_ && a.generation_ == b.generation_;
  }

 private:
  friend class PlayableGraph;
  friend struct detail::GraphData;
  friend class ScriptPlayable;
  friend class AnimationClipPlayable;
  friend class AnimationMixerPlayable;
  friend class AnimationLayerMixerPlayable;
  friend class AnimationPlayableOutput;
  friend class Animator;
  friend class Animation;
  Playable(std::weak_ptr<detail::GraphData> g, detail::GraphData* raw, uint32_t index, uint32_t generation)
      : graph_(std::move(g)), raw_(raw), index_(index), generation_(generation) {}

  std::weak_ptr<detail::GraphData> graph_;
  detail::GraphData* raw_ = nullptr;  // the graph graph_ names, to be used only while graph_ has not expired
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

// The behaviour of a script node. Callbacks run on the main thread inside the evaluation.
class PlayableBehaviour {
 public:
  virtual ~PlayableBehaviour() = default;
  virtual void OnPlayableCreate(Playable playable) { (void)playable; }
  virtual void OnPlayableDestroy(Playable playable) { (void)playable; }
  virtual void OnGraphStart(Playable playable) { (void)playable; }
  virtual void OnGraphStop(Playable playable) { (void)playable; }
  // Step 1 of an evaluation, once per evaluation while the node is reached and playing.
  virtual void PrepareFrame(Playable playable, const FrameData& info) { (void)playable, (void)info; }
  // After the pose was written, once per evaluation while the node is reached and playing.
  virtual void ProcessFrame(Playable playable, const FrameData& info) { (void)playable, (void)info; }
};

class ScriptPlayable {
 public:
  // A script node with `inputCount` free inputs; OnPlayableCreate runs before this returns.
  static Playable Create(const PlayableGraph& graph, std::shared_ptr<PlayableBehaviour> behaviour, int inputCount = 0);
  // The behaviour of a script node (null for other nodes or an invalid handle).
  static std::shared_ptr<PlayableBehaviour> GetBehaviour(const Playable& p);
};

class AnimationClipPlayable {
 public:
  // A null clip is refused (logged): the result is Null.
  static Playable Create(const PlayableGraph& graph, std::shared_ptr<AnimationClip> clip);
  static std::shared_ptr<AnimationClip> GetAnimationClip(const Playable& p);
  // Foot inverse kinematics has no effect in this engine; the flag is kept for scripts that read it.
  static void SetApplyFootIK(const Playable& p, bool on);
  static bool GetApplyFootIK(const Playable& p);
};

class AnimationMixerPlayable {
 public:
  // With normalizeWeights the inputs' weights are divided by their sum when it is above 1.
  static Playable Create(const PlayableGraph& graph, int inputCount = 0, bool normalizeWeights = false);
};

class AnimationLayerMixerPlayable {
 public:
  static Playable Create(const PlayableGraph& graph, int inputCount = 0);
  // The layer then affects only the transforms the mask marks active (other properties are unmasked).
  static void SetLayerMaskFromAvatarMask(const Playable& p, int layer, std::shared_ptr<AvatarMask> mask);
  // Additive blending is not supported: an additive layer acts as override, with a warning.
  static void SetLayerAdditive(const Playable& p, int layer, bool additive);
  static bool IsLayerAdditive(const Playable& p, int layer);
};

class AnimationPlayableOutput {
 public:
  AnimationPlayableOutput() = default;
  // Replaces the animator's earlier output (of any graph). A null animator gives an output that plays
  // nothing until SetTarget.
  static AnimationPlayableOutput Create(const PlayableGraph& graph, std::string name, Animator* target);
  static AnimationPlayableOutput Null() { return AnimationPlayableOutput(); }

  bool IsValid() const;
  const std::string& GetName() const;
  Animator* GetTarget() const;
  void SetTarget(Animator* target);
  Playable GetSourcePlayable() const;
  void SetSourcePlayable(const Playable& source, int port = 0);
  float GetWeight() const;
  void SetWeight(float weight);

 private:
  friend class PlayableGraph;
  friend struct detail::GraphData;
  friend class Animator;
  AnimationPlayableOutput(std::weak_ptr<detail::GraphData> g, uint32_t index) : graph_(std::move(g)), index_(index) {}
  std::weak_ptr<detail::GraphData> graph_;
  uint32_t index_ = 0;
};

class PlayableGraph {
 public:
  PlayableGraph() = default;
  static PlayableGraph Create(std::string name = {});

  bool IsValid() const;
  void Destroy();
  const std::string& GetEditorName() const;
  void Play();
  void Stop();
  bool IsPlaying() const;
  DirectorUpdateMode GetTimeUpdateMode() const;
  void SetTimeUpdateMode(DirectorUpdateMode mode);
  // One evaluation by dt now (whatever the mode; a graph need not be playing to be evaluated by hand).
  void Evaluate(float dt = 0);
  // Connects output 0 of source into port `destinationPort` of destination (see Playable::ConnectInput).
  bool Connect(const Playable& source, int sourceOutputPort, const Playable& destination, int destinationPort);
  void Disconnect(const Playable& destination, int port);
  void DestroyPlayable(const Playable& p) { Playable(p).Destroy(); }
  void DestroySubgraph(const Playable& p) { Playable(p).DestroySubgraph(); }
  int GetOutputCount() const;
  AnimationPlayableOutput GetOutput(int index) const;
  int GetPlayableCount() const;
  // The nodes that feed no other node.
  int GetRootPlayableCount() const;
  Playable GetRootPlayable(int index) const;

  friend bool operator==(const PlayableGraph& a, const PlayableGraph& b) { return a.g_.lock() == b.g_.lock(); }

 private:
  friend class Playable;
  friend class ScriptPlayable;
  friend class AnimationClipPlayable;
  friend class AnimationMixerPlayable;
  friend class AnimationLayerMixerPlayable;
  friend class AnimationPlayableOutput;
  friend class Animator;
  friend class Animation;
  friend struct detail::GraphData;
  explicit PlayableGraph(std::weak_ptr<detail::GraphData> g) : g_(std::move(g)) {}
  std::weak_ptr<detail::GraphData> g_;
};

}  // namespace engine
