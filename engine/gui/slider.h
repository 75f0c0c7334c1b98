// Slider: a value between minValue and maxValue, set by dragging or pressing on it, or by code.
//
//   slider->onValueChanged.Add([](float v) { ... });
//   slider->SetValue(0.5f);               // notifies once; setting the same value again notifies nothing
//   slider->SetValueWithoutNotify(0.2f);  // no notification
//
// Rules: value is clamped to [min, max] (min 0, max 1, value 0 on a new slider) and rounded (halves to
// even) with wholeNumbers; a NaN value, min or max is refused (logged). Changing min, max or wholeNumbers
// re-applies the rule to the current value, notifying when that changes it. Every change goes through the
// virtual Set(value, sendCallback), which subclasses override. The fill rect's anchorMax (and, for reversed
// directions, anchorMin) and the handle rect's anchors follow normalizedValue along the direction.
// Pointer: a press inside the slider, or a drag of it, sets the value from the pointer position across
// the handle's parent rect (else the fill's parent, else the slider's own rect); the part of the handle
// under the press is kept so that a grab of the handle does not jump.
#pragma once

#include <cstdint>

#include "engine/core/event.h"
#include "engine/gui/selectable.h"

namespace engine {

class Slider : public Selectable, public DragHandler, public InitializePotentialDragHandler {
 public:
  enum class Direction : int32_t { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  Slider() = default;
  Slider(const Slider& other);

  float minValue() const { return min_; }
  void SetMinValue(float v);
  float maxValue() const { return max_; }
  void SetMaxValue(float v);
  bool wholeNumbers() const { return whole_; }
  void SetWholeNumbers(bool v);
  Direction direction() const { return direction_; }
  void SetDirection(Direction d);
  float value() const { return value_; }
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float normalizedValue() const;
  void SetNormalizedValue(float v);
  RectTransform* fillRect() const { return fill_.Get(); }
  void SetFillRect(RectTransform* r);
  RectTransform* handleRect() const { return handle_.Get(); }
  void SetHandleRect(RectTransform* r);
  Event<float> onValueChanged;

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
  void OnEnable() override { UpdateVisuals(); }
  void OnCloned(const CloneMap& map) override { Selectable::OnCloned(map); fill_ = map.Remap(fill_); handle_ = map.Remap(handle_); }

 protected:
  virtual void Set(float input, bool sendCallback);
  void UpdateVisuals();

 private:
  float ClampValue(float v) const;
  int axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }
  bool reversed() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }
  RectTransform* ClickRect() const;
  void UpdateDrag(const PointerEventData& e);

  float min_ = 0, max_ = 1, value_ = 0;
  bool whole_ = false;
  Direction direction_ = Direction::LeftToRight;
  Ref<RectTransform> fill_, handle_;
  Vector2 grab_offset_;
};

}  // namespace engine
