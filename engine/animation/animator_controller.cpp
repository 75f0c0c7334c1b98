/*
 * Builds and queries the layers, states and parameters that an animator plays. AddLayer comes
 * first, because the index it returns is what the state calls take. FindState is the shared lookup
 * by exact name: AddState uses it to spot duplicates and SetDefaultState to check that its target
 * exists. A refused call logs a warning, returns false and changes nothing.
 */
#include "engine/animation/animator_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/debug.h"

namespace engine {

int AnimatorController::AddLayer(std::string name, std::shared_ptr<AvatarMask> mask, float weight) {
  AnimatorControllerLayer l;
  l.name = std::move(name);
  l.avatarMask = std::move(mask);
  // NaN or infinity becomes 0 here, whereas AddState refuses a non-finite speed.
  l.defaultWeight = std::isfinite(weight) ? weight : 0.0f;
  layers_.push_back(std::move(l));
  return static_cast<int>(layers_.size() - 1);
}

bool AnimatorController::AddState(int layer, AnimatorState state) {
  auto refuse = [&](const std::string& why) {
    Debug::LogWarning("AnimatorController.AddState: \"" + name() + "\": " + why);
    return false;
  };
  // This check must come first: FindState returns null for a bad layer, so the duplicate test
  // would pass and layers_[layer] would be indexed out of bounds.
  if (layer < 0 || layer >= layerCount()) return refuse("layer " + std::to_string(layer) + " does not exist");
  if (!state.clip) return refuse("state \"" + state.name + "\" has no clip");
  if (!std::isfinite(state.speed)) return refuse("state \"" + state.name + "\" has a speed that is not a finite number");
  if (FindState(layer, state.name)) return refuse("state \"" + state.name + "\" exists already in its layer");
  layers_[layer].states.push_back(std::move(state));
  return true;
}

bool AnimatorController::SetDefaultState(int layer, std::string_view state) {
  if (layer < 0 || layer >= layerCount() || !FindState(layer, state)) {
    Debug::LogWarning("AnimatorController.SetDefaultState: \"" + name() + "\": layer " + std::to_string(layer) +
                      " has no state \"" + std::string(state) + "\"");
    return false;
  }
  layers_[layer].defaultState = std::string(state);
  return true;
}

// The pointer aims into the layer's vector, so a later AddState on that layer can leave it
// dangling.
const AnimatorState* AnimatorController::FindState(int layer, std::string_view name) const {
  if (layer < 0 || layer >= layerCount()) return nullptr;
  for (const auto& s : layers_[layer].states)
    if (s.name == name) return &s;
  return nullptr;
}

bool AnimatorController::AddParameter(AnimatorControllerParameter p) {
  for (const auto& x : parameters_)
    if (x.name == p.name) {
      Debug::LogWarning("AnimatorController.AddParameter: \"" + name() + "\": parameter \"" + p.name + "\" exists already");
      return false;
    }
  if (!std::isfinite(p.defaultFloat)) p.defaultFloat = 0;
  parameters_.push_back(std::move(p));
  return true;
}

// Clips are compared by pointer: states using walk, run, walk yield walk, run.
std::vector<std::shared_ptr<AnimationClip>> AnimatorController::animationClips() const {
  std::vector<std::shared_ptr<AnimationClip>> clips;
  for (const auto& l : layers_)
    for (const auto& s : l.states)
      if (std::find(clips.begin(), clips.end(), s.clip) == clips.end()) clips.push_back(s.clip);
  return clips;
}

}  // namespace engine
