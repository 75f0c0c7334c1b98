// ContentSizeFitter: sizes its own rect to the min or preferred size of its layout values (layout.h), per
// axis, keeping the anchors. Unconstrained leaves the axis alone.
#pragma once

#include <cstdint>

#include "engine/core/behaviour.h"
#include "engine/gui/layout.h"

namespace engine {

class ContentSizeFitter : public Behaviour, public LayoutSelfController, public TransformCallbacks {
 public:
  enum class FitMode : int32_t { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  ContentSizeFitter() = default;
  ContentSizeFitter(const ContentSizeFitter& other) = default;

  FitMode horizontalFit() const { return horizontal_; }
  void SetHorizontalFit(FitMode m);
  FitMode verticalFit() const { return vertical_; }
  void SetVerticalFit(FitMode m);

  void SetLayoutHorizontal() override { Fit(0); }
  void SetLayoutVertical() override { Fit(1); }
  void OnEnable() override { MarkDirty(); }
  void OnDisable() override { MarkDirty(); }
  void OnRectTransformDimensionsChange() override {
    if (!LayoutRebuilder::isRebuilding()) MarkDirty();
  }

 private:
  void Fit(int axis);
  void MarkDirty();
  FitMode horizontal_ = FitMode::Unconstrained;
  FitMode vertical_ = FitMode::Unconstrained;
};

}  // namespace engine
