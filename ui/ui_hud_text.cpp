/*
 * Keeps a label at the projected position of a world object while curves animate it. ShowHud
 * gathers the references, resets the clock and draws the state at time 0; Update then advances the
 * clock and passes a 0 to 1 fraction to UpdateHud. UpdateHud relies on WorldToUI for placement and
 * visibility, and a false result from either leads to End.
 */
#include "ui/ui_hud_text.h"

#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/math/mathf.h"
#include "world/game_scene_mgr.h"

using engine::Keyframe;
using engine::Vector2;
using engine::Vector3;

namespace {

// The designer's default curve: a straight line from (0, 0) to (1, 1) whose outer tangents are flat.
engine::AnimationCurve StraightLine() { return engine::AnimationCurve{Keyframe(0, 0, 0, 1), Keyframe(1, 1, 1, 0)}; }

}  // namespace

UIHudText::UIHudText()
    : offset_x_(StraightLine()), offset_y_(StraightLine()), scale_(StraightLine()), alpha_(StraightLine()) {}

void UIHudText::ShowHud(engine::Transform* target, float target_offset, Vector2 ui_offset) {
  rect_ = dynamic_cast<engine::RectTransform*>(transform());
  engine::GameObject* ui = GameSceneMgr::FindGameObject("/UICamera");
  ui_camera_ = ui ? ui->GetComponent<engine::Camera>() : nullptr;
  target_offset_ = target_offset;
  ui_offset_ = ui_offset;
  target_trans_ = target;
  canvas_group_ = gameObject()->GetComponent<engine::CanvasGroup>();
  // The trigger is looked up before the first possible End, which needs it to report even a label
  // that never starts.
  event_trigger_ = gameObject()->GetComponent<CustomEventTrigger>();
  cur_time_ = 0;
  // No main camera: nothing to project through, so the label ends as one whose target was lost.
  engine::Camera* main = GameSceneMgr::mainCamera();
  if (!main) {
    if (engine::CanvasGroup* g = canvas_group_.Get()) g->SetAlpha(0);
    End();
    return;
  }
  // The scale follows the main camera's field of view against 60: at 30 the label starts at half
  // its local scale.
  start_scale_ = transform()->localScale() * (main->fieldOfView() / kCommonFieldOfView);
  if (!UpdateHud(0)) {
    End();
    return;
  }
  is_begin_ = true;
}

void UIHudText::Update() {
  if (!is_begin_) return;
  cur_time_ += engine::Time::deltaTime();
  // A life of 0 or less ends at the first frame instead of dividing by it.
  const float t = total_time_ > 0 ? engine::Mathf::Clamp01(cur_time_ / total_time_) : 1.0f;
  // With a life of 1 s and frames of 0.4 s, the third frame reaches 1.2 and UpdateHud hides the
  // label. The test on t catches a clock landing exactly on 1, where UpdateHud still succeeds.
  if (!UpdateHud(t) || t >= 1) End();
}

void UIHudText::End() {
  // Cleared before the event, so a listener that calls ShowHud again does not have its new start
  // undone here.
  is_begin_ = false;
  if (CustomEventTrigger* trigger = event_trigger_.Get()) trigger->TriggerEvent("");
}

bool UIHudText::UpdateHud(float diff) {
  const Vector2 offset =
      Vector2(offset_x_.Evaluate(diff) * offset_.x, offset_y_.Evaluate(diff) * offset_.y) + ui_offset_;
  engine::CanvasGroup* group = canvas_group_.Get();
  // WorldToUI must run first: it moves the label, then judges the moved position with the offset
  // included.
  if (!WorldToUI(offset) || cur_time_ > total_time_) {
    if (group) group->SetAlpha(0);
    return false;
  }
  transform()->SetLocalScale(start_scale_ * scale_.Evaluate(diff));
  if (group) group->SetAlpha(alpha_.Evaluate(diff));
  return true;
}

bool UIHudText::WorldToUI(Vector2 offset) {
  engine::Transform* target = target_trans_.Get();
  engine::Camera* main = GameSceneMgr::mainCamera();
  engine::RectTransform* rect = rect_.Get();
  if (!target || !main || !rect) return false;
  const Vector3 world = target->position() + Vector3(0, target_offset_, 0);
  const Vector3 screen = main->WorldToScreenPoint(world);
  // A negative depth lies behind the camera, where the projected x and y would be misleading.
  if (screen.z < 0) return false;
  engine::Transform* parent_t = transform()->parent();
  auto* parent = parent_t ? dynamic_cast<engine::RectTransform*>(parent_t) : nullptr;
  if (!parent) return false;
  engine::Camera* ui_cam = ui_camera_.Get();
  Vector2 local;
  engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(parent, Vector2(screen.x, screen.y), ui_cam, &local);
  rect->SetAnchoredPosition(local + offset);
  // Without an interface camera the canvas overlays the screen: world units are screen pixels.
  const Vector3 p = transform()->position();
  // The overlay case gives depth 0, which passes the last test; x = 960 on a screen 1920 wide
  // becomes 0.5.
  const Vector3 vp = ui_cam ? ui_cam->WorldToViewportPoint(p)
                            : Vector3(p.x / engine::Screen::width(), p.y / engine::Screen::height(), 0);
  return vp.x >= 0 && vp.x <= 1 && vp.y >= 0 && vp.y <= 1 && vp.z >= 0;
}
