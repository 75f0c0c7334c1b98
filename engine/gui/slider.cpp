/*
 * Keeps a number within a range, shows it through the anchors of a fill and a handle, and turns
 * pointer positions back into that number. A press or drag becomes a 0..1 position in UpdateDrag,
 * then passes through SetNormalizedValue to the virtual Set, which clamps, compares, stores,
 * updates the visuals and notifies, in that order. grab_offset_ is set by the press and used by
 * the drags that follow it.
 */
#include "engine/gui/slider.h"

#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/math/mathf.h"

namespace engine {
namespace {

// Returns true when the value was refused. NaN compares unequal to everything, so the equality
// checks in the setters would let it through.
bool Refuse(const char* what, float v) {
  if (!std::isnan(v)) return false;
  Debug::LogError(std::string("Slider.") + what + ": NaN refused");
  return true;
}

}  // namespace

// Lists the copied fields by hand: onValueChanged and grab_offset_ start fresh, and a new setting
// has to be added here to survive cloning.
Slider::Slider(const Slider& other)
    : Selectable(other),
      DragHandler(other),
      InitializePotentialDragHandler(other),
      min_(other.min_),
      max_(other.max_),
      value_(other.value_),
      whole_(other.whole_),
      direction_(other.direction_),
      fill_(other.fill_),
      handle_(other.handle_) {}

float Slider::ClampValue(float v) const {
  float c = Mathf::Clamp(v, min_, max_);
  if (whole_) c = Mathf::Round(c);
  return c;
}

void Slider::Set(float input, bool sendCallback) {
  if (Refuse("value", input)) return;
  const float v = ClampValue(input);
  // Compares after clamping: at value 1 in 0..1, an input of 5 changes nothing and raises no
  // event.
  if (v == value_) return;
  value_ = v;
  UpdateVisuals();
  if (sendCallback) onValueChanged.Invoke(value_);
}

void Slider::SetMinValue(float v) {
  if (Refuse("minValue", v) || v == min_) return;
  min_ = v;
  Set(value_, true);
  UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
  if (Refuse("maxValue", v) || v == max_) return;
  max_ = v;
  Set(value_, true);
  // Needed even when Set returns early: with value 5, raising max from 10 to 20 keeps the value
  // but moves normalizedValue from 0.5 to 0.25.
  UpdateVisuals();
}

void Slider::SetWholeNumbers(bool v) {
  if (v == whole_) return;
  whole_ = v;
  Set(value_, true);
  UpdateVisuals();
}

void Slider::SetDirection(Direction d) {
  direction_ = d;
  UpdateVisuals();
}

float Slider::normalizedValue() const {
  // An empty range has no meaningful position, so it reads 0.
  if (Mathf::Approximately(min_, max_)) return 0;
  return Mathf::InverseLerp(min_, max_, value_);
}

void Slider::SetNormalizedValue(float v) {
  if (Refuse("normalizedValue", v)) return;
  SetValue(Mathf::Lerp(min_, max_, v));
}

void Slider::SetFillRect(RectTransform* r) {
  fill_ = r;
  UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* r) {
  handle_ = r;
  UpdateVisuals();
}

// Writes only the anchors along the slider's axis. At 0.25 the fill spans 0..0.25 and the handle
// sits at 0.25; reversed, the fill spans 0.75..1 and the handle sits at 0.75.
void Slider::UpdateVisuals() {
  const int ax = axis();
  const float n = normalizedValue();
  if (RectTransform* f = fill_.Get()) {
    Vector2 amin = f->anchorMin(), amax = f->anchorMax();
    if (reversed()) {
      amin[ax] = 1 - n;
      amax[ax] = 1;
    } else {
      amin[ax] = 0;
      amax[ax] = n;
    }
    f->SetAnchorMin(amin);
    f->SetAnchorMax(amax);
  }
  if (RectTransform* h = handle_.Get()) {
    Vector2 amin = h->anchorMin(), amax = h->anchorMax();
    amin[ax] = amax[ax] = reversed() ? 1 - n : n;
    h->SetAnchorMin(amin);
    h->SetAnchorMax(amax);
  }
}

// May return null when the chosen parent is not a RectTransform; UpdateDrag then does nothing.
RectTransform* Slider::ClickRect() const {
  if (RectTransform* h = handle_.Get(); h && h->parent()) return dynamic_cast<RectTransform*>(h->parent());
  if (RectTransform* f = fill_.Get(); f && f->parent()) return dynamic_cast<RectTransform*>(f->parent());
  return dynamic_cast<RectTransform*>(transform());
}

void Slider::OnPointerDown(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  Selectable::OnPointerDown(e);
  grab_offset_ = Vector2();
  RectTransform* h = handle_.Get();
  if (h && RectTransformUtility::RectangleContainsScreenPoint(h, e.position, e.pressEventCamera())) {
    Vector2 local;
    if (RectTransformUtility::ScreenPointToLocalPointInRectangle(h, e.position, e.pressEventCamera(), &local)) {
      // Grabbing the handle stores the distance from its centre and leaves the value unchanged
      // until a drag.
      grab_offset_ = local - h->rect().center();
    }
  } else {
    UpdateDrag(e);
  }
}

void Slider::OnDrag(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  UpdateDrag(e);
}

void Slider::UpdateDrag(const PointerEventData& e) {
  RectTransform* area = ClickRect();
  if (!area) return;
  const int ax = axis();
  const Rect r = area->rect();
  const float size = r.size()[ax];
  // Written this way round so that a NaN size is rejected along with zero and negative ones.
  if (!(size > 0)) return;
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(area, e.position, e.pressEventCamera(), &local)) return;
  local = local - grab_offset_;
  // With the area starting at -100 and 200 wide, a local 50 gives 0.75; reversed, 0.25.
  const float t = Mathf::Clamp01((local[ax] - r.position()[ax]) / size);
  SetNormalizedValue(reversed() ? 1 - t : t);
}

}  // namespace engine
