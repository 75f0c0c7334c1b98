#pragma once
// TipMsgItem: a tip message that rises, scales and fades by its curves in fixed steps, and moves up when
// newer tips push it (SetTargetOffset); it ends with TriggerEvent("") on the object's CustomEventTrigger.
// The template gives it a child "Content" that rises; the object itself is what the pushes move.
//
//   tip->Show(300);               // pushes move it at 300 units per second
//   older_tip->SetTargetOffset(40);
#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas_group.h"
#include "ui/custom_event_trigger.h"

class TipMsgItem : public engine::Behaviour {
 public:
  void Show(float speed);
  void SetTargetOffset(float offset) { target_offset += offset; }
  bool isBegin() const { return is_begin; }
  float curOffset() const { return cur_offset; }

  void FixedUpdate() override;

  float total_time = 1;
  engine::AnimationCurve speed, scale, alpha;

 private:
  engine::Ref<engine::CanvasGroup> canvas_group;
  float cur_time = 0;
  bool is_begin = false;
  engine::Ref<CustomEventTrigger> eventTrigger;
  engine::Ref<engine::RectTransform> rect_comp;
  engine::Ref<engine::RectTransform> content;
  float move_speed = 0;
  float cur_offset = 0;
  float target_offset = 0;
};
