// LayoutElement: designer overrides of an object's layout values (layout.h), priority 1 by default so
// they win over a graphic's or group's own values (priority 0). Every value is -1 ("not set") on a new
// element; ignoreLayout takes the object out of its parent group's layout.
#pragma once

#include <type_traits>

#include "engine/core/behaviour.h"
#include "engine/gui/layout.h"

namespace engine {

class LayoutElement : public Behaviour, public LayoutElementSource, public LayoutIgnorer {
 public:
  LayoutElement() = default;
  LayoutElement(const LayoutElement& other) = default;

  bool ignoreLayout() const override { return ignore_layout_ && isActiveAndEnabled(); }
  void SetIgnoreLayout(bool v) { Set(ignore_layout_, v); }
  float minWidth() const override { return Value(min_width_); }
  float preferredWidth() const override { return Value(preferred_width_); }
  float flexibleWidth() const override { return Value(flexible_width_); }
  float minHeight() const override { return Value(min_height_); }
  float preferredHeight() const override { return Value(preferred_height_); }
  float flexibleHeight() const override { return Value(flexible_height_); }
  int layoutPriority() const override { return layout_priority_; }
  // One axis's stored min, preferred and flexible values (-1: not set), without the getters' enabled
  // check: the layout checks that once per element instead of once per value.
  void StoredSizes(int axis, float out[3]) const {
    out[0] = axis == 0 ? min_width_ : min_height_;
    out[1] = axis == 0 ? preferred_width_ : preferred_height_;
    out[2] = axis == 0 ? flexible_width_ : flexible_height_;
  }
  // A NaN is stored as -1 (not set): bad input never reaches the layout as NaN.
  void SetMinWidth(float v) { Set(min_width_, v); }
  void SetPreferredWidth(float v) { Set(preferred_width_, v); }
  void SetFlexibleWidth(float v) { Set(flexible_width_, v); }
  void SetMinHeight(float v) { Set(min_height_, v); }
  void SetPreferredHeight(float v) { Set(preferred_height_, v); }
  void SetFlexibleHeight(float v) { Set(flexible_height_, v); }
  void SetLayoutPriority(int v) { Set(layout_priority_, v); }

  void OnEnable() override { MarkDirty(); }
  void OnDisable() override { MarkDirty(); }

 private:
  float Value(float v) const { return isActiveAndEnabled() ? v : -1.0f; }
  template <class T>
  void Set(T& field, T v) {
    if constexpr (std::is_floating_point_v<T>) {
      if (v != v) v = -1.0f;
    }
    if (field == v) return;
    field = v;
    MarkDirty();
  }
  void MarkDirty();

  bool ignore_layout_ = false;
  float min_width_ = -1, preferred_width_ = -1, flexible_width_ = -1;
  float min_height_ = -1, preferred_height_ = -1, flexible_height_ = -1;
  int layout_priority_ = 1;
};

}  // namespace engine
