// One animation layer of a unit's controller: its states (a clip or a blend tree each), the mixer node
// into which it connects those that play or fade, cross-fades with per-state fade speeds, and the
// per-evaluation update that moves the fades, stops what finished and renormalises the weights.
//
//   PlayableStateLayer layer(0, graph, params);
//   layer.AddState("idle", false, idleClip, nullptr, 1);   // created paused, not connected
//   layer.EnableState("idle", 0);                          // at weight 1 at once; every other state stops
//   layer.Crossfade("run", 0, 0.25f, false);               // idle fades out, run in, over 0.25 s
//   layer.Update(dt);                                      // the controller's driver, once per evaluation
//
// Slots: a state that plays or fades holds an input slot of the mixer (index2state_list names the state
// in each slot; an empty text is a free slot). Slots are taken at once, connected at the next update,
// and freed at the end of the update in which the state is found disabled, so the mixer's input count
// stays at the largest number of states active together.
// Fades: speed = |weight − target| / time (infinite for time 0), so every fade of a cross-fade ends at
// once, whatever the weight it starts from; a repeated cross-fade never slows a running fade to the same
// target. A negative or not-a-number blend time counts as 0; an infinite speed lands on its target even
// in an update of step 0. A once-clip stops in the first update that sees its time past its end (or
// below 0 at a negative speed). Mixer weights are written only in updates in which a weight changed.
// Crossfade with a blend time to a name the layer lacks throws std::out_of_range before changing
// anything; RemoveState of an active state disconnects it and frees its slot before destroying its nodes.
// Messages: "Add state fail, state:<name> has existed!" (warning), "Add state fail, blendtree is null",
// "Add state fail, clip is null", "Remove state fail, state:<name> is not existing!" (errors).
// The update allocates nothing. Main thread only: the update runs inside the graph's evaluation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/slot_order_map.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_curve.h"
#include "engine/animation/playable_graph.h"
#include "units/blend_tree_info.h"
#include "units/playable_animator_parameter.h"

namespace PlayableAnimation {

class PlayableStateInfo {
 public:
  PlayableStateInfo(std::string state_name, bool is_blendtree, std::shared_ptr<engine::AnimationClip> clip,
                    std::shared_ptr<PlayableBlendTree> blend_tree, float speed, const engine::PlayableGraph& graph);

  // What every update reads comes first, on one cache line: a frame updates every active state of
  // every unit, and waits on memory more than on arithmetic.
  int index = 0;
  bool fading = false;
  bool enabled = false;
  bool is_blendtree = false;
  bool is_weight_dirty = false;
  bool is_enable_dirty = false;
  bool is_time_update = false;
  engine::WrapMode wrap_mode = engine::WrapMode::Default;
  float target_weight = 0;
  float weight = 0;
  float fade_speed = 0;
  float cur_time = 0;
  std::shared_ptr<BlendTreeInfo> blend_tree_info;
  std::shared_ptr<engine::AnimationClip> clip;
  engine::Playable playable;
  std::string state_name;

  // Neither a clip nor a blend tree: cannot be enabled, played or force-weighted.
  bool empty() const { return !clip && !blend_tree_info; }

  void InvalidateTime() { is_time_update = false; }
  bool IsDone() const { return playable.IsDone(); }
  float GetSpeed() const { return playable.GetSpeed(); }
  void SetSpeed(float value) { playable.SetSpeed(value); }
  float GetDuration() const { return static_cast<float>(playable.GetDuration()); }
  float GetTime();
  void SetTime(float time);
  void Enable();
  void Disable();
  void Pause() { playable.Pause(); }
  void Play();
  void Stop();
  void ForceWeight(float weight);
  void SetWeight(float w);
  void FadeTo(float weight, float speed);
  void DestroyPlayable();
  void ResetDirtyFlags() {
    is_weight_dirty = false;
    is_enable_dirty = false;
  }
};

class PlayableStateLayer {
 public:
  using StateMap = AssetBundles::SlotOrderMap<std::shared_ptr<PlayableStateInfo>>;

  PlayableStateLayer(int layer_index, const engine::PlayableGraph& graph,
                     std::shared_ptr<PlayableAnimatorParameter> param);

  // Dictionary order: a new entry takes the most recently freed slot of the map.
  StateMap state_dict;
  StateMap active_state_dict;
  std::vector<std::string> index2state_list;
  int layer_index = 0;
  float weight = 0;
  bool is_layer_weight_dirty = false;

  void AddState(const std::string& state_name, bool is_blendtree, std::shared_ptr<engine::AnimationClip> clip,
                std::shared_ptr<PlayableBlendTree> blendtree, float speed);
  void RemoveState(const std::string& state_name);
  bool IsStateExit(const std::string& state_name) const { return state_dict.Contains(state_name); }
  std::shared_ptr<PlayableStateInfo> FindState(const std::string& state_name) const;
  void EnableState(const std::string& state_name, float start_time);
  void DisableState(const std::string& state_name);
  void StopAllState();
  void ActiveState(const std::shared_ptr<PlayableStateInfo>& state);
  void InactiveState(const std::shared_ptr<PlayableStateInfo>& state);
  void Crossfade(const std::string& state_name, float start_time, float blend_time, bool is_normalnize);
  void SetInputWeight(const std::string& state_name, float weight);
  void Update(float delta_time) { UpdateStates(delta_time); }
  void Release();
  void SetPlayableOutput(int output_port, int input_port, engine::Playable input_node);
  void SetLayerSpeed(float speed) { mixer_.SetSpeed(speed); }

  const engine::Playable& mixer() const { return mixer_; }
  const engine::PlayableGraph& graph() const { return graph_; }

 private:
  void UpdateStates(float delta_time);
  void ConnectInput(const PlayableStateInfo& state);
  void DisconnectInput(const PlayableStateInfo& state);
  void SetupLerp(PlayableStateInfo& state, float target_weight, float time);

  engine::PlayableGraph graph_;
  engine::Playable mixer_;
  std::shared_ptr<PlayableAnimatorParameter> anim_params_;
  std::vector<std::shared_ptr<PlayableStateInfo>> inactive_state_list_;
};

}  // namespace PlayableAnimation
