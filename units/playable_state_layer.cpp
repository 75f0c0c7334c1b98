/*
 * Runs one animation layer: it holds named states, gives the active ones an input slot on the
 * layer's mixer and blends them by weight. state_dict has every state, active_state_dict those
 * with a slot, and index2state_list records which name sits in which slot, an empty name meaning
 * free. EnableState and Crossfade set weights, fades and flags and hand out slots, but connect
 * nothing. UpdateStates then moves the fades, connects or disconnects nodes, shares out the
 * weights and frees the slots of disabled states.
 */
#include "units/playable_state_layer.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/math/mathf.h"

namespace PlayableAnimation {

namespace Mathf = engine::Mathf;
using engine::Debug;
using engine::Playable;
using engine::WrapMode;

// ---- PlayableStateInfo ----

PlayableStateInfo::PlayableStateInfo(std::string name, bool blendtree, std::shared_ptr<engine::AnimationClip> c,
                                     std::shared_ptr<PlayableBlendTree> blend_tree, float speed,
                                     const engine::PlayableGraph& graph)
    : is_blendtree(blendtree), state_name(std::move(name)) {
  // A blend tree is played through its own mixer and counts as looping, so the end test for
  // once-only states in UpdateStates passes it by.
  if (blendtree) {
    blend_tree_info = std::make_shared<BlendTreeInfo>(graph, std::move(blend_tree));
    playable = blend_tree_info->mixer;
    wrap_mode = WrapMode::Loop;
    return;
  }
  clip = std::move(c);
  playable = engine::AnimationClipPlayable::Create(graph, clip);
  engine::AnimationClipPlayable::SetApplyFootIK(playable, false);
  playable.SetSpeed(speed);
  // Only a clip that ends by itself gets its length as duration. SetTime compares against it: with
  // a 2 second clip, SetTime(2) marks the node done and SetTime(1.5) does not.
  if (clip && (!clip->isLooping() || clip->wrapMode() == WrapMode::Once)) playable.SetDuration(clip->length());
  wrap_mode = clip ? clip->wrapMode() : WrapMode::Default;
}

float PlayableStateInfo::GetTime() {
  if (!is_time_update) {
    cur_time = static_cast<float>(playable.GetTime());
    is_time_update = true;
  }
  return cur_time;
}

void PlayableStateInfo::SetTime(float time) {
  if (!engine::FiniteOrRefused(time, "PlayableStateInfo.SetTime", "time")) return;
  cur_time = time;
  if (is_blendtree && blend_tree_info) {
    blend_tree_info->SetTime(time);
  } else {
    playable.SetTime(time);
  }
  // Worked out anew each time, so moving back from the end clears the done mark.
  playable.SetDone(playable.GetDuration() <= cur_time);
}

// Only sets flags; UpdateStates later plays and connects the node.
void PlayableStateInfo::Enable() {
  if (empty() || enabled) return;
  enabled = true;
  is_enable_dirty = true;
}

void PlayableStateInfo::Disable() {
  if (!enabled) return;
  enabled = false;
  is_enable_dirty = true;
}

void PlayableStateInfo::Play() {
  if (!empty()) playable.Play();
}

void PlayableStateInfo::Stop() {
  fade_speed = 0;
  ForceWeight(0);
  Disable();
  SetTime(0);
  // Comes after SetTime(0), which would mark a node of zero duration as done because 0 <= 0.
  playable.SetDone(false);
}

// Ends a running fade as well, unlike SetWeight, which leaves the fade to go on from the new
// weight.
void PlayableStateInfo::ForceWeight(float w) {
  if (empty() || !engine::FiniteOrRefused(w, "PlayableStateInfo.ForceWeight", "weight")) return;
  fading = false;
  fade_speed = 0;
  target_weight = weight = w;
  is_weight_dirty = true;
}

void PlayableStateInfo::SetWeight(float w) {
  if (!engine::FiniteOrRefused(w, "PlayableStateInfo.SetWeight", "weight")) return;
  weight = w;
  is_weight_dirty = true;
}

void PlayableStateInfo::FadeTo(float w, float speed) {
  // An infinite speed is a fade that lands at once; no number is no speed at all.
  if (!engine::FiniteOrRefused(w, "PlayableStateInfo.FadeTo", "weight")) return;
  if (std::isnan(speed)) {
    engine::FiniteOrRefused(speed, "PlayableStateInfo.FadeTo", "speed");
    return;
  }
  fade_speed = speed;
  fading = speed != 0 && !std::isnan(speed);
  target_weight = w;
}

void PlayableStateInfo::DestroyPlayable() {
  if (playable.IsValid()) playable.DestroySubgraph();
}

// ---- PlayableStateLayer ----

PlayableStateLayer::PlayableStateLayer(int index, const engine::PlayableGraph& graph,
                                       std::shared_ptr<PlayableAnimatorParameter> param)
    : layer_index(index), graph_(graph), anim_params_(std::move(param)) {
  mixer_ = engine::AnimationMixerPlayable::Create(graph_, 1, true);
}

void PlayableStateLayer::AddState(const std::string& state_name, bool is_blendtree,
                                  std::shared_ptr<engine::AnimationClip> clip,
                                  std::shared_ptr<PlayableBlendTree> blendtree, float speed) {
  if (state_dict.Contains(state_name)) {
    Debug::LogWarning("Add state fail, state:" + state_name + " has existed!");
    return;
  }
  if (is_blendtree && !blendtree) {
    Debug::LogError("Add state fail, blendtree is null");
    return;
  }
  if (!is_blendtree && !clip) {
    Debug::LogError("Add state fail, clip is null");
    return;
  }
  auto state = std::make_shared<PlayableStateInfo>(state_name, is_blendtree, std::move(clip), std::move(blendtree),
                                                   speed, graph_);
  state->Pause();
  state_dict.Add(state_name, std::move(state));
}

void PlayableStateLayer::RemoveState(const std::string& state_name) {
  auto* found = state_dict.Find(state_name);
  if (!found) {
    Debug::LogError("Remove state fail, state:" + state_name + " is not existing!");
    return;
  }
  std::shared_ptr<PlayableStateInfo> state = *found;
  // An active state gives its slot back first, so no slot names a state whose nodes are gone.
  if (active_state_dict.Contains(state_name)) {
    DisconnectInput(*state);
    InactiveState(state);
  }
  state->DestroyPlayable();
  state_dict.Remove(state_name);
}

std::shared_ptr<PlayableStateInfo> PlayableStateLayer::FindState(const std::string& state_name) const {
  auto* found = state_dict.Find(state_name);
  return found ? *found : nullptr;
}

void PlayableStateLayer::EnableState(const std::string& state_name, float start_time) {
  std::shared_ptr<PlayableStateInfo> state = FindState(state_name);
  if (!state) return;
  // Comes first because it stops this state too if it is active; the lines below then start it
  // afresh in the slot it keeps.
  StopAllState();
  state->Enable();
  state->ForceWeight(1);
  state->SetTime(start_time);
  ActiveState(state);
}

void PlayableStateLayer::DisableState(const std::string& state_name) {
  if (auto* found = state_dict.Find(state_name)) (*found)->Disable();
}

void PlayableStateLayer::StopAllState() {
  for (const auto& [name, state] : active_state_dict) state->Stop();
}

// Takes the first free slot before adding one: with idle, empty, run the new state gets slot 1,
// and only a full list grows the mixer. The connection follows in UpdateStates.
void PlayableStateLayer::ActiveState(const std::shared_ptr<PlayableStateInfo>& state) {
  if (!state || active_state_dict.Contains(state->state_name)) return;
  int slot = -1;
  for (size_t i = 0; i < index2state_list.size(); ++i)
    if (index2state_list[i].empty()) {
      slot = static_cast<int>(i);
      break;
    }
  if (slot < 0) {
    slot = static_cast<int>(index2state_list.size());
    index2state_list.push_back(state->state_name);
    mixer_.SetInputCount(static_cast<int>(index2state_list.size()));
  } else {
    index2state_list[slot] = state->state_name;
  }
  state->index = slot;
  active_state_dict.Add(state->state_name, state);
}

// Clears the name but keeps the position, since the other states' indices are also their mixer
// inputs.
void PlayableStateLayer::InactiveState(const std::shared_ptr<PlayableStateInfo>& state) {
  if (!state || !active_state_dict.Contains(state->state_name)) return;
  if (state->index >= 0 && state->index < static_cast<int>(index2state_list.size()))
    index2state_list[state->index].clear();
  active_state_dict.Remove(state->state_name);
}

void PlayableStateLayer::SetupLerp(PlayableStateInfo& state, float target_weight, float time) {
  // Weight per second: going from 0.25 to 1 in 0.5 seconds gives 1.5.
  const float speed = time == 0 ? std::numeric_limits<float>::infinity() : std::fabs(state.weight - target_weight) / time;
  // Keeps a faster fade to the same target. If Crossfade is repeated with a blend of 0.2 while the
  // weight is 0.5, the new speed is 2.5 against the running 5; taking it would slow the fade at
  // every call.
  if (state.fading && Mathf::Approximately(state.target_weight, target_weight) && speed < state.fade_speed) return;
  state.FadeTo(target_weight, speed);
  // No fade and no weight: an active state sent towards 0 that is already there is stopped at
  // once.
  if (!state.fading && state.weight == 0) state.Stop();
}

void PlayableStateLayer::Crossfade(const std::string& state_name, float start_time, float blend_time,
                                   bool is_normalnize) {
  if (!(blend_time > 0)) blend_time = 0;  // negative and not-a-number blend times count as 0
  if (blend_time == 0) {
    EnableState(state_name, start_time);
    return;
  }
  std::shared_ptr<PlayableStateInfo> target = FindState(state_name);
  if (!target) throw std::out_of_range("PlayableStateLayer.Crossfade: state:" + state_name + " is not existing!");
  const float normalised = Mathf::Clamp01(blend_time);
  for (const auto& [name, state] : active_state_dict) {
    if (name == state_name) continue;
    // With is_normalnize the blend time is a fraction of each state's own duration: 0.25 of a 2
    // second state is 0.5 seconds, and fractions above 1 count as 1.
    SetupLerp(*state, 0, is_normalnize ? normalised * state->GetDuration() : blend_time);
  }
  target->Enable();
  // Restarts the target even if it is already playing, while its weight fades on from where it
  // stands.
  target->SetTime(start_time);
  SetupLerp(*target, 1, is_normalnize ? normalised * target->GetDuration() : blend_time);
  ActiveState(target);
}

void PlayableStateLayer::SetInputWeight(const std::string& state_name, float w) {
  if (auto* found = state_dict.Find(state_name)) (*found)->SetWeight(w);
}

void PlayableStateLayer::Release() {
  // Goes over all states, since those without a slot are not connected to the mixer and would
  // outlive its subgraph.
  for (const auto& [name, state] : state_dict) state->DestroyPlayable();
  if (mixer_.IsValid()) mixer_.DestroySubgraph();
}

void PlayableStateLayer::SetPlayableOutput(int output_port, int input_port, Playable input_node) {
  graph_.Connect(mixer_, output_port, input_node, input_port);
  input_node.SetInputWeight(input_port, 1);
}

void PlayableStateLayer::ConnectInput(const PlayableStateInfo& state) {
  graph_.Connect(state.playable, 0, mixer_, state.index);
}

void PlayableStateLayer::DisconnectInput(const PlayableStateInfo& state) {
  if (mixer_.IsInputConnected(state.index)) graph_.Disconnect(mixer_, state.index);
}

void PlayableStateLayer::UpdateStates(float delta_time) {
  bool any_dirty = false;
  float sum = 0;
  for (const auto& [name, sp] : active_state_dict) {
    PlayableStateInfo& state = *sp;
    state.InvalidateTime();
    if (state.fading) {
      // An infinite speed lands on the target whatever the step (inf × 0 would be no number).
      const float to = std::isinf(state.fade_speed)
                           ? state.target_weight
                           : Mathf::MoveTowards(state.weight, state.target_weight, state.fade_speed * delta_time);
      state.SetWeight(to);
      if (Mathf::Approximately(state.weight, state.target_weight)) {
        // Snaps to the exact target, so a finished fade-out is exactly 0 and passes the test
        // below.
        state.ForceWeight(state.target_weight);
        if (state.weight == 0) state.Stop();
      }
    }
    if (state.enabled) {
      if (state.wrap_mode == WrapMode::Once) {
        const bool done = state.IsDone();
        const float speed = state.GetSpeed();
        const float time = state.GetTime();
        const float duration = state.GetDuration();
        // Forward play ends at the duration, backward play below 0. The values are read before
        // Stop, which resets the time to 0.
        if (done || (speed < 0 && time < 0) || (speed >= 0 && time >= duration)) {
          state.Stop();
          DisconnectInput(state);
        }
      }
      if (state.is_blendtree && state.blend_tree_info && anim_params_)
        state.blend_tree_info->CalBlendTreeWeight(*anim_params_);
    }
    if (state.is_enable_dirty) {
      if (state.enabled) {
        state.Play();
      } else {
        state.Pause();
      }
      // A state stopped and enabled again between two updates is still connected, so both sides
      // are compared before the graph is touched.
      const bool connected = mixer_.IsInputConnected(state.index);
      if (connected && !state.enabled) {
        DisconnectInput(state);
      } else if (!connected && state.enabled) {
        ConnectInput(state);
      }
    }
    any_dirty = any_dirty || state.is_weight_dirty;
    sum += state.weight;
    state.ResetDirtyFlags();
    // Only noted here, because InactiveState removes entries from the dictionary this loop is
    // walking.
    if (!state.enabled) inactive_state_list_.push_back(sp);
  }
  // One changed weight shifts every share, so all active inputs are written: weights 0.5 and 1 sum
  // to 1.5 and become about 0.33 and 0.67. A sum of 0 gives 0 instead of a division by zero.
  if (any_dirty)
    for (const auto& [name, state] : active_state_dict)
      mixer_.SetInputWeight(state->index, sum > 0 ? state->weight / sum : 0.0f);
  for (const auto& s : inactive_state_list_) InactiveState(s);
  inactive_state_list_.clear();
}

}  // namespace PlayableAnimation
