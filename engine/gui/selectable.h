// Selectables: the interface controls that take pointer input, and the two simplest of them.
//
//   auto* btn = go->AddComponent<engine::Button>();
//   btn->onClick.Add([] { ... });          // scripts: btn.onClick:Add(f)
//
// Selectable: interactable (true on a new one); IsInteractable() also needs every CanvasGroup above to
// be interactable (canvas_group.h). It tracks whether a pointer is inside and pressed (for its looks;
// nothing is drawn headless). targetGraphic names the graphic that shows its state.
// Button: a click (pointer released over the button it was pressed on, see event_system.h) of the left
// button on an active, interactable button raises onClick once. Press() does the same from code.
// Toggle: a click flips isOn; every change of isOn raises onValueChanged(isOn) once, from a click or from
// SetIsOn in code; SetIsOnWithoutNotify changes it silently. With a ToggleGroup, switching one on
// switches the others of the group off (each notifies); allowSwitchOff false keeps the last one on.
// Events of copies start empty.
#pragma once

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/gui/event_system.h"
#include "engine/gui/graphic.h"

namespace engine {

class Selectable : public Behaviour,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler {
 public:
  Selectable() = default;
  Selectable(const Selectable& other) = default;

  bool interactable() const { return interactable_; }
  void SetInteractable(bool v) { interactable_ = v; }
  bool IsInteractable() const;
  Graphic* targetGraphic() const { return target_graphic_.Get(); }
  void SetTargetGraphic(Graphic* g) { target_graphic_ = g; }
  bool isPointerInside() const { return pointer_inside_; }
  bool isPointerDown() const { return pointer_down_; }

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnDisable() override;
  void OnCloned(const CloneMap& map) override { target_graphic_ = map.Remap(target_graphic_); }

 private:
  bool interactable_ = true;
  Ref<Graphic> target_graphic_;
  bool pointer_inside_ = false;
  bool pointer_down_ = false;
};

class Button : public Selectable, public PointerClickHandler {
 public:
  Button() = default;
  Button(const Button& other) : Selectable(other) {}

  Event<> onClick;
  void OnPointerClick(PointerEventData& e) override;
  // Raises onClick when active and interactable.
  void Press();
};

class ToggleGroup;

class Toggle : public Selectable, public PointerClickHandler {
 public:
  Toggle() = default;
  Toggle(const Toggle& other) : Selectable(other), is_on_(other.is_on_), group_(other.group_) {}
  ~Toggle() override;

  bool isOn() const { return is_on_; }
  void SetIsOn(bool v) { Set(v, true); }
  void SetIsOnWithoutNotify(bool v) { Set(v, false); }
  ToggleGroup* group() const { return group_.Get(); }
  void SetGroup(ToggleGroup* g);
  Event<bool> onValueChanged;

  void OnPointerClick(PointerEventData& e) override;
  void OnCloned(const CloneMap& map) override {
    Selectable::OnCloned(map);
    group_ = map.Remap(group_);
  }
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ToggleGroup;
  void Set(bool v, bool notify);
  bool is_on_ = true;
  Ref<ToggleGroup> group_;
};

class ToggleGroup : public Behaviour {
 public:
  ToggleGroup() = default;
  ToggleGroup(const ToggleGroup& other) : Behaviour(other), allow_switch_off_(other.allow_switch_off_) {}
  bool allowSwitchOff() const { return allow_switch_off_; }
  void SetAllowSwitchOff(bool v) { allow_switch_off_ = v; }
  bool AnyTogglesOn() const;
  bool AnyTogglesOnBesides(const Toggle* t) const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool sendCallback = true);

 private:
  friend class Toggle;
  void Register(Toggle* t);
  void Unregister(Toggle* t);
  void NotifyToggleOn(Toggle* t, bool sendCallback);
  bool allow_switch_off_ = false;
  std::vector<Ref<Toggle>> toggles_;
};

}  // namespace engine
