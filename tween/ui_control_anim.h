#pragma once
// UIControlAnim: runs the object's animator for runing_time_ seconds (scaled) at anim_speed_, once, from
// the component's first frame, then disables the animator. An object without an animator logs
// "<object name> don't have Animator component" and the component removes itself.
#include "engine/animation/animator.h"
#include "engine/core/behaviour.h"

class UIControlAnim : public engine::Behaviour {
 public:
  float runing_time_ = 0.0f;
  float anim_speed_ = 1.0f;
  engine::Ref<engine::Animator> _animator_;
  float _pass_time_ = 0.0f;
  bool _is_anim_end_ = false;

  UIControlAnim() = default;
  // A copy finds its own animator on its first frame.
  UIControlAnim(const UIControlAnim& other);

  void Start() override;
  void Update() override;
};
