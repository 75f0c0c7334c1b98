#pragma once
// Additions to the toolkit's automatic layout (engine/gui/layout_group.h) that the screens' templates use:
//
// MultiRowLayoutGroup: a horizontal group that wraps its children into rows. A child joins the current row
//   while the row's space left (width - horizontal padding) holds its width, taken between its minimum (0)
//   and preferred width (1) by preferWidthWeight, plus spacing; a child wider than a row gets one of its
//   own. Each row is laid out like a horizontal group with the row's totals; rows stack downwards with
//   rowSpacing between them, each as high as its tallest child; rowAlignment places a shorter child in its
//   row's height (0 top, 1 bottom). A right start corner fills each row from right to left, a lower one
//   stacks the rows from the bottom up. Its own width: min = max(padding, widest child minimum), preferred =
//   all children in one row.
// HorizontalLayoutGroupWithMax / VerticalLayoutGroupWithMax: the toolkit's groups whose reported minimum
//   and preferred width and height are capped at maxWidth / maxHeight, and whose children are placed as in
//   a rect no larger than those maxima (default 500 each).
// LayoutElementByChild: a layout element reporting a chosen child's layout values plus fixed deltas (per
//   value: None reports -1, not set; Custom the delta alone); it is also a layout group, so the toolkit
//   computes it after the child.
// SliderWithRangeLimit: a slider whose every value change is clamped to [limitRangeMin, limitRangeMax]
//   while useLimit is on; changing a bound re-applies the value with notification, switching useLimit
//   does not.
#include <cstdint>
#include <vector>

#include "engine/core/rect_transform.h"
#include "engine/gui/layout.h"
#include "engine/gui/layout_group.h"
#include "engine/gui/slider.h"

class MultiRowLayoutGroup : public engine::HorizontalOrVerticalLayoutGroup {
 public:
  enum class Corner : int32_t { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  struct Row {
    int startIndex = 0;
    int count = 0;
    float minWidthTotal = 0, preferredWidthTotal = 0, flexibleWidthTotal = 0;
    float minHeightMax = 0, preferredHeightMax = 0, flexibleHeightMax = 0;
  };

  MultiRowLayoutGroup() = default;
  MultiRowLayoutGroup(const MultiRowLayoutGroup& other) = default;

  Corner startCorner() const { return m_StartCorner; }
  void SetStartCorner(Corner c) { SetProperty(m_StartCorner, c); }
  float rowSpacing() const { return m_RowSpacing; }
  void SetRowSpacing(float v);
  float rowAlignment() const { return m_RowAlignment; }
  void SetRowAlignment(float v);
  float preferWidthWeight() const { return m_PreferWidthWeight; }
  void SetPreferWidthWeight(float v);
  const std::vector<Row>& rows() const { return rowList; }

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

 private:
  float Scale(size_t i, int axis) const;
  void SetFinite(float& field, float v, const char* name);

  Corner m_StartCorner = Corner::UpperLeft;
  float m_RowSpacing = 0;
  float m_RowAlignment = 1;
  float m_PreferWidthWeight = 1;
  std::vector<Row> rowList;
};

class HorizontalOrVerticalLayoutGroupWithMax : public engine::HorizontalOrVerticalLayoutGroup {
 public:
  float maxWidth() const { return m_MaxWidth; }
  void SetMaxWidth(float v);
  float maxHeight() const { return m_MaxHeight; }
  void SetMaxHeight(float v);

 protected:
  HorizontalOrVerticalLayoutGroupWithMax() = default;
  HorizontalOrVerticalLayoutGroupWithMax(const HorizontalOrVerticalLayoutGroupWithMax& other) = default;
  // The toolkit's input pass on an axis, its minimum and preferred totals capped.
  void CalcCapped(int axis, bool isVertical);
  // The toolkit's placement with the available size capped.
  void PlaceCapped(int axis, bool isVertical);

 private:
  float Max(int axis) const { return axis == 0 ? m_MaxWidth : m_MaxHeight; }
  float m_MaxWidth = 500, m_MaxHeight = 500;
};

class HorizontalLayoutGroupWithMax final : public HorizontalOrVerticalLayoutGroupWithMax {
 public:
  HorizontalLayoutGroupWithMax() = default;
  HorizontalLayoutGroupWithMax(const HorizontalLayoutGroupWithMax& other) = default;
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override { CalcCapped(1, false); }
  void SetLayoutHorizontal() override { PlaceCapped(0, false); }
  void SetLayoutVertical() override { PlaceCapped(1, false); }
};

class VerticalLayoutGroupWithMax final : public HorizontalOrVerticalLayoutGroupWithMax {
 public:
  VerticalLayoutGroupWithMax() = default;
  VerticalLayoutGroupWithMax(const VerticalLayoutGroupWithMax& other) = default;
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override { CalcCapped(1, true); }
  void SetLayoutHorizontal() override { PlaceCapped(0, true); }
  void SetLayoutVertical() override { PlaceCapped(1, true); }
};

class LayoutElementByChild : public engine::Behaviour,
                             public engine::LayoutElementSource,
                             public engine::LayoutGroupController,
                             public engine::TransformCallbacks {
 public:
  enum class ValueType : int32_t {
    None = 0, Custom = 1, MinWidth = 2, MinHeight = 3, PreferredWidth = 4, PreferredHeight = 5,
    FlexibleWidth = 6, FlexibleHeight = 7
  };
  // One reported value: where it comes from and what is added.
  enum Slot { kMinWidth, kMinHeight, kPreferredWidth, kPreferredHeight, kFlexibleWidth, kFlexibleHeight };

  LayoutElementByChild() = default;
  LayoutElementByChild(const LayoutElementByChild& other) = default;

  engine::Ref<engine::RectTransform> m_Child;
  ValueType m_Type[6] = {ValueType::MinWidth,      ValueType::MinHeight,     ValueType::PreferredWidth,
                         ValueType::PreferredHeight, ValueType::FlexibleWidth, ValueType::FlexibleHeight};
  float m_Delta[6] = {0, 0, 0, 0, 0, 0};
  int m_LayoutPriority = 1;

  engine::RectTransform* child() const { return m_Child.Get(); }
  void SetChild(engine::RectTransform* c);
  ValueType type(Slot s) const { return m_Type[s]; }
  void SetType(Slot s, ValueType t);
  float delta(Slot s) const { return m_Delta[s]; }
  void SetDelta(Slot s, float d);
  void SetLayoutPriority(int p);

  float _GetValue(ValueType type, float delta) const;

  float minWidth() const override { return value_[kMinWidth]; }
  float preferredWidth() const override { return value_[kPreferredWidth]; }
  float flexibleWidth() const override { return value_[kFlexibleWidth]; }
  float minHeight() const override { return value_[kMinHeight]; }
  float preferredHeight() const override { return value_[kPreferredHeight]; }
  float flexibleHeight() const override { return value_[kFlexibleHeight]; }
  int layoutPriority() const override { return m_LayoutPriority; }
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override {}
  void SetLayoutVertical() override {}

  void OnEnable() override { SetDirty(); }
  void OnDisable() override { SetDirty(); }
  void OnTransformParentChanged() override { SetDirty(); }

 private:
  void SetDirty();
  float value_[6] = {-1, -1, -1, -1, -1, -1};
};

class SliderWithRangeLimit : public engine::Slider {
 public:
  SliderWithRangeLimit() = default;
  SliderWithRangeLimit(const SliderWithRangeLimit& other) = default;

  bool useLimit() const { return m_UseLimit; }
  void SetUseLimit(bool v) { m_UseLimit = v; }
  float limitRangeMin() const { return m_LimitRangeMin; }
  void SetLimitRangeMin(float v);
  float limitRangeMax() const { return m_LimitRangeMax; }
  void SetLimitRangeMax(float v);

  bool m_UseLimit = false;
  float m_LimitRangeMin = 0, m_LimitRangeMax = 0;

 protected:
  void Set(float input, bool sendCallback) override;
};
