// AnimatorController: the authored description an Animator plays: layers of named states (a clip, a
// speed, an optional speed parameter and a tag each) and the parameters. There are no authored
// transitions: the scripts move between states with Play and CrossFade (animator.h).
//
//   auto c = std::make_shared<AnimatorController>();
//   int base = c->AddLayer("Base Layer");
//   c->AddState(base, {"walk", walkClip});
//   c->AddParameter({"speed", AnimatorControllerParameterType::Float, 1.0f});
//
// Rules: the first layer's weight is always 1 (others default to 0 unless set); a layer's default state is
// the one named by defaultState, else its first state. A state without a clip, a state name repeated in
// its layer, a parameter name repeated, or a non-finite speed is refused (false, logged with the
// controller's name). animationClips lists every state's clip once, in layer and state order.
// Asset type "AnimatorController" (animation_types.h has the source form).
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/avatar_mask.h"
#include "engine/core/object.h"

namespace engine {

enum class AnimatorControllerParameterType : int { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
  std::string name;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;

  AnimatorControllerParameter() = default;
  // The integer default is the value truncated toward zero, saturated at the int range (0 for NaN).
  AnimatorControllerParameter(std::string n, AnimatorControllerParameterType t, float value = 0)
      : name(std::move(n)), type(t), defaultFloat(value), defaultInt(ToInt(value)), defaultBool(value != 0) {}

 private:
  static int ToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (v < -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
  }
};

struct AnimatorState {
  std::string name;
  std::shared_ptr<AnimationClip> clip;
  float speed = 1;
  std::string speedParameter;  // a float parameter that multiplies the speed; empty for none
  std::string tag;

  AnimatorState() = default;
  AnimatorState(std::string n, std::shared_ptr<AnimationClip> c, float s = 1)
      : name(std::move(n)), clip(std::move(c)), speed(s) {}
};

struct AnimatorControllerLayer {
  std::string name;
  std::vector<AnimatorState> states;
  std::string defaultState;
  std::shared_ptr<AvatarMask> avatarMask;
  float defaultWeight = 0;
  bool additive = false;  // acts as override (warned by the animator)
};

class AnimatorController final : public Object {
 public:
  AnimatorController() = default;
  AnimatorController(const AnimatorController&) = default;

  int layerCount() const { return static_cast<int>(layers_.size()); }
  const std::vector<AnimatorControllerLayer>& layers() const { return layers_; }
  // Returns the new layer's index.
  int AddLayer(std::string name, std::shared_ptr<AvatarMask> mask = nullptr, float weight = 0);
  bool AddState(int layer, AnimatorState state);
  bool SetDefaultState(int layer, std::string_view state);
  const AnimatorState* FindState(int layer, std::string_view name) const;

  const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
  bool AddParameter(AnimatorControllerParameter p);

  std::vector<std::shared_ptr<AnimationClip>> animationClips() const;

 protected:
  std::shared_ptr<Object> CloneObject() const override { return std::make_shared<AnimatorController>(*this); }

 private:
  std::vector<AnimatorControllerLayer> layers_;
  std::vector<AnimatorControllerParameter> parameters_;
};

}  // namespace engine
