// PlayableAnimator: animates a unit on a layered animation graph of its own, without the animator's
// state-machine controller, from an authored AssetPlayableAnimator (asset_playable_animator.h).
//
//   template: {"type": "Animator"}, {"type": "PlayableAnimator",
//                                    "fields": {"asset_playable_animator": {"$asset": "HeroAnim"}}}
//   unit->GetComponent<PlayableAnimator>()->Crossfade("run", 1, 0, 0.2f, 0);   // or from the scripts
//
// The graph (named after the object, game time): the animator's output plays a script node running
// PlayableAmimatorDriver, fed by the controller's layer mixer, whose input n is the mixer of layer n
// (playable_state_layer.h) with that layer's avatar mask. Once per evaluation the driver's prepare-frame
// step updates every layer's states, then pushes the layer weights that changed.
//
// Init (also when the component wakes): finds the animator of the same object; one with a state-machine
// controller logs "PlayableAnimator: AnimatorController must be null <object name>" and builds nothing
// (controller stays none, the forwarding calls throw). A second Init destroys the first graph before it
// builds anew. The graph is destroyed with the component.
//
// Controller layers: the layer whose index is n stands at position n of state_layers (AddLayer grows the
// list and the mixer's inputs; positions in between stay empty) and feeds input n. Operations find their
// layer by position (GetLayer: "Layer index:<object> <n> is out of range! " or "... has destroyed!"
// warnings, no action) or by search (no message), as each one's comment says. AddLayer of an index that
// exists logs "layer:<n> has existed!" and changes nothing; a negative index logs the out-of-range warning;
// an index the layer mixer cannot take (engine::Playable::kMaxInputCount or more) throws std::out_of_range
// (a script error) before anything grows; RemoveLayer of an index no layer has throws std::out_of_range.
// Weights, speeds, times and parameters that are not finite numbers are refused with the animation
// setters' warning, the old value kept (the scripts' fields of these classes raise an error instead).
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/avatar_mask.h"
#include "engine/animation/playable_graph.h"
#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "units/asset_playable_animator.h"
#include "units/playable_animator_parameter.h"
#include "units/playable_state_layer.h"

namespace PlayableAnimation {

class PlayableAnimatorController {
 public:
  PlayableAnimatorController(const engine::PlayableGraph& graph, engine::GameObject* go);

  std::vector<std::shared_ptr<PlayableStateLayer>> state_layers;  // a position may be empty
  engine::PlayableGraph graph;
  engine::Playable layer_mixer;
  std::shared_ptr<PlayableAnimatorParameter> anim_params;
  std::shared_ptr<AssetPlayableAnimator> asset_playable_animator;  // kept for the scripts only
  engine::Ref<engine::GameObject> model_go;

  void SetAssetPlayableAnimator(const std::shared_ptr<AssetPlayableAnimator>& asset);
  void AddLayer(int layer_index, std::shared_ptr<engine::AvatarMask> avatar_mask);  // by search
  void RemoveLayer(int layer_index);                                                // by search
  std::shared_ptr<PlayableStateLayer> GetLayer(int layer_index) const;               // by position
  void SetLayerWeight(int layer_index, float weight);                               // position
  void SetLayerSpeed(float speed, int layer);                                       // position
  void AddState(const std::string& state_name, std::shared_ptr<engine::AnimationClip> clip, int layer);  // search
  void RemoveState(const std::string& state_name, int layer);                       // search
  void EnableState(const std::string& state_name, int layer) { EnableState(state_name, 0, layer); }
  void EnableState(const std::string& state_name, float fixed_time, int layer);     // search
  void DisableState(const std::string& state_name, int layer);                      // search
  void SetInputWeight(const std::string& state_name, float weight, int layer);      // search
  // Adds a missing state as a clip state first (a null clip logs the layer's error and plays nothing).
  void PlayAnim(const std::string& state_name, std::shared_ptr<engine::AnimationClip> clip, float speed,
                float start_time, float blend_time, int layer);                     // position
  void Crossfade(const std::string& state_name, float speed, float start_time, float blend_time, int layer);
  void PlayBlendTree(const std::string& state_name, float speed, float start_time, float blend_time, int layer) {
    Crossfade(state_name, speed, start_time, blend_time, layer);
  }
  void SetFloatParamValue(const std::string& name, float value) { anim_params->SetFloat(name, value); }
  void SetIntParamValue(const std::string& name, int value) { anim_params->SetInt(name, value); }
  void SetBoolParamValue(const std::string& name, bool value) { anim_params->SetBool(name, value); }
  // Clip states of every layer by name, the first layer's clip winning; blend trees left out.
  std::map<std::string, std::shared_ptr<engine::AnimationClip>> GetAllState() const;
  void Update(float delta_time) {
    UpdateStates(delta_time);
    UpdateLayers(delta_time);
  }
  void SetPlayableOutput(int output_port, int input_port, engine::Playable input_node);

  // The driver's steps.
  void UpdateStates(float delta_time);
  void UpdateLayers(float delta_time);

 private:
  std::shared_ptr<PlayableStateLayer> GetStateLayer(int layer_index) const;
  std::string ModelName() const;
};

// The behaviour of the graph's script node.
class PlayableAmimatorDriver final : public engine::PlayableBehaviour {
 public:
  explicit PlayableAmimatorDriver(std::shared_ptr<PlayableAnimatorController> c) : controller(std::move(c)) {}
  std::shared_ptr<PlayableAnimatorController> controller;

  void OnPlayableCreate(engine::Playable playable) override;
  void PrepareFrame(engine::Playable playable, const engine::FrameData& info) override;
};

class PlayableAnimator : public engine::Behaviour {
 public:
  PlayableAnimator() = default;
  // A copy keeps the authored asset only; it builds its own graph when it wakes.
  PlayableAnimator(const PlayableAnimator& other)
      : engine::Behaviour(other), asset_playable_animator(other.asset_playable_animator) {}
  ~PlayableAnimator() override;

  engine::PlayableGraph graph;
  engine::Ref<engine::Animator> animator;
  engine::Playable output_playable;
  std::shared_ptr<PlayableAnimatorController> controller;
  std::shared_ptr<AssetPlayableAnimator> asset_playable_animator;

  void Init();
  void Play() { output_playable.Play(); }
  void Pause() { output_playable.Pause(); }
  void SetUseUnscaledTime(bool use_unscaled_time);
  // The forwarding calls: throw std::runtime_error without a controller.
  void SetFloatParamValue(const std::string& name, float value) { Controller().SetFloatParamValue(name, value); }
  void SetLayerSpeed(float speed, int layer) { Controller().SetLayerSpeed(speed, layer); }
  void AddState(const std::string& state_name, std::shared_ptr<engine::AnimationClip> clip, int layer) {
    Controller().AddState(state_name, std::move(clip), layer);
  }
  void PlayAnim(const std::string& state_name, std::shared_ptr<engine::AnimationClip> clip, float speed,
                float start_time, float blend_time, int layer) {
    Controller().PlayAnim(state_name, std::move(clip), speed, start_time, blend_time, layer);
  }
  void Crossfade(const std::string& state_name, float speed, float start_time, float blend_time, int layer) {
    Controller().Crossfade(state_name, speed, start_time, blend_time, layer);
  }
  void PlayBlendTree(const std::string& state_name, float speed, float start_time, float blend_time, int layer) {
    Controller().PlayBlendTree(state_name, speed, start_time, blend_time, layer);
  }

 protected:
  void Awake() override { Init(); }
  void OnDestroy() override;

 private:
  PlayableAnimatorController& Controller();
};

}  // namespace PlayableAnimation
