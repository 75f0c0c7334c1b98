/*
 * Turns pointer events into press state, button clicks and on/off states shared within a group.
 * Toggle::Set handles both clicks and setters: it asks the group before switching off and tells it
 * after switching on. The group then writes is_on_ of its other members directly, so their change
 * does not pass through Set. Enabling registers a toggle with its group and disabling removes it,
 * so a disabled toggle neither counts for the group nor is changed by it.
 */
#include "engine/gui/selectable.h"

#include <algorithm>

#include "engine/gui/canvas_group.h"

namespace engine {

bool Selectable::IsInteractable() const {
  return interactable_ && CanvasGroup::AllowsInteraction(gameObject());
}

// The press is recorded even when the control is not interactable; only the selection depends on
// that.
void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  pointer_down_ = true;
  if (IsInteractable()) {
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(gameObject());
  }
}
void Selectable::OnPointerUp(PointerEventData& e) {
  if (e.button == InputButton::Left) pointer_down_ = false;
}
void Selectable::OnPointerEnter(PointerEventData&) { pointer_inside_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { pointer_inside_ = false; }
// Clears both flags, since a control disabled in mid-press could otherwise come back still reading
// as pressed.
void Selectable::OnDisable() {
  pointer_inside_ = false;
  pointer_down_ = false;
}

// --- Button ---

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  Press();
}

void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

// --- Toggle ---

Toggle::~Toggle() {
  if (ToggleGroup* g = group_.Get()) g->Unregister(this);
}

void Toggle::SetGroup(ToggleGroup* g) {
  if (ToggleGroup* old = group_.Get()) old->Unregister(this);
  group_ = g;
  // An inactive toggle only stores the group here and registers later, in OnEnable.
  if (g && isActiveAndEnabled()) {
    g->Register(this);
    if (is_on_) g->NotifyToggleOn(this, true);
  }
}

void Toggle::OnEnable() {
  if (ToggleGroup* g = group_.Get()) {
    g->Register(this);
    // A toggle that is enabled while on wins over the registered ones, which are switched off.
    if (is_on_) g->NotifyToggleOn(this, true);
  }
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  if (ToggleGroup* g = group_.Get()) g->Unregister(this);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  SetIsOn(!is_on_);
}

void Toggle::Set(bool v, bool notify) {
  if (v == is_on_) return;
  // An inactive toggle gets a null group, so it can go off freely and leaves the others alone.
  ToggleGroup* g = isActiveAndEnabled() ? group_.Get() : nullptr;
  // The group may refuse switching its last toggle off.
  if (g && !v && !g->allowSwitchOff() && !g->AnyTogglesOnBesides(this)) return;
  is_on_ = v;
  // is_on_ is already set, so callbacks of the other toggles see this one on; they run before its
  // own event.
  if (g && v) g->NotifyToggleOn(this, notify);
  if (notify) onValueChanged.Invoke(is_on_);
}

// --- ToggleGroup ---

void ToggleGroup::Register(Toggle* t) {
  for (const auto& r : toggles_) {
    if (r.Get() == t) return;
  }
  toggles_.emplace_back(t);
}

// Also drops entries whose toggle is gone.
void ToggleGroup::Unregister(Toggle* t) {
  toggles_.erase(std::remove_if(toggles_.begin(), toggles_.end(),
                                [t](const Ref<Toggle>& r) { return !r || r.Get() == t; }),
                 toggles_.end());
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

bool ToggleGroup::AnyTogglesOnBesides(const Toggle* t) const {
  for (Toggle* o : ActiveToggles()) {
    if (o != t) return true;
  }
  return false;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (const auto& r : toggles_) {
    if (Toggle* t = r.Get(); t && t->isOn()) out.push_back(t);
  }
  return out;
}

void ToggleGroup::NotifyToggleOn(Toggle* on, bool sendCallback) {
  // Walks a copy, because a callback may enable, disable or regroup a toggle and so change
  // toggles_ during the loop.
  for (const auto& r : std::vector<Ref<Toggle>>(toggles_)) {
    Toggle* t = r.Get();
    if (!t || t == on || !t->isOn()) continue;
    t->is_on_ = false;
    if (sendCallback) t->onValueChanged.Invoke(false);
  }
}

// Skips the check in Set, so the last toggle goes off even when allowSwitchOff is false.
void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  for (const auto& r : std::vector<Ref<Toggle>>(toggles_)) {
    Toggle* t = r.Get();
    if (!t || !t->isOn()) continue;
    t->is_on_ = false;
    if (sendCallback) t->onValueChanged.Invoke(false);
  }
}

}  // namespace engine
