// The scripts' hand-written animation calls, as C++: the eight methods AnimatorManualWrap adds to the
// engine's animator, PlayableAnimatorManualWrap.GetAnimDict and the scene object's PlayAnim, which plays a
// name on whatever animation components an object carries. lua_api/units_api.cpp binds them (arguments
// by position, the success marker first; a wrong count is "No matched override function to call").
//
//   AnimatorManualWrap::PlayAnim(*animator, "hit", 2, 0.5f, 0.1f);   // speed 2; starts 0.25 s into "hit"
//   UnitAnimation::PlayAnim(*go, "walk", 0.2f, 0);                   // playable animator, legacy, animator
//
// Offsets of PlayAnim and PlayLayerAnim are seconds of the clip at speed 1: divided by the speed when it
// is above 0, used as they are otherwise. GetAllAnimLength gives a looping clip 0 and others their
// length; GetAnimDict gives a looping clip its length and others -1; both are empty without a
// controller; a later clip of a name overwrites an earlier one. GetAnimLength without a controller, and a
// scene object's PlayAnim on a PlayableAnimator that has no controller, throw std::runtime_error.
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "units/playable_animator.h"

class AnimatorManualWrap {
 public:
  static bool IsStateExist(const engine::Animator& a, const std::string& state, int layer);
  // (clip name, looping, length) of every clip of the controller, in the controller's order.
  struct ClipLength {
    std::string name;
    bool loop = false;
    float length = 0;
  };
  static std::vector<ClipLength> Clips(const engine::Animator& a);
  static float GetAnimLength(const engine::Animator& a, const std::string& clip);
  static void PlayAnim(engine::Animator& a, const std::string& state, float speed, float offset, float fade);
  static void PlayLayerAnim(engine::Animator& a, const std::string& state, float speed, int layer, float offset,
                            float fade, const std::string& speed_parameter);
  static float GetCurAnimTime(const engine::Animator& a, int layer);
};

class PlayableAnimatorManualWrap {
 public:
  // Clip states by name (the controller's GetAllState); empty without a controller.
  static std::map<std::string, std::shared_ptr<engine::AnimationClip>> GetAnimDict(
      const PlayableAnimation::PlayableAnimator& pa);
};

namespace UnitAnimation {
// The scene object's PlayAnim: its PlayableAnimator cross-fades on layer 0 at speed 1, its legacy Animation
// cross-fades the clip, its animator cross-fades every layer in fixed time from `offset`; each component
// present on the object itself is driven, in that order.
void PlayAnim(engine::GameObject& go, const std::string& name, float fade, float offset);
}  // namespace UnitAnimation
