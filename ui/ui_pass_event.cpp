/*
 * Turns each pointer callback into a second dispatch on what lies beneath the relay. The handlers
 * differ in the member pointer they give PassEvent, from which the handler type H is deduced;
 * PassEvent picks the object by ray cast and _PassEvent climbs from it to a receiver. A press
 * leaves its target in temp_down_go, which OnPointerUp reads after its own pass.
 */
#include "ui/ui_pass_event.h"

#include <memory>
#include <type_traits>

#include "engine/gui/selectable.h"
#include "text/text_pic.h"

using engine::GameObject;
using engine::PointerEventData;

template <class H>
void UIPassEvent::PassEvent(PointerEventData& event_data, void (H::*function)(PointerEventData&)) {
  if (!_switch_pass || is_pass_) return;
  // A called handler may destroy this relay; the strong reference keeps the object's memory valid
  // until is_pass_ is reset below.
  const std::shared_ptr<UIPassEvent> keep = engine::Ref<UIPassEvent>(this).Lock();
  is_pass_ = true;
  std::vector<engine::RaycastResult> hits;
  if (const engine::EventSystem* system = engine::EventSystem::current()) system->RaycastAll(event_data, hits);
  if (hits.size() >= 2) {
    engine::Ref<GameObject> second = hits[1].gameObject;
    // Stored before the button test, so the release reaches this object even if the press found no
    // receiver.
    if constexpr (std::is_same_v<H, engine::PointerDownHandler>) temp_down_go = second;
    _PassEvent(second.Get(), event_data, function);
  }
  is_pass_ = false;
}

template <class H>
void UIPassEvent::_PassEvent(GameObject* go, PointerEventData& event_data, void (H::*function)(PointerEventData&)) {
  for (engine::Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    GameObject* at = t->gameObject();
    const engine::Button* button = at->GetComponent<engine::Button>();
    bool takes = button && button->enabled();
    if constexpr (std::is_same_v<H, engine::PointerClickHandler>) takes = takes || at->GetComponent<TextPic>();
    if (takes) {
      engine::ExecuteEvents::Execute(at, event_data, function);
      return;
    }
  }
}

void UIPassEvent::OnPointerDown(PointerEventData& e) {
  PassEvent(e, &engine::PointerDownHandler::OnPointerDown);
}

void UIPassEvent::OnPointerUp(PointerEventData& e) {
  const std::shared_ptr<UIPassEvent> keep = engine::Ref<UIPassEvent>(this).Lock();
  PassEvent(e, &engine::PointerUpHandler::OnPointerUp);
  if (IsDestroyed()) return;
  engine::Ref<GameObject> down = temp_down_go;
  if (down && down.Get() != gameObject()) {
    // Cleared before the call, so a nested or repeated release sends no second pointer-up for one
    // press; `down` still holds the target.
    temp_down_go = nullptr;
    engine::ExecuteEvents::Execute(down.Get(), e, &engine::PointerUpHandler::OnPointerUp);
  }
}

void UIPassEvent::OnPointerEnter(PointerEventData& e) {
  PassEvent(e, &engine::PointerEnterHandler::OnPointerEnter);
}

void UIPassEvent::OnPointerExit(PointerEventData& e) {
  PassEvent(e, &engine::PointerExitHandler::OnPointerExit);
}

void UIPassEvent::OnPointerClick(PointerEventData& e) {
  PassEvent(e, &engine::PointerClickHandler::OnPointerClick);
}

void UIPassEvent::OnDrag(PointerEventData& e) { PassEvent(e, &engine::DragHandler::OnDrag); }
