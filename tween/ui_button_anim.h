#pragma once
// UIButtonAnim: the press feedback of a button: while pressed its object shrinks to 0.9 times its scale
// over 0.15 s (OutCubic), and on release it grows back over as long as the press had run. Driven by the
// unscaled frame step, so it plays in a paused game too.
//
// The start scale is the object's local scale when the component awakes. Presses are ignored while
// use_custom_ is set, or when the object has no button or the button is not interactable; enabling puts
// the object back at its start scale, idle.
#include <cstdint>

#include "engine/core/behaviour.h"
#include "engine/gui/event_system.h"
#include "engine/gui/selectable.h"
#include "engine/math/vector3.h"
#include "tween/tween_core.h"

class UIButtonAnim : public engine::Behaviour, public engine::PointerDownHandler, public engine::PointerUpHandler {
 public:
  static constexpr float duration_ = 0.15f;
  static constexpr Tweening::Ease ease_type_ = Tweening::Ease::OutCubic;
  static constexpr float scale_ = 0.9f;

  bool use_custom_ = false;
  engine::Vector3 start_scale_;
  engine::Vector3 end_scale_;
  engine::Ref<engine::Button> btn_comp_;
  int32_t is_playing_ = 0;  // 1 pressing, -1 releasing, 0 idle
  float cur_time_ = 0.0f;

  UIButtonAnim() = default;
  // A copy looks up its own button when it awakes.
  UIButtonAnim(const UIButtonAnim& other);

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;

 private:
  bool Accepts() const;
};
