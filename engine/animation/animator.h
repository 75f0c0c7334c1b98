// Animator: the component that animates its object's hierarchy, either from an AnimatorController (its own
// states, moved between by Play and CrossFade) or from a playable graph whose output targets it.
//
//   auto* a = go->AddComponent<Animator>();
//   a->SetRuntimeAnimatorController(controller);   // layer defaults start at once
//   a->CrossFade("walk", 0.15f);                   // 15 % of the current state's length
//   a->CrossFadeInFixedTime("hit", 0.1f, 0, 0.25f); // 0.1 s fade, "hit" starts 0.25 s in
//
// Every frame, in the Animation phase (after Update and the routines, before LateUpdate): the playing
// graphs (by game or unscaled time, in creation order), then the animators with a controller that are
// enabled and active (by deltaTime, or unscaledDeltaTime in UnscaledTime mode, × speed), then the legacy
// Animation components. An animator driven by a graph output ignores its controller. Update(dt) evaluates
// by hand at once (also while disabled): the controller's states, or for a graph-driven animator its own
// output only (the graph's other outputs neither advance nor fire).
//
// States: StringToHash is CRC-32 of the name; a state is found by its name's hash or by the hash of
// "<layer name>.<state name>". Play and the cross-fades take layer -1 for "the first layer with that
// state". Cross-fades are linear; a new one during a fade first settles on the heavier of the two states.
// A normalised duration or offset is a fraction of a length (the duration of the current state, else the
// target's; the offset of the target's). A missing state logs "Animator.Play: the state 'name' could not
// be found (layer L)" style warnings (the name as given; a call by hash gives the hash) and changes
// nothing; a non-finite argument is refused and logged.
//
// Events: a clip event fires for the step's time range [a, b), once per loop crossed (a clip that does not
// loop fires its end events as it arrives there; setting a time fires none). A step over more loops than
// make about 10000 events fires those of its last loops only; one among loop numbers past 2^53 or to an
// infinite time, where loops can no longer be told apart, fires each event once. They reach the handlers that
// components of the animator's object registered by name (animation_bindings.h), after the pose is
// written, in time order, with the clip's weight and the state record: the animator's state for a
// controller, the clip node's for a graph. For a graph-driven animator "the current state of layer 0" is
// the heaviest clip node under input 0 of the first layer mixer (else under the output), both taken after
// the advance, so an event of that clip carries a record equal to GetCurrentAnimatorStateInfo(0).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/animator_state_info.h"
#include "engine/animation/playable_graph.h"
#include "engine/core/behaviour.h"

namespace engine {

namespace detail {
class PoseBindings;
}

enum class AnimatorUpdateMode : int { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };

class Animator final : public Behaviour {
 public:
  Animator();
  Animator(const Animator& other);
  ~Animator() override;

  const std::shared_ptr<AnimatorController>& runtimeAnimatorController() const { return controller_; }
  // Starts every layer in its default state (time 0); null clears the states.
  void SetRuntimeAnimatorController(std::shared_ptr<AnimatorController> c);
  float speed() const { return speed_; }
  void SetSpeed(float speed);
  AnimatorUpdateMode updateMode() const { return update_mode_; }
  void SetUpdateMode(AnimatorUpdateMode mode) { update_mode_ = mode; }
  int layerCount() const;
  std::string GetLayerName(int layer) const;
  int GetLayerIndex(std::string_view name) const;
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);

  // Advances by dt (× speed) and evaluates now.
  void Update(float dt);
  // Forgets the bound properties and the rest pose; the next evaluation binds afresh.
  void Rebind();

  static int StringToHash(std::string_view name) { return AnimatorStateInfo::StringToHash(name); }
  bool HasState(int layer, int stateHash) const;
  void Play(std::string_view state, int layer = -1, float normalizedTime = kUnset);
  void Play(int stateHash, int layer = -1, float normalizedTime = kUnset);
  void PlayInFixedTime(std::string_view state, int layer = -1, float fixedTime = kUnset);
  void CrossFade(std::string_view state, float normalizedTransitionDuration, int layer = -1,
                 float normalizedTimeOffset = kUnset);
  void CrossFade(int stateHash, float normalizedTransitionDuration, int layer = -1, float normalizedTimeOffset = kUnset);
  void CrossFadeInFixedTime(std::string_view state, float fixedTransitionDuration, int layer = -1,
                            float fixedTimeOffset = 0);
  void CrossFadeInFixedTime(int stateHash, float fixedTransitionDuration, int layer = -1, float fixedTimeOffset = 0);

  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
  bool IsInTransition(int layer) const;

  // Parameters: a missing name, or one of another type, logs a warning and changes nothing.
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  int parameterCount() const { return static_cast<int>(params_.size()); }

  // The output that drives this animator, invalid when none.
  AnimationPlayableOutput playableOutput() const;
  bool hasBoundPlayables() const { return playableOutput().IsValid(); }

  static constexpr float kUnset = -std::numeric_limits<float>::infinity();

  // Internal: the frame pass and the graph evaluation.
  void FrameStep();
  detail::PoseBindings& bindings();
  void SetDrivingOutput(std::weak_ptr<detail::GraphData> g, uint32_t output);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  using Behaviour::Update;  // the per-frame callback; the animator runs in the Animation phase instead
  // The by-hash work; `name` is the state's name when the caller gave one (for the warnings), else empty.
  void PlayState(int hash, std::string_view name, int layer, float normalizedTime);
  void CrossFadeState(int hash, std::string_view name, float normalizedDuration, int layer, float normalizedOffset);
  void CrossFadeFixedState(int hash, std::string_view name, float duration, int layer, float offset);
  struct Param {
    AnimatorControllerParameter def;
    float f = 0;
    int i = 0;
    bool b = false;
  };
  struct Slot {
    int state = -1;      // index in the controller layer's states
    Playable node;       // its clip node
    double time = 0;     // seconds in the state
    double prev = 0;
  };
  struct Layer {
    Slot cur, next;
    float fade_duration = 0;  // seconds; 0 when not fading
    float fade_elapsed = 0;
    float weight = 0;
    Playable mixer;
    // Per state of the controller layer, computed once: hashes and the speed parameter's index.
    std::vector<int> full, short_, tag, speed_param;
  };

  void BuildGraph();
  void Advance(float dt);
  void SyncNodes();
  int FindLayerFor(int hash, int layer, int* state) const;
  void StartState(int layer, int state, double time, const char* op);
  void StartFade(int layer, int state, float duration, double offset);
  AnimatorStateInfo StateInfo(int layer, const Slot& s) const;
  float SpeedOf(int layer, int state) const;
  const Param* FindParam(std::string_view name, AnimatorControllerParameterType type, const char* op) const;

  std::shared_ptr<AnimatorController> controller_;
  float speed_ = 1;
  AnimatorUpdateMode update_mode_ = AnimatorUpdateMode::Normal;
  std::vector<Param> params_;
  std::vector<Layer> layers_;
  PlayableGraph own_graph_;
  Playable layer_mixer_;
  std::weak_ptr<detail::GraphData> driving_graph_;
  uint32_t driving_output_ = 0;
  std::unique_ptr<detail::PoseBindings> bindings_;
};

// AnimationState: one named clip of a legacy Animation component.
struct AnimationState {
  std::string name;
  std::shared_ptr<AnimationClip> clip;
  double time = 0;
  float speed = 1;
  float weight = 0;
  bool enabled = false;
  // Fade in progress (CrossFade): target weight and weight change per second.
  float fadeTarget = 0;
  float fadeSpeed = 0;
  double prevTime = 0;
  float length() const;
  float normalizedTime() const { return length() > 0 ? static_cast<float>(time / length()) : 0.0f; }
  bool looping() const;
};

// Animation: the legacy component, a plain list of named clips played one at a time or cross-faded.
//
//   anim->AddClip(clip, "idle");  anim->Play("idle");  anim->CrossFade("run", 0.3f);
//
// Play stops every other state and starts the named one at time 0 with weight 1; CrossFade fades the named
// one in and every other one out over fadeLength seconds (linear), stopping them at weight 0. A clip that
// does not loop stops at its end (its last pose stays). Evaluated after the animators, by deltaTime.
// Unknown names log "Animation.Play: ... not found" and change nothing; IsPlaying(name) is then false.
class Animation final : public Behaviour {
 public:
  Animation();
  Animation(const Animation& other);
  ~Animation() override;

  const std::shared_ptr<AnimationClip>& clip() const { return clip_; }
  void SetClip(std::shared_ptr<AnimationClip> c) { clip_ = std::move(c); }
  bool playAutomatically() const { return play_automatically_; }
  void SetPlayAutomatically(bool on) { play_automatically_ = on; }
  WrapMode wrapMode() const { return wrap_mode_; }
  void SetWrapMode(WrapMode m) { wrap_mode_ = m; }

  // A clip under a name (its own name when empty); a name taken replaces that state's clip.
  void AddClip(std::shared_ptr<AnimationClip> clip, std::string name = {});
  void RemoveClip(std::string_view name);
  int GetClipCount() const { return static_cast<int>(states_.size()); }
  AnimationState* GetState(std::string_view name);
  const std::vector<AnimationState>& states() const { return states_; }

  bool Play();  // the default clip
  bool Play(std::string_view name);
  void CrossFade(std::string_view name, float fadeLength = 0.3f);
  void Stop();
  void Stop(std::string_view name);
  bool isPlaying() const;
  bool IsPlaying(std::string_view name) const;

  void FrameStep();
  detail::PoseBindings& bindings();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void Advance(float dt);
  void EnsureGraph();
  void Evaluate(float dt);
  std::shared_ptr<AnimationClip> clip_;
  bool play_automatically_ = true;
  WrapMode wrap_mode_ = WrapMode::Default;
  std::vector<AnimationState> states_;
  PlayableGraph own_graph_;
  Playable mixer_;
  std::vector<Playable> nodes_;
  std::unique_ptr<detail::PoseBindings> bindings_;
  bool stop_after_ = false;
};

}  // namespace engine
