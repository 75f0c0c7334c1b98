/*
 * Runs a controller's states as a small playable graph: one clip node per playing state, a
 * two-input mixer per layer, and a layer mixer on top. Play and the cross-fades turn a name into a
 * hash, find its layer and state, and change that layer's slots through StartState or StartFade.
 * Each step then moves the slot times in Advance, copies times and weights into the nodes in
 * SyncNodes, and evaluates the tree. The slots hold the real state and the nodes only mirror it,
 * so a change to slots or weights has to be followed by SyncNodes. While a graph output targets
 * the animator, Update evaluates that output instead and leaves the slots alone.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/detail/animation_lists.h"
#include "engine/animation/detail/graph_data.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace engine {

namespace {

// Gives the refusal a name in the form "Animator.<op>", so the log shows which call was turned
// down.
bool Finite(float v, const char* op, const char* what) { return FiniteOrRefused(v, std::string("Animator.") + op, what); }

}  // namespace

Animator::Animator() = default;

// Copies the settings only. Graph, layers, parameters and bindings stay empty in the copy, since
// they belong to the original's object; Awake builds the copy's own graph from the copied
// controller.
Animator::Animator(const Animator& other)
    : Behaviour(other), controller_(other.controller_), speed_(other.speed_), update_mode_(other.update_mode_) {}

// Repeats the work of OnDestroy for an animator that is freed without that call. The validity test
// keeps the graph from being destroyed twice.
Animator::~Animator() {
  detail::AnimatorList().Remove(this);
  if (own_graph_.IsValid()) own_graph_.Destroy();
}

void Animator::Awake() {
  detail::HookAnimationPhase();
  detail::AnimatorList().Add(this);
  // A controller that came by copy has no graph yet and is started here. One that was set before
  // Awake already has its graph, and building it again would throw away any Play or parameter
  // change made since.
  if (controller_ && !own_graph_.IsValid()) SetRuntimeAnimatorController(controller_);
}

void Animator::OnDestroy() {
  detail::AnimatorList().Remove(this);
  if (own_graph_.IsValid()) own_graph_.Destroy();
}

// Made at first use rather than in the constructor, because the bindings need the game object.
detail::PoseBindings& Animator::bindings() {
  if (!bindings_) bindings_ = std::make_unique<detail::PoseBindings>(gameObject());
  return *bindings_;
}

void Animator::Rebind() {
  if (bindings_) bindings_->Reset();
}

void Animator::SetDrivingOutput(std::weak_ptr<detail::GraphData> g, uint32_t output) {
  driving_graph_ = std::move(g);
  driving_output_ = output;
}

// Checks the remembered output afresh on each call: the graph must still exist, the index must be
// in range, the output alive and still aimed at this animator. When any of these fails the result
// is invalid, and the animator falls back to its controller without being told.
AnimationPlayableOutput Animator::playableOutput() const {
  auto g = driving_graph_.lock();
  if (!g || driving_output_ >= g->outputs.size() || !g->outputs[driving_output_].alive ||
      g->outputs[driving_output_].target.Get() != this)
    return {};
  return AnimationPlayableOutput(g, driving_output_);
}

// Negative speeds pass, as only non-finite ones are refused; they run the states backwards.
void Animator::SetSpeed(float speed) {
  if (Finite(speed, "speed", "speed")) speed_ = speed;
}

// ---- controller ----

void Animator::SetRuntimeAnimatorController(std::shared_ptr<AnimatorController> c) {
  // The old graph goes first, since the layers about to be cleared hold handles to its nodes.
  if (own_graph_.IsValid()) own_graph_.Destroy();
  own_graph_ = PlayableGraph();
  layers_.clear();
  params_.clear();
  controller_ = std::move(c);
  if (!controller_) return;
  // The parameters must be filled before BuildGraph, which stores indices into this list for the
  // states' speed parameters.
  for (const auto& p : controller_->parameters()) {
    Param x;
    x.def = p;
    x.f = p.defaultFloat;
    x.i = p.defaultInt;
    x.b = p.defaultBool;
    params_.push_back(std::move(x));
  }
  BuildGraph();
}

void Animator::BuildGraph() {
  own_graph_ = PlayableGraph::Create(gameObject() ? gameObject()->name() : std::string("Animator"));
  auto g = detail::GraphData::Lock(own_graph_);
  g->internal = true;
  const auto& layers = controller_->layers();
  layer_mixer_ = AnimationLayerMixerPlayable::Create(own_graph_, static_cast<int>(layers.size()));
  // Sized once, up front, so that the reference taken in the loop below stays valid and StartState
  // can index the layer while it is being built.
  layers_.resize(layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    Layer& L = layers_[i];
    // Input 0 carries the current state and input 1 the one fading in.
    L.mixer = AnimationMixerPlayable::Create(own_graph_, 2, false);
    layer_mixer_.ConnectInput(static_cast<int>(i), L.mixer, 0, 1.0f);
    L.weight = i == 0 ? 1.0f : layers[i].defaultWeight;
    if (layers[i].avatarMask) AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(layer_mixer_, int(i), layers[i].avatarMask);
    if (layers[i].additive) AnimationLayerMixerPlayable::SetLayerAdditive(layer_mixer_, int(i), true);
    for (const auto& st : layers[i].states) {
      // These lists run parallel to the controller layer's states: the same index gives a state's
      // hashes, tag and speed parameter.
      L.full.push_back(AnimatorStateInfo::StringToHash(layers[i].name + "." + st.name));
      L.short_.push_back(AnimatorStateInfo::StringToHash(st.name));
      L.tag.push_back(AnimatorStateInfo::StringToHash(st.tag));
      // Stays -1 when the state names no speed parameter, or names one that is missing or not a
      // Float; SpeedOf then multiplies by 1.
      int param = -1;
      for (size_t p = 0; p < params_.size(); ++p)
        if (!st.speedParameter.empty() && params_[p].def.name == st.speedParameter &&
            params_[p].def.type == AnimatorControllerParameterType::Float)
          param = static_cast<int>(p);
      L.speed_param.push_back(param);
    }
    int def = -1;
    for (size_t s = 0; s < layers[i].states.size(); ++s)
      if (layers[i].states[s].name == layers[i].defaultState) def = static_cast<int>(s);
    // A default name that matches no state falls back to the first state. A layer without states
    // starts nothing and keeps state -1, which the later steps skip.
    if (def < 0 && !layers[i].states.empty()) def = 0;
    if (def >= 0) StartState(static_cast<int>(i), def, 0, nullptr);
  }
  SyncNodes();
}

int Animator::layerCount() const { return controller_ ? controller_->layerCount() : 0; }

std::string Animator::GetLayerName(int layer) const {
  if (!controller_ || layer < 0 || layer >= controller_->layerCount()) return {};
  return controller_->layers()[layer].name;
}

int Animator::GetLayerIndex(std::string_view name) const {
  for (int i = 0; i < layerCount(); ++i)
    if (controller_->layers()[i].name == name) return i;
  return -1;
}

float Animator::GetLayerWeight(int layer) const {
  return layer >= 0 && layer < static_cast<int>(layers_.size()) ? layers_[layer].weight : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) {
    Debug::LogWarning("Animator.SetLayerWeight: layer " + std::to_string(layer) + " is out of range (the animator has " +
                      std::to_string(layers_.size()) + ")");
    return;
  }
  if (!Finite(weight, "SetLayerWeight", "weight")) return;
  if (layer == 0) return;  // the first layer always weighs 1
  layers_[layer].weight = weight;
  SyncNodes();
}

// The state's own speed times its parameter, read at each step so that SetFloat takes effect at
// once: speed 2 with the parameter at 1.5 gives 3. The animator's overall speed is not included;
// Update applies it to the time step.
float Animator::SpeedOf(int layer, int state) const {
  const AnimatorState& st = controller_->layers()[layer].states[state];
  int p = layers_[layer].speed_param[state];
  return st.speed * (p >= 0 ? params_[p].f : 1.0f);
}

// An empty slot gives a default record.
AnimatorStateInfo Animator::StateInfo(int layer, const Slot& s) const {
  AnimatorStateInfo info;
  if (!controller_ || s.state < 0) return info;
  const AnimatorState& st = controller_->layers()[layer].states[s.state];
  const Layer& L = layers_[layer];
  info.fullPathHash = L.full[s.state];
  info.shortNameHash = L.short_[s.state];
  info.tagHash = L.tag[s.state];
  info.length = st.clip ? st.clip->length() : 0.0f;
  // Not wrapped, so whole loops stay in the number: 3 seconds into a 2 second clip gives 1.5. A
  // length of 0 gives 0 instead of a division by zero.
  info.normalizedTime = info.length > 0 ? static_cast<float>(s.time / info.length) : 0.0f;
  info.speed = st.speed;
  int p = L.speed_param[s.state];
  info.speedMultiplier = p >= 0 ? params_[p].f : 1.0f;
  info.loop = st.clip && st.clip->isLooping();
  return info;
}

// Cuts hard to a state: both slots are dropped along with any fade, and the new node takes input 0
// at full weight. It does not sync the nodes, so the caller must call SyncNodes afterwards.
void Animator::StartState(int layer, int state, double time, const char* op) {
  (void)op;
  Layer& L = layers_[layer];
  if (L.cur.node.IsValid()) L.cur.node.Destroy();
  if (L.next.node.IsValid()) L.next.node.Destroy();
  L.next = Slot();
  L.fade_duration = L.fade_elapsed = 0;
  L.cur = Slot();
  L.cur.state = state;
  // With the previous time equal to the new one, the jump covers an empty range and no clip event
  // fires for the time skipped.
  L.cur.time = L.cur.prev = time;
  L.cur.node = AnimationClipPlayable::Create(own_graph_, controller_->layers()[layer].states[state].clip);
  L.mixer.DisconnectInput(0);
  L.mixer.DisconnectInput(1);
  L.mixer.ConnectInput(0, L.cur.node, 0, 1.0f);
}

void Animator::StartFade(int layer, int state, float duration, double offset) {
  Layer& L = layers_[layer];
  // Without a positive duration, or with nothing to fade from, this is a plain start. It also
  // keeps a zero duration away from the fade arithmetic.
  if (duration <= 0 || L.cur.state < 0) {
    StartState(layer, state, offset, nullptr);
    SyncNodes();
    return;
  }
  if (L.next.state >= 0) {
    // A fade during a fade settles first on the heavier of the two states.
    bool next_heavier = L.fade_elapsed * 2 >= L.fade_duration;
    // At 0.1 s into a 0.3 s fade the current state is the heavier and the incoming one is dropped;
    // at 0.15 s or later the incoming one becomes current. Either way the second slot is free for
    // the new state.
    Slot& drop = next_heavier ? L.cur : L.next;
    if (drop.node.IsValid()) drop.node.Destroy();
    if (next_heavier) L.cur = L.next;
    L.next = Slot();
  }
  L.next.state = state;
  L.next.time = L.next.prev = offset;
  L.next.node = AnimationClipPlayable::Create(own_graph_, controller_->layers()[layer].states[state].clip);
  L.fade_duration = duration;
  L.fade_elapsed = 0;
  L.mixer.DisconnectInput(0);
  L.mixer.DisconnectInput(1);
  L.mixer.ConnectInput(0, L.cur.node, 0, 1.0f);
  // Connected at weight 0, so the pose starts from the state being left; SyncNodes raises the
  // weight as the fade advances.
  L.mixer.ConnectInput(1, L.next.node, 0, 0.0f);
  SyncNodes();
}

// Returns the layer that holds the hash, or -1, and writes the state's index, which is -1 when
// nothing matched. Layer -1 searches from the first layer up; other layers out of range find
// nothing.
int Animator::FindLayerFor(int hash, int layer, int* state) const {
  *state = -1;
  if (!controller_) return -1;
  auto in = [&](int l) {
    const Layer& L = layers_[l];
    for (size_t s = 0; s < L.short_.size(); ++s)
      if (L.short_[s] == hash || L.full[s] == hash) {
        *state = static_cast<int>(s);
        return true;
      }
    return false;
  };
  if (layer == -1) {
    for (int l = 0; l < static_cast<int>(layers_.size()); ++l)
      if (in(l)) return l;
    return -1;
  }
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return -1;
  return in(layer) ? layer : -1;
}

bool Animator::HasState(int layer, int stateHash) const {
  int s;
  // The test for a negative layer matters: for layer -1 a failed search also returns -1, and the
  // comparison alone would report a match.
  return layer >= 0 && FindLayerFor(stateHash, layer, &s) == layer;
}

namespace {
// Named as the caller gave it: a name says more than its hash.
void NotFound(const char* op, int hash, std::string_view name, int layer) {
  const std::string state = name.empty() ? "the state" : "the state '" + std::string(name) + "'";
  const std::string hash_text = name.empty() ? "hash " + std::to_string(hash) + ", " : std::string();
  Debug::LogWarning(std::string("Animator.") + op + ": " + state + " could not be found (" + hash_text + "layer " +
                    std::to_string(layer) + ")");
}
}  // namespace

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  PlayState(StringToHash(state), state, layer, normalizedTime);
}

void Animator::Play(int hash, int layer, float normalizedTime) { PlayState(hash, {}, layer, normalizedTime); }

void Animator::PlayState(int hash, std::string_view name, int layer, float normalizedTime) {
  int s;
  int l = FindLayerFor(hash, layer, &s);
  if (l < 0) return NotFound("Play", hash, name, layer);
  // Negative infinity is kUnset and must pass, so only NaN and positive infinity are caught here.
  // The call to Finite is made for its log message.
  if (std::isnan(normalizedTime) || normalizedTime == std::numeric_limits<float>::infinity())
    return (void)Finite(normalizedTime, "Play", "normalized time");
  // Without a start time, playing the state that already runs alone lets it continue, so calling
  // Play every frame does not restart it. During a fade it does restart, which ends the fade.
  if (normalizedTime == kUnset && layers_[l].cur.state == s && layers_[l].next.state < 0) return;
  float len = controller_->layers()[l].states[s].clip->length();
  StartState(l, s, normalizedTime == kUnset ? 0.0 : double(normalizedTime) * len, "Play");
  SyncNodes();
}

void Animator::PlayInFixedTime(std::string_view state, int layer, float fixedTime) {
  int hash = StringToHash(state), s;
  int l = FindLayerFor(hash, layer, &s);
  if (l < 0) return NotFound("PlayInFixedTime", hash, state, layer);
  if (std::isnan(fixedTime) || fixedTime == std::numeric_limits<float>::infinity())
    return (void)Finite(fixedTime, "PlayInFixedTime", "time");
  if (fixedTime == kUnset && layers_[l].cur.state == s && layers_[l].next.state < 0) return;
  StartState(l, s, fixedTime == kUnset ? 0.0 : fixedTime, "PlayInFixedTime");
  SyncNodes();
}

void Animator::CrossFade(std::string_view state, float d, int layer, float offset) {
  CrossFadeState(StringToHash(state), state, d, layer, offset);
}

void Animator::CrossFade(int hash, float normalizedDuration, int layer, float normalizedOffset) {
  CrossFadeState(hash, {}, normalizedDuration, layer, normalizedOffset);
}

// Turns fractions into seconds for StartFade. With a 2 s source and a 1.2 s target, a duration of
// 0.15 gives a 0.3 s fade and an offset of 0.5 starts the target at 0.6 s.
void Animator::CrossFadeState(int hash, std::string_view name, float normalizedDuration, int layer,
                              float normalizedOffset) {
  int s;
  int l = FindLayerFor(hash, layer, &s);
  if (l < 0) return NotFound("CrossFade", hash, name, layer);
  if (!Finite(normalizedDuration, "CrossFade", "transition duration")) return;
  if (normalizedOffset != kUnset && !Finite(normalizedOffset, "CrossFade", "time offset")) return;
  const auto& states = controller_->layers()[l].states;
  float target_len = states[s].clip->length();
  const Slot& from = layers_[l].next.state >= 0 ? layers_[l].next : layers_[l].cur;
  float from_len = from.state >= 0 ? states[from.state].clip->length() : target_len;
  StartFade(l, s, normalizedDuration * from_len, normalizedOffset == kUnset ? 0.0 : double(normalizedOffset) * target_len);
}

void Animator::CrossFadeInFixedTime(std::string_view state, float d, int layer, float offset) {
  CrossFadeFixedState(StringToHash(state), state, d, layer, offset);
}

void Animator::CrossFadeInFixedTime(int hash, float duration, int layer, float offset) {
  CrossFadeFixedState(hash, {}, duration, layer, offset);
}

void Animator::CrossFadeFixedState(int hash, std::string_view name, float duration, int layer, float offset) {
  int s;
  int l = FindLayerFor(hash, layer, &s);
  if (l < 0) return NotFound("CrossFadeInFixedTime", hash, name, layer);
  if (!Finite(duration, "CrossFadeInFixedTime", "transition duration")) return;
  // The unset mark is negative infinity, so it has to become 0 before the finite test, which would
  // refuse it.
  if (offset == kUnset) offset = 0;
  if (!Finite(offset, "CrossFadeInFixedTime", "time offset")) return;
  StartFade(l, s, duration, offset);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (auto out = playableOutput(); out.IsValid()) {
    auto g = detail::GraphData::Lock(out);
    uint32_t src = g->outputs[driving_output_].source;
    // An output with no source node gives a default record. Otherwise the graph picks the state,
    // and the animator's own layers are not consulted.
    return src == detail::kNoNode ? AnimatorStateInfo() : g->CurrentState(src, layer);
  }
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return {};
  return StateInfo(layer, layers_[layer].cur);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= static_cast<int>(layers_.size()) || layers_[layer].next.state < 0) {
    // Speed and multiplier are zeroed by hand, so the record for "no next state" differs from a
    // default one.
    AnimatorStateInfo none;
    none.speed = none.speedMultiplier = 0;
    return none;
  }
  return StateInfo(layer, layers_[layer].next);
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && layer < static_cast<int>(layers_.size()) && layers_[layer].next.state >= 0;
}

// ---- parameters ----

const Animator::Param* Animator::FindParam(std::string_view name, AnimatorControllerParameterType type, const char* op) const {
  // The first parameter with the name decides: if its type is wrong the search ends with a
  // warning. The pointer refers into params_ and lasts only until a controller is set.
  for (const auto& p : params_) {
    if (p.def.name != name) continue;
    if (p.def.type == type) return &p;
    Debug::LogWarning(std::string("Animator.") + op + ": parameter '" + std::string(name) + "' is of another type");
    return nullptr;
  }
  Debug::LogWarning(std::string("Animator.") + op + ": parameter '" + std::string(name) + "' does not exist");
  return nullptr;
}

void Animator::SetFloat(std::string_view name, float value) {
  if (!Finite(value, "SetFloat", "value")) return;
  if (auto* p = FindParam(name, AnimatorControllerParameterType::Float, "SetFloat")) const_cast<Param*>(p)->f = value;
}
float Animator::GetFloat(std::string_view name) const {
  auto* p = FindParam(name, AnimatorControllerParameterType::Float, "GetFloat");
  return p ? p->f : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (auto* p = FindParam(name, AnimatorControllerParameterType::Int, "SetInteger")) const_cast<Param*>(p)->i = value;
}
int Animator::GetInteger(std::string_view name) const {
  auto* p = FindParam(name, AnimatorControllerParameterType::Int, "GetInteger");
  return p ? p->i : 0;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (auto* p = FindParam(name, AnimatorControllerParameterType::Bool, "SetBool")) const_cast<Param*>(p)->b = value;
}
bool Animator::GetBool(std::string_view name) const {
  auto* p = FindParam(name, AnimatorControllerParameterType::Bool, "GetBool");
  return p && p->b;
}
void Animator::SetTrigger(std::string_view name) {
  if (auto* p = FindParam(name, AnimatorControllerParameterType::Trigger, "SetTrigger")) const_cast<Param*>(p)->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (auto* p = FindParam(name, AnimatorControllerParameterType::Trigger, "ResetTrigger")) const_cast<Param*>(p)->b = false;
}

// ---- the frame ----

void Animator::Advance(float dt) {
  for (size_t l = 0; l < layers_.size(); ++l) {
    Layer& L = layers_[l];
    if (L.cur.state < 0) continue;
    // Keeps the start of the step, since events fire over the range from prev to time.
    L.cur.prev = L.cur.time;
    L.cur.time += static_cast<double>(dt) * SpeedOf(static_cast<int>(l), L.cur.state);
    if (L.next.state < 0) continue;
    L.next.prev = L.next.time;
    L.next.time += static_cast<double>(dt) * SpeedOf(static_cast<int>(l), L.next.state);
    // The absolute value lets a fade finish while playing backwards. As the step is already
    // scaled, a 0.3 s fade takes 0.15 s at animator speed 2. State speeds do not affect it.
    L.fade_elapsed += std::fabs(dt);
    if (L.fade_elapsed >= L.fade_duration) {
      if (L.cur.node.IsValid()) L.cur.node.Destroy();
      // The incoming state takes over with its node and time intact, so it plays on without a
      // jump; only its mixer input changes, from 1 to 0.
      L.cur = L.next;
      L.next = Slot();
      L.fade_duration = L.fade_elapsed = 0;
      L.mixer.DisconnectInput(0);
      L.mixer.DisconnectInput(1);
      L.mixer.ConnectInput(0, L.cur.node, 0, 1.0f);
    }
  }
}

// Pushes weights, times and state records from the slots into the nodes. Calling it again without
// a change writes the same values.
void Animator::SyncNodes() {
  auto g = detail::GraphData::Lock(own_graph_);
  if (!g) return;
  for (size_t l = 0; l < layers_.size(); ++l) {
    Layer& L = layers_[l];
    layer_mixer_.SetInputWeight(static_cast<int>(l), l == 0 ? 1.0f : L.weight);
    // The incoming state's share: 0.05 s into a 0.2 s fade gives 0.25, leaving 0.75 for the
    // current state. The two always add up to 1.
    float f = L.next.state >= 0 && L.fade_duration > 0 ? std::min(1.0f, L.fade_elapsed / L.fade_duration) : 0.0f;
    for (Slot* s : {&L.cur, &L.next}) {
      detail::NodeData* n = s->state >= 0 ? g->Node(s->node) : nullptr;
      if (!n) continue;
      n->time = s->time;
      n->prev_time = s->prev;
      n->has_state_info = true;
      // The record travels with the node, so it describes the controller's state rather than the
      // bare clip.
      n->state_info = StateInfo(static_cast<int>(l), *s);
    }
    if (L.cur.state >= 0) L.mixer.SetInputWeight(0, 1.0f - f);
    if (L.next.state >= 0) L.mixer.SetInputWeight(1, f);
  }
}

void Animator::Update(float dt) {
  if (!Finite(dt, "Update", "time step")) return;
  // A driving output comes first, even when a controller is set. The step goes to it unscaled by
  // this animator's speed.
  if (auto out = playableOutput(); out.IsValid()) {
    detail::GraphData::Lock(out)->EvaluateOne(detail::GraphData::IndexOf(out), dt);
    return;
  }
  if (!controller_ || !own_graph_.IsValid() || !gameObject()) return;
  Advance(dt * speed_);
  // Must come between Advance and the evaluation, or the tree would be evaluated with the times
  // and weights of the step before.
  SyncNodes();
  auto g = detail::GraphData::Lock(own_graph_);
  ++g->frame;
  g->EvaluateTree(this, bindings(), detail::GraphData::IndexOf(layer_mixer_), 1.0f, dt * speed_, false);
  // Once evaluated, the step is spent: a later evaluation without an advance fires nothing again.
  for (auto& L : layers_)
    for (Slot* s : {&L.cur, &L.next}) s->prev = s->time;
}

void Animator::FrameStep() {
  // Graph-driven animators are left out because the pass over the graphs already steps them;
  // calling Update here would advance their output twice in a frame. The enabled test sits here
  // and not in Update, so that stepping by hand works on a disabled animator.
  if (!controller_ || hasBoundPlayables() || !isActiveAndEnabled()) return;
  float dt = update_mode_ == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
  Update(dt);
}

}  // namespace engine
