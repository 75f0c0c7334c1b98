// Layout groups: place the children of an object, and tell the object's own layout values (layout.h).
//
//   auto* list = content->AddComponent<engine::VerticalLayoutGroup>();
//   list->SetSpacing(4);  list->SetChildControlHeight(true);
//
// Common (LayoutGroup): padding (left, right, top, bottom), childAlignment (nine places, upper-left to
// lower-right); the children are the active RectTransform children that don't ignore layout, in sibling
// order. A group places a child by anchoring it to the parent's top-left corner (anchors (0, 1)) and
// setting its size and anchored position along each axis, the pivot kept.
//
// Horizontal and vertical groups (spacing, childControlWidth/Height, childForceExpandWidth/Height,
// childScaleWidth/Height, reverseArrangement):
//   child sizes: with control-size on an axis, the child's min/preferred/flexible layout values; without
//     it min = preferred = the child's current size and flexible 0. Force-expand makes flexible at least 1.
//     With childScale the child's local scale multiplies what it takes up.
//   along the group's axis: totals are padding + sizes + spacing between children; the available size
//     goes first from min towards preferred (the same fraction for every child), then any surplus over the
//     preferred total is shared in proportion to flexible sizes; with no flexibility the block of children
//     is offset by the alignment.
//   across: each child takes the inner size clamped to [min, flexible > 0 ? size : preferred].
//   alignment offset = (available - required) x alignment, alignment 0, 0.5 or 1 along the axis (left,
//     centre, right; upper, middle, lower). A child whose size the group doesn't control is offset within
//     its space the same way.
//
// Grid (GridLayoutGroup): cellSize, spacing (x, y), startCorner, startAxis, constraint (Flexible,
// FixedColumnCount, FixedRowCount with constraintCount >= 1, others refused): every child gets cellSize;
// cells fill along startAxis from startCorner; the block of used cells is aligned as above. Its own
// values: width min = padding + one column (Flexible) or the fixed count's columns, preferred = the
// columns of a square-ish grid (ceil(sqrt(n))) or the fixed count's; height from the rows that the
// current width gives.
// Sizes and spacings from designers or scripts that are NaN are refused (logged) and keep the old value.
// GridLayoutGroup is open to extension: a grid over virtual cells (ui's scroll grid) overrides the passes
// and places its own cells with SetCellAlongAxis.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/gui/layout.h"
#include "engine/math/vector2.h"

namespace engine {

enum class TextAnchor : int32_t {
  UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
};

class LayoutGroup : public Behaviour,
                    public LayoutElementSource,
                    public LayoutGroupController,
                    public TransformCallbacks {
 public:
  RectOffset padding() const { return padding_; }
  void SetPadding(RectOffset p);
  TextAnchor childAlignment() const { return alignment_; }
  void SetChildAlignment(TextAnchor a);

  float minWidth() const override { return total_min_[0]; }
  float preferredWidth() const override { return total_pref_[0]; }
  float flexibleWidth() const override { return total_flex_[0]; }
  float minHeight() const override { return total_min_[1]; }
  float preferredHeight() const override { return total_pref_[1]; }
  float flexibleHeight() const override { return total_flex_[1]; }
  int layoutPriority() const override { return 0; }
  void CalculateLayoutInputHorizontal() override;

  RectTransform* rectTransform() const { return RectTransform::Of(transform()); }
  const std::vector<RectTransform*>& rectChildren() const { return children_; }

  void OnEnable() override { SetDirty(); }
  void OnDisable() override { SetDirty(); }
  void OnRectTransformDimensionsChange() override;
  void OnTransformChildrenChanged() override { SetDirty(); }

 protected:
  LayoutGroup() = default;
  LayoutGroup(const LayoutGroup& other);

  void SetDirty();
  void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
  float GetAlignmentOnAxis(int axis) const;
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  // The same with the group's own size on that axis given (placement loops read it once).
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding, float available) const;
  void SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size, float scale = 1.0f);
  void SetChildPositionAlongAxis(RectTransform* rect, int axis, float pos, float scale = 1.0f);
  float TotalMin(int axis) const { return total_min_[axis]; }
  float TotalPreferred(int axis) const { return total_pref_[axis]; }
  float TotalFlexible(int axis) const { return total_flex_[axis]; }
  template <class T>
  void SetProperty(T& field, T v) {
    if (field == v) return;
    field = v;
    SetDirty();
  }

  std::vector<RectTransform*> children_;
  std::vector<LayoutChild> layout_children_;  // the same children, for their layout values

 private:
  RectOffset padding_;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  float total_min_[2] = {0, 0}, total_pref_[2] = {0, 0}, total_flex_[2] = {0, 0};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing() const { return spacing_; }
  void SetSpacing(float v);
  bool childForceExpandWidth() const { return expand_[0]; }
  void SetChildForceExpandWidth(bool v) { SetProperty(expand_[0], v); }
  bool childForceExpandHeight() const { return expand_[1]; }
  void SetChildForceExpandHeight(bool v) { SetProperty(expand_[1], v); }
  bool childControlWidth() const { return control_[0]; }
  void SetChildControlWidth(bool v) { SetProperty(control_[0], v); }
  bool childControlHeight() const { return control_[1]; }
  void SetChildControlHeight(bool v) { SetProperty(control_[1], v); }
  bool childScaleWidth() const { return scale_[0]; }
  void SetChildScaleWidth(bool v) { SetProperty(scale_[0], v); }
  bool childScaleHeight() const { return scale_[1]; }
  void SetChildScaleHeight(bool v) { SetProperty(scale_[1], v); }
  bool reverseArrangement() const { return reverse_; }
  void SetReverseArrangement(bool v) { SetProperty(reverse_, v); }

 protected:
  HorizontalOrVerticalLayoutGroup() = default;
  HorizontalOrVerticalLayoutGroup(const HorizontalOrVerticalLayoutGroup& other) = default;
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);
  // The same placement as if the rect were `size` long on that axis (groups that cap their extent).
  void SetChildrenAlongAxis(int axis, bool isVertical, float size);
  // What the last input pass on `axis` read of child i (children_[i]).
  LayoutSizes ChildSizesOf(size_t i, int axis) const;

 private:
  struct ChildSizes {
    LayoutSizes s[2];
  };
  float spacing_ = 0;
  bool expand_[2] = {true, true};
  bool control_[2] = {true, true};
  bool scale_[2] = {false, false};
  bool reverse_ = false;
  std::vector<ChildSizes> sizes_;  // filled by the input passes, read by the placement passes
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() = default;
  HorizontalLayoutGroup(const HorizontalLayoutGroup& other) = default;
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() = default;
  VerticalLayoutGroup(const VerticalLayoutGroup& other) = default;
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Corner : int32_t { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  enum class Axis : int32_t { Horizontal = 0, Vertical = 1 };
  enum class Constraint : int32_t { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

  GridLayoutGroup() = default;
  GridLayoutGroup(const GridLayoutGroup& other) = default;

  Vector2 cellSize() const { return cell_size_; }
  void SetCellSize(Vector2 v);
  Vector2 spacing() const { return spacing_; }
  void SetSpacing(Vector2 v);
  Corner startCorner() const { return start_corner_; }
  void SetStartCorner(Corner c) { SetProperty(start_corner_, c); }
  Axis startAxis() const { return start_axis_; }
  void SetStartAxis(Axis a) { SetProperty(start_axis_, a); }
  Constraint constraint() const { return constraint_; }
  void SetConstraint(Constraint c) { SetProperty(constraint_, c); }
  int constraintCount() const { return constraint_count_; }
  // At least 1 (smaller values are refused, logged).
  void SetConstraintCount(int n);

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
  void SetLayoutVertical() override { SetCellsAlongAxis(1); }

 protected:
  void SetCellsAlongAxis(int axis);
  // Places one cell's rectangle on `axis` at `pos` (from the group's top-left) with the cell size.
  void SetCellAlongAxis(RectTransform* rect, int axis, float pos) { SetChildAlongAxis(rect, axis, pos, cell_size_[axis]); }

 private:
  Vector2 cell_size_{100, 100};
  Vector2 spacing_;
  Corner start_corner_ = Corner::UpperLeft;
  Axis start_axis_ = Axis::Horizontal;
  Constraint constraint_ = Constraint::Flexible;
  int constraint_count_ = 2;
};

}  // namespace engine
