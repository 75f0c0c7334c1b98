/*
 * Plays clips by name on one object, holding each clip in a state with its own time, speed, weight
 * and fade. Play, CrossFade and Stop edit these states; the object follows when FrameStep runs
 * Advance, which moves times and weights, and then Evaluate, which copies them into a private
 * playable graph and applies the blend. The graph has one mixer input per state in the same order,
 * so a change to the list of clips throws it away and EnsureGraph builds it again.
 */
#include <cmath>

#include "engine/animation/animator.h"
#include "engine/animation/detail/animation_lists.h"
#include "engine/animation/detail/graph_data.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace engine {

float AnimationState::length() const { return clip ? clip->length() : 0.0f; }
bool AnimationState::looping() const { return clip && clip->isLooping(); }

Animation::Animation() = default;

Animation::Animation(const Animation& other)
    : Behaviour(other),
      clip_(other.clip_),
      play_automatically_(other.play_automatically_),
      wrap_mode_(other.wrap_mode_) {
  // Only clip and name are carried over, so the copy's states start unplayed and it builds a graph
  // of its own.
  for (const auto& s : other.states_) AddClip(s.clip, s.name);
}

Animation::~Animation() {
  detail::AnimationList().Remove(this);
  if (own_graph_.IsValid()) own_graph_.Destroy();
}

void Animation::Awake() {
  detail::HookAnimationPhase();
  detail::AnimationList().Add(this);
  if (clip_ && !GetState(clip_->name())) AddClip(clip_);
}

void Animation::Start() {
  if (play_automatically_ && clip_) Play();
}

void Animation::OnDestroy() {
  detail::AnimationList().Remove(this);
  if (own_graph_.IsValid()) own_graph_.Destroy();
}

detail::PoseBindings& Animation::bindings() {
  if (!bindings_) bindings_ = std::make_unique<detail::PoseBindings>(gameObject());
  return *bindings_;
}

void Animation::EnsureGraph() {
  if (own_graph_.IsValid()) return;
  own_graph_ = PlayableGraph::Create(gameObject() ? gameObject()->name() : std::string("Animation"));
  detail::GraphData::Lock(own_graph_)->internal = true;
  mixer_ = AnimationMixerPlayable::Create(own_graph_, 0, false);
  nodes_.clear();
  for (const auto& s : states_) {
    Playable n = AnimationClipPlayable::Create(own_graph_, s.clip);
    detail::GraphData::Lock(own_graph_)->Node(n)->legacy = true;
    // Inputs are added in state order, so input i, nodes_[i] and states_[i] belong together;
    // Evaluate sets the real weights.
    mixer_.AddInput(n, 0, 0.0f);
    nodes_.push_back(n);
  }
}

void Animation::AddClip(std::shared_ptr<AnimationClip> clip, std::string name) {
  if (!clip) {
    Debug::LogWarning("Animation.AddClip: the clip is null");
    return;
  }
  if (name.empty()) name = clip->name();
  // A known name keeps its state, with time and weight, and only swaps the clip. The graph still
  // has to go, since its node was made from the old clip.
  if (AnimationState* s = GetState(name)) {
    s->clip = std::move(clip);
  } else {
    AnimationState st;
    st.name = std::move(name);
    st.clip = std::move(clip);
    states_.push_back(std::move(st));
  }
  // Nodes follow the state list; rebuilt on the next use.
  if (own_graph_.IsValid()) own_graph_.Destroy();
  own_graph_ = PlayableGraph();
}

void Animation::RemoveClip(std::string_view name) {
  auto it = std::find_if(states_.begin(), states_.end(), [&](const AnimationState& s) { return s.name == name; });
  if (it == states_.end()) return;
  states_.erase(it);
  if (own_graph_.IsValid()) own_graph_.Destroy();
  own_graph_ = PlayableGraph();
}

// The pointer leads into states_, so do not keep it across AddClip or RemoveClip.
AnimationState* Animation::GetState(std::string_view name) {
  for (auto& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

bool Animation::Play() {
  if (!clip_) {
    Debug::LogWarning("Animation.Play: there is no default clip");
    return false;
  }
  if (!GetState(clip_->name())) AddClip(clip_);
  return Play(clip_->name());
}

bool Animation::Play(std::string_view name) {
  AnimationState* target = GetState(name);
  if (!target) {
    Debug::LogWarning("Animation.Play: the animation state " + std::string(name) + " could not be played because it couldn't be found");
    return false;
  }
  // A hard switch: every state drops out at once, and clearing fadeSpeed ends a running cross-fade
  // that would go on moving the weights.
  for (auto& s : states_) {
    s.enabled = false;
    s.weight = 0;
    s.fadeSpeed = 0;
  }
  target->enabled = true;
  target->weight = target->fadeTarget = 1;
  target->time = target->prevTime = 0;
  return true;
}

void Animation::CrossFade(std::string_view name, float fadeLength) {
  AnimationState* target = GetState(name);
  if (!target) {
    Debug::LogWarning("Animation.CrossFade: the animation state " + std::string(name) + " could not be found");
    return;
  }
  // NaN would slip past the <= 0 test below and spoil the weights, so it is refused first.
  if (!std::isfinite(fadeLength)) {
    Debug::LogWarning("Animation.CrossFade: the fade length is not a finite number; refused");
    return;
  }
  if (fadeLength <= 0) {
    Play(name);
    return;
  }
  // Each playing state fades from its present weight to 0 in fadeLength seconds: weight 0.8 over
  // 0.4 s gives a fadeSpeed of 2 per second.
  for (auto& s : states_) {
    if (&s == target || !s.enabled) continue;
    s.fadeTarget = 0;
    s.fadeSpeed = s.weight / fadeLength;
  }
  // A target already playing keeps its time and weight, so fading to it again does not restart the
  // clip.
  if (!target->enabled) {
    target->enabled = true;
    target->weight = 0;
    target->time = target->prevTime = 0;
  }
  target->fadeTarget = 1;
  target->fadeSpeed = (1 - target->weight) / fadeLength;
}

void Animation::Stop() {
  for (auto& s : states_) {
    s.enabled = false;
    s.weight = 0;
    s.time = s.prevTime = 0;
  }
}

void Animation::Stop(std::string_view name) {
  if (AnimationState* s = GetState(name)) {
    s->enabled = false;
    s->weight = 0;
    s->time = s->prevTime = 0;
  }
}

bool Animation::isPlaying() const {
  for (const auto& s : states_)
    if (s.enabled) return true;
  return false;
}

bool Animation::IsPlaying(std::string_view name) const {
  for (const auto& s : states_)
    if (s.name == name) return s.enabled;
  return false;
}

void Animation::Advance(float dt) {
  stop_after_ = false;
  for (auto& s : states_) {
    if (!s.enabled) continue;
    s.prevTime = s.time;
    s.time += static_cast<double>(dt) * s.speed;
    if (s.fadeSpeed > 0) {
      float step = s.fadeSpeed * dt;
      // The last step snaps to the target instead of overshooting: with fadeSpeed 2 and dt 0.1 the
      // step is 0.2, so a weight of 0.1 fading to 0 lands on 0.
      s.weight = std::fabs(s.fadeTarget - s.weight) <= step ? s.fadeTarget : s.weight + (s.fadeTarget > s.weight ? step : -step);
      if (s.weight == s.fadeTarget) s.fadeSpeed = 0;
    }
    // One flag serves all states; Evaluate checks each state's own end again before disabling it.
    if (!s.looping() && s.speed >= 0 && s.time >= s.length()) stop_after_ = true;
  }
}

void Animation::Evaluate(float dt) {
  if (!gameObject() || !isPlaying()) return;
  EnsureGraph();
  auto g = detail::GraphData::Lock(own_graph_);
  for (size_t i = 0; i < states_.size() && i < nodes_.size(); ++i) {
    detail::NodeData* n = g->Node(nodes_[i]);
    if (!n) continue;
    n->time = states_[i].time;
    n->prev_time = states_[i].prevTime;
    mixer_.SetInputWeight(static_cast<int>(i), states_[i].enabled ? states_[i].weight : 0.0f);
  }
  ++g->frame;
  g->EvaluateTree(this, bindings(), detail::GraphData::IndexOf(mixer_), 1.0f, dt, false);
  // Runs after the tree is evaluated, so a state that ends in this frame still contributes its
  // last pose.
  for (auto& s : states_) {
    s.prevTime = s.time;
    // Faded out, or a clip that does not loop and reached its end (its last pose stays).
    if (s.enabled && ((s.weight <= 0 && s.fadeTarget <= 0) || (stop_after_ && !s.looping() && s.time >= s.length())))
      s.enabled = false;
  }
}

void Animation::FrameStep() {
  if (!isActiveAndEnabled() || !isPlaying()) return;
  float dt = Time::deltaTime();
  Advance(dt);
  Evaluate(dt);
}

}  // namespace engine
