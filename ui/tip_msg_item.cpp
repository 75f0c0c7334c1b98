/*
 * Plays one tip from Show to its end event. Show finds the components and resets the clock and
 * offsets; FixedUpdate then advances the tip until cur_time reaches total_time. Two motions stay
 * separate: pushes move the object's own rectangle towards target_offset, while the speed curve
 * moves Content inside it.
 */
#include "ui/tip_msg_item.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/math/mathf.h"
#include "engine/math/vector3.h"

using engine::Vector2;
using engine::Vector3;

void TipMsgItem::Show(float new_speed) {
  eventTrigger = gameObject()->GetComponent<CustomEventTrigger>();
  engine::CanvasGroup* group = gameObject()->GetComponent<engine::CanvasGroup>();
  if (!group) {
    group = gameObject()->AddComponent<engine::CanvasGroup>();
    group->SetBlocksRaycasts(false);
    group->SetInteractable(false);
  }
  canvas_group = group;
  group->SetAlpha(0);
  rect_comp = dynamic_cast<engine::RectTransform*>(transform());
  engine::Transform* c = transform()->Find("Content");
  content = c ? dynamic_cast<engine::RectTransform*>(c) : nullptr;
  if (engine::RectTransform* rt = content.Get()) rt->SetAnchoredPosition(Vector2(0, 0));
  cur_time = 0;
  cur_offset = 0;
  target_offset = 0;
  is_begin = true;
  move_speed = new_speed;
}

void TipMsgItem::FixedUpdate() {
  if (!is_begin) return;
  const float step = engine::Time::fixedDeltaTime();
  if (cur_offset < target_offset) {
    // At 300 units per second and a 0.02 s step this adds 6; with a target of 40 the seventh step
    // reaches 42, but the rectangle is placed at 40.
    cur_offset += move_speed * step;
    if (engine::RectTransform* rt = rect_comp.Get())
      rt->SetAnchoredPosition3D(Vector3(0, engine::Mathf::Min(target_offset, cur_offset), 0));
  }
  // Not clamped: past the end the curves hold their last value. A life of 0 or less reads as its end.
  const float t = total_time > 0 ? cur_time / total_time : 1.0f;
  // The curve gives units per fixed step, not per second, and the rises add up.
  if (engine::RectTransform* rt = content.Get()) rt->SetAnchoredPosition3D(rt->anchoredPosition3D() + Vector3(0, speed.Evaluate(t), 0));
  transform()->SetLocalScale(Vector3(1, 1, 1) * scale.Evaluate(t));
  if (engine::CanvasGroup* g = canvas_group.Get()) g->SetAlpha(alpha.Evaluate(t));
  cur_time += step;
  if (cur_time >= total_time) {
    // Cleared before the event, so that a listener calling Show again starts a run that stays on.
    is_begin = false;
    if (CustomEventTrigger* trigger = eventTrigger.Get()) trigger->TriggerEvent("");
  }
}
