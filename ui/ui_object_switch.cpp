/*
 * Runs an endless fade and swap of two children from one clock, cur_time. Awake looks the children
 * up once, enabling restarts the round, and Update advances the clock and derives the alpha from
 * it anew, so a changed time takes effect on the next frame. A child that is not there is skipped.
 */
#include "ui/ui_object_switch.h"

#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas_group.h"

namespace {

engine::GameObject* Child(engine::GameObject* go, const char* name) {
  engine::Transform* t = go->transform()->Find(name);
  return t ? t->gameObject() : nullptr;
}

void Show(const engine::Ref<engine::GameObject>& go, bool on) {
  if (engine::GameObject* g = go.Get()) g->SetActive(on);
}

}  // namespace

void UIObjectSwitch::Awake() {
  go1 = Child(gameObject(), "Value1");
  go2 = Child(gameObject(), "Value2");
}

void UIObjectSwitch::OnEnable() { ResetSwitch(); }

void UIObjectSwitch::ResetSwitch() {
  cur_time = 0.0f;
  cur_show_index = 2;
  Show(go2, true);
  Show(go1, false);
}

bool UIObjectSwitch::CheckTime(float v, const char* what) const {
  // Any comparison with NaN is false, so NaN falls through to the error like a negative time.
  if (v >= 0.0f) return true;
  engine::Debug::LogError(std::string("UIObjectSwitch.") + what + ": " + std::to_string(v) +
                          " is not a time (a number of seconds >= 0 is needed)");
  return false;
}

bool UIObjectSwitch::SetContinueTime(float v) {
  if (!CheckTime(v, "continue_time")) return false;
  continue_time = v;
  return true;
}

bool UIObjectSwitch::SetAlphaTime(float v) {
  if (!CheckTime(v, "alpha_time")) return false;
  alpha_time = v;
  return true;
}

void UIObjectSwitch::Update() {
  const float t = cur_time + engine::Time::deltaTime();
  const float a = alpha_time, c = continue_time;
  auto* group = GetComponent<engine::CanvasGroup>();
  cur_time = t;
  // With the default times the switch comes after 10.5 seconds; at 0.25 and at 10.25 the alpha is
  // 0.5. The overshoot is dropped, as the new round starts at 0.
  if (t > c + a) {
    cur_time = 0.0f;
    cur_show_index = cur_show_index == 2 ? 1 : 2;
    // Set to 0 along with the swap, so the new child does not appear at the old one's last alpha.
    if (group) group->SetAlpha(0.0f);
    Show(go1, cur_show_index == 1);
    Show(go2, cur_show_index != 1);
    return;
  }
  if (!group) return;
  // A zero fade time shows the hold at once (no 0 / 0).
  if (t >= 0.0f && t <= a) {
    group->SetAlpha(a > 0.0f ? t / a : 1.0f);
  } else if (t > a && t <= c) {
    group->SetAlpha(1.0f);
  } else if (t > c) {
    group->SetAlpha(a > 0.0f ? (c + a - t) / a : 0.0f);
  }
}
