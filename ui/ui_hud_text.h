#pragma once
// UIHudText: a floating label over a target object, animating an ordinary interface object. It is seen
// through the scene's main camera (GameSceneMgr) and placed in its parent rectangle through the interface
// camera "/UICamera"; for total_time_ seconds its offset, scale and group alpha follow the curves, then it
// ends with TriggerEvent("") on the object's CustomEventTrigger. Without a main camera, or once the target is
// gone, behind the camera or out of the interface camera's view, it is hidden (alpha 0) and ends at once.
//
//   hud_text->ShowHud(unit->transform(), 2.0f, Vector2(0, 30));
#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/rect_transform.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas_group.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"
#include "ui/custom_event_trigger.h"

class UIHudText : public engine::Behaviour {
 public:
  static constexpr int kCommonFieldOfView = 60;

  UIHudText();

  void ShowHud(engine::Transform* target, float target_offset, engine::Vector2 ui_offset);
  void SetUIOffset(engine::Vector2 offset) { ui_offset_ = offset; }
  float GetTime() const { return total_time_; }
  bool isBegin() const { return is_begin_; }

  void Update() override;

  float total_time_ = 1;
  engine::Vector2 offset_{1, 1};
  engine::AnimationCurve offset_x_, offset_y_, scale_, alpha_;

 private:
  bool UpdateHud(float diff);
  bool WorldToUI(engine::Vector2 offset);
  void End();

  float cur_time_ = 0;
  float target_offset_ = 0;
  bool is_begin_ = false;
  engine::Vector2 ui_offset_;
  engine::Vector3 start_scale_{1, 1, 1};
  engine::Ref<engine::Camera> ui_camera_;
  engine::Ref<engine::CanvasGroup> canvas_group_;
  engine::Ref<CustomEventTrigger> event_trigger_;
  engine::Ref<engine::RectTransform> rect_;
  engine::Ref<engine::Transform> target_trans_;
};
