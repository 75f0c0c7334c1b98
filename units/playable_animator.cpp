/*
 * Animates one unit by blending layers of clip and blend tree states into its animator through a
 * playable graph. Init builds the graph, the controller and a script node, then fills the
 * controller from the authored asset: parameters, layers, states and the default state. After that
 * the graph drives the work: PrepareFrame has each layer bring its states up to date, then pushes
 * the layer weights that changed. Calls from outside mostly record what is wanted in a layer, and
 * the next PrepareFrame carries it into the mixers. The component's forwarding calls need Init to
 * have built the controller.
 */
#include "units/playable_animator.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/math/mathf.h"

namespace PlayableAnimation {

using engine::Debug;
using engine::Playable;

// ---- PlayableAnimatorController ----

PlayableAnimatorController::PlayableAnimatorController(const engine::PlayableGraph& g, engine::GameObject* go)
    : graph(g), anim_params(std::make_shared<PlayableAnimatorParameter>()), model_go(go) {
  layer_mixer = engine::AnimationLayerMixerPlayable::Create(graph, 1);
}

std::string PlayableAnimatorController::ModelName() const {
  engine::GameObject* go = model_go.Get();
  return go ? go->name() : std::string();
}

void PlayableAnimatorController::SetAssetPlayableAnimator(const std::shared_ptr<AssetPlayableAnimator>& asset) {
  // Without an asset the controller still gets layer 0, so states can be added to it later.
  if (!asset) {
    AddLayer(0, nullptr);
    return;
  }
  // A name that is already in the table keeps its first value, because AddParameter refuses
  // duplicates.
  for (const auto& p : asset->parameters) anim_params->AddParameter(p);
  if (!asset->avatar_masks.empty()) {
    // The layer mixer takes no more inputs than this; masks past it would have no layer to go to.
    const size_t layers = std::min(asset->avatar_masks.size(), size_t(engine::Playable::kMaxInputCount));
    if (layers < asset->avatar_masks.size())
      Debug::LogWarning("PlayableAnimator: " + ModelName() + ": only the first " + std::to_string(layers) +
                        " avatar masks get a layer");
    for (size_t i = 0; i < layers; ++i) AddLayer(static_cast<int>(i), asset->avatar_masks[i]);
  } else {
    AddLayer(0, nullptr);
  }
  // Every layer gets its own state for each tree, while the tree pointer is shared. Trees go in
  // before motions, so a motion with the same name as a tree is refused by AddState with a
  // warning.
  for (const auto& tree : asset->blend_trees) {
    if (!tree) continue;
    for (const auto& layer : state_layers)
      if (layer) layer->AddState(tree->state_name, true, nullptr, tree, 1);
  }
  for (const auto& m : asset->motions) {
    if (!m.clip) continue;
    const std::string& name = m.state_name.empty() ? m.clip->name() : m.state_name;
    for (const auto& layer : state_layers)
      if (layer) layer->AddState(name, false, m.clip, nullptr, m.speed);
  }
  // Enabling comes last because a layer can only enable a state it already holds; each layer that
  // has the default state starts it at time 0.
  if (!asset->defalut_state_name.empty())
    for (const auto& layer : state_layers)
      if (layer && layer->IsStateExit(asset->defalut_state_name)) layer->EnableState(asset->defalut_state_name, 0);
}

void PlayableAnimatorController::AddLayer(int layer_index, std::shared_ptr<engine::AvatarMask> avatar_mask) {
  // Refused before anything grows: the list and the mixer's inputs would take the index's size.
  if (layer_index >= engine::Playable::kMaxInputCount)
    throw std::out_of_range("PlayableAnimatorController.AddLayer: layer index " + std::to_string(layer_index) +
                            " is out of range (0 to " + std::to_string(engine::Playable::kMaxInputCount - 1) + ")");
  if (GetStateLayer(layer_index)) {
    Debug::LogError("layer:" + std::to_string(layer_index) + " has existed!");
    return;
  }
  // The search above finds nothing for a negative index, so this test has to stop it before it is
  // used as a vector position.
  if (layer_index < 0) {
    Debug::LogWarning("Layer index:" + ModelName() + " " + std::to_string(layer_index) + " is out of range! ");
    return;
  }
  auto layer = std::make_shared<PlayableStateLayer>(layer_index, graph, anim_params);
  // Layer n at position n, so the lookups by position find it whatever order layers come in.
  if (layer_index >= static_cast<int>(state_layers.size())) state_layers.resize(layer_index + 1);
  state_layers[layer_index] = layer;
  // With only layer 0 present, adding index 3 grows the list from 1 to 4 positions, leaves 1 and 2
  // empty and raises the mixer from 1 input to 4.
  if (layer_mixer.GetInputCount() < static_cast<int>(state_layers.size()))
    layer_mixer.SetInputCount(static_cast<int>(state_layers.size()));
  if (avatar_mask) {
    engine::AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(layer_mixer, layer_index, avatar_mask);
    engine::AnimationLayerMixerPlayable::SetLayerAdditive(layer_mixer, layer_index, false);
  }
  // Connects last, once input layer_index exists. The connection also sets that input's weight to
  // 1, which holds until SetLayerWeight asks for another.
  layer->SetPlayableOutput(0, layer_index, layer_mixer);
}

// Empties the position instead of erasing it, so the layers after it keep their index equal to
// their position and mixer input.
void PlayableAnimatorController::RemoveLayer(int layer_index) {
  for (auto& layer : state_layers)
    if (layer && layer->layer_index == layer_index) {
      layer->Release();
      layer.reset();
      return;
    }
  throw std::out_of_range("PlayableAnimatorController.RemoveLayer: no layer " + std::to_string(layer_index));
}

std::shared_ptr<PlayableStateLayer> PlayableAnimatorController::GetLayer(int layer_index) const {
  if (layer_index < 0 || layer_index >= static_cast<int>(state_layers.size())) {
    Debug::LogWarning("Layer index:" + ModelName() + " " + std::to_string(layer_index) + " is out of range! ");
    return nullptr;
  }
  if (!state_layers[layer_index]) {
    Debug::LogWarning("Layer index:" + ModelName() + " " + std::to_string(layer_index) + " has destroyed!");
    return nullptr;
  }
  return state_layers[layer_index];
}

std::shared_ptr<PlayableStateLayer> PlayableAnimatorController::GetStateLayer(int layer_index) const {
  for (const auto& layer : state_layers)
    if (layer && layer->layer_index == layer_index) return layer;
  return nullptr;
}

// Stores the weight limited to 0 to 1, so 1.5 becomes 1, and marks it; the mixer sees it at the
// next UpdateLayers.
void PlayableAnimatorController::SetLayerWeight(int layer_index, float weight) {
  if (!engine::FiniteOrRefused(weight, "PlayableAnimatorController.SetLayerWeight", "weight")) return;
  if (auto layer = GetLayer(layer_index)) {
    layer->weight = engine::Mathf::Clamp01(weight);
    layer->is_layer_weight_dirty = true;
  }
}

void PlayableAnimatorController::SetLayerSpeed(float speed, int layer) {
  if (auto l = GetLayer(layer)) l->SetLayerSpeed(speed);
}

void PlayableAnimatorController::AddState(const std::string& state_name, std::shared_ptr<engine::AnimationClip> clip,
                                          int layer) {
  if (auto l = GetStateLayer(layer)) l->AddState(state_name, false, std::move(clip), nullptr, 1);
}

void PlayableAnimatorController::RemoveState(const std::string& state_name, int layer) {
  if (auto l = GetStateLayer(layer)) l->RemoveState(state_name);
}

// A state the layer holds starts at full weight and the layer's other active states stop; an
// unknown name stops nothing.
void PlayableAnimatorController::EnableState(const std::string& state_name, float fixed_time, int layer) {
  if (auto l = GetStateLayer(layer)) l->EnableState(state_name, fixed_time);
}

void PlayableAnimatorController::DisableState(const std::string& state_name, int layer) {
  if (auto l = GetStateLayer(layer)) l->DisableState(state_name);
}

// The weight is a share, not a final value: two active states at 1 each end up at 0.5 in the
// layer's mixer.
void PlayableAnimatorController::SetInputWeight(const std::string& state_name, float weight, int layer) {
  if (auto l = GetStateLayer(layer)) l->SetInputWeight(state_name, weight);
}

void PlayableAnimatorController::PlayAnim(const std::string& state_name, std::shared_ptr<engine::AnimationClip> clip,
                                          float speed, float start_time, float blend_time, int layer) {
  auto l = GetLayer(layer);
  if (!l) return;
  // A name the layer already holds keeps its first clip; the one passed in is then ignored.
  if (!l->IsStateExit(state_name)) l->AddState(state_name, false, std::move(clip), nullptr, 1);
  // A state that could not be added (no clip) plays nothing and leaves the layer as it was.
  if (!l->IsStateExit(state_name)) return;
  l->SetLayerSpeed(speed);
  l->Crossfade(state_name, start_time, blend_time, false);
}

void PlayableAnimatorController::Crossfade(const std::string& state_name, float speed, float start_time,
                                           float blend_time, int layer) {
  auto l = GetLayer(layer);
  // The layer's own Crossfade throws for an unknown state when the blend time is above 0; this
  // test turns that into a quiet return.
  if (!l || !l->IsStateExit(state_name)) return;
  l->SetLayerSpeed(speed);
  l->Crossfade(state_name, start_time, blend_time, false);
}

std::map<std::string, std::shared_ptr<engine::AnimationClip>> PlayableAnimatorController::GetAllState() const {
  std::map<std::string, std::shared_ptr<engine::AnimationClip>> out;
  for (const auto& layer : state_layers) {
    if (!layer) continue;  // a removed layer's position
    for (const auto& [name, state] : layer->state_dict)
      if (!state->is_blendtree && !out.count(name)) out.emplace(name, state->clip);
  }
  return out;
}

// Feeds the layer mixer into one input of the given node at full weight; the driver calls it for
// input 0 when its node is created.
void PlayableAnimatorController::SetPlayableOutput(int output_port, int input_port, Playable input_node) {
  graph.Connect(layer_mixer, output_port, input_node, input_port);
  input_node.SetInputWeight(input_port, 1);
}

void PlayableAnimatorController::UpdateStates(float delta_time) {
  for (const auto& layer : state_layers)
    if (layer) layer->Update(delta_time);
}

void PlayableAnimatorController::UpdateLayers(float) {
  for (const auto& layer : state_layers)
    if (layer && layer->is_layer_weight_dirty) {
      layer_mixer.SetInputWeight(layer->layer_index, layer->weight);
      layer->is_layer_weight_dirty = false;
    }
}

// ---- PlayableAmimatorDriver ----

void PlayableAmimatorDriver::OnPlayableCreate(Playable playable) {
  if (controller) controller->SetPlayableOutput(0, 0, playable);
}

void PlayableAmimatorDriver::PrepareFrame(Playable, const engine::FrameData& info) {
  // Held for the call: a script may destroy the unit from inside the update.
  std::shared_ptr<PlayableAnimatorController> c = controller;
  if (!c) return;
  c->UpdateStates(info.deltaTime);
  c->UpdateLayers(info.deltaTime);
}

// ---- PlayableAnimator ----

PlayableAnimator::~PlayableAnimator() {
  if (graph.IsValid()) graph.Destroy();
}

void PlayableAnimator::OnDestroy() {
  // The destructor tests IsValid as well, so the graph is destroyed once, whichever of the two
  // runs first.
  if (graph.IsValid()) graph.Destroy();
}

void PlayableAnimator::Init() {
  engine::GameObject* go = gameObject();
  if (!go) return;
  animator = go->GetComponent<engine::Animator>();
  engine::Animator* a = animator.Get();
  if (a && a->runtimeAnimatorController()) {
    Debug::LogWarning("PlayableAnimator: AnimatorController must be null " + go->name());
    return;
  }
  // A second Init starts over: the first graph would otherwise stay alive, bound to nothing.
  if (graph.IsValid()) graph.Destroy();
  // On a second run these still refer to the destroyed graph, so they are cleared before the new
  // one is made.
  controller.reset();
  output_playable = Playable();
  graph = engine::PlayableGraph::Create(go->name());
  graph.SetTimeUpdateMode(engine::DirectorUpdateMode::GameTime);
  controller = std::make_shared<PlayableAnimatorController>(graph, go);
  // The controller has to exist by now, because the driver's OnPlayableCreate wires the
  // controller's layer mixer into the single input of this node.
  output_playable = engine::ScriptPlayable::Create(graph, std::make_shared<PlayableAmimatorDriver>(controller), 1);
  auto output = engine::AnimationPlayableOutput::Create(graph, "PlayableAnimator", a);
  output.SetSourcePlayable(output_playable);
  graph.Play();
  controller->SetAssetPlayableAnimator(asset_playable_animator);
}

// Needs the graph that Init makes, and has to be repeated after another Init, which puts the new
// graph back on game time.
void PlayableAnimator::SetUseUnscaledTime(bool use_unscaled_time) {
  graph.SetTimeUpdateMode(use_unscaled_time ? engine::DirectorUpdateMode::UnscaledGameTime
                                            : engine::DirectorUpdateMode::GameTime);
}

PlayableAnimatorController& PlayableAnimator::Controller() {
  if (!controller) {
    engine::GameObject* go = gameObject();
    throw std::runtime_error("PlayableAnimator on " + (go ? go->name() : std::string("?")) + " has no controller");
  }
  return *controller;
}

}  // namespace PlayableAnimation
