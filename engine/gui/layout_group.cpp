/*
 * Measures and places the children of horizontal, vertical and grid groups. The input passes turn
 * the children's sizes, or the cell size, into per-axis totals that the group reports as its own
 * layout values. The placement passes then write anchors, sizes and positions to the children.
 * Horizontal input has to run first, because it alone collects the child list that the later
 * passes walk; the linear groups also cache each child's sizes there for placement. Setters store
 * a value and queue a rebuild instead of moving anything themselves.
 */
#include "engine/gui/layout_group.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"

namespace engine {
namespace {

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

// --- LayoutGroup ---

LayoutGroup::LayoutGroup(const LayoutGroup& other)
    : Behaviour(other),
      LayoutElementSource(other),
      LayoutGroupController(other),
      TransformCallbacks(other),
      padding_(other.padding_),
      alignment_(other.alignment_) {}

// RectOffset has no comparison, so unlike SetProperty this queues a rebuild even when the padding
// is unchanged.
void LayoutGroup::SetPadding(RectOffset p) {
  padding_ = p;
  SetDirty();
}

void LayoutGroup::SetChildAlignment(TextAnchor a) { SetProperty(alignment_, a); }

// Fills children_ and layout_children_ in the same order, so one index addresses a child in both.
// The vertical pass doesn't collect again, so overrides must call this before they use either
// list.
void LayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutUtility::GetLayoutChildren(rectTransform(), layout_children_);
  children_.clear();
  for (const LayoutChild& c : layout_children_) children_.push_back(c.rect);
}

// A disabled group queues nothing; what changed meanwhile is picked up when OnEnable calls this.
void LayoutGroup::SetDirty() {
  if (!isActiveAndEnabled()) return;
  if (RectTransform* rt = rectTransform()) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

void LayoutGroup::OnRectTransformDimensionsChange() {
  // Only a group that isn't placed by a group above reacts; a placed one is rebuilt by its root.
  if (LayoutRebuilder::isRebuilding()) return;
  // Reached only outside a rebuild, so sizes written by the placement passes can't queue another
  // rebuild from here.
  SetDirty();
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
  total_min_[axis] = totalMin;
  total_pref_[axis] = totalPreferred;
  total_flex_[axis] = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  const int a = static_cast<int>(alignment_);
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  return GetStartOffset(axis, requiredSpaceWithoutPadding, rectTransform()->rect().size()[axis]);
}

// With 200 available, padding 10 + 10 and content of 100, the surplus is 80, so centred content
// starts at 10 + 40 = 50. The surplus may be negative: content of 220 gives -40 and a centred
// start of -10, overflowing evenly on both sides of the padded area.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding, float available) const {
  const float required = requiredSpaceWithoutPadding +
                         static_cast<float>(axis == 0 ? padding_.horizontal() : padding_.vertical());
  const float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding_.left : padding_.top) + surplus * GetAlignmentOnAxis(axis);
}

// `pos` is the distance from the parent's left or top edge to the child's near edge. `size` is
// stored unscaled; `scale` only affects how far the pivot lies from that edge. Values are written
// only when they differ.
void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size, float scale) {
  if (!rect) return;
  if (rect->anchorMin().x != 0.0f || rect->anchorMin().y != 1.0f) rect->SetAnchorMin(Vector2(0, 1));
  if (rect->anchorMax().x != 0.0f || rect->anchorMax().y != 1.0f) rect->SetAnchorMax(Vector2(0, 1));
  // sizeDelta equals the size only while both anchors share one point, so the anchors are
  // collapsed before this.
  Vector2 sd = rect->sizeDelta();
  if (sd[axis] != size) {
    sd[axis] = size;
    rect->SetSizeDelta(sd);
  }
  Vector2 ap = rect->anchoredPosition();
  const float p = rect->pivot()[axis];
  // y grows upwards while `pos` grows downwards, hence the minus signs, and the pivot is measured
  // from the bottom, hence 1 - p. With pos 10, size 100 and pivot 0.5, x becomes 60 and y becomes
  // -60.
  ap[axis] = axis == 0 ? pos + size * p * scale : -pos - size * (1.0f - p) * scale;
  if (ap[axis] != rect->anchoredPosition()[axis]) rect->SetAnchoredPosition(ap);
}

// Like SetChildAlongAxis, but the child keeps its own size, which is only read to find the pivot's
// place.
void LayoutGroup::SetChildPositionAlongAxis(RectTransform* rect, int axis, float pos, float scale) {
  if (!rect) return;
  if (rect->anchorMin().x != 0.0f || rect->anchorMin().y != 1.0f) rect->SetAnchorMin(Vector2(0, 1));
  if (rect->anchorMax().x != 0.0f || rect->anchorMax().y != 1.0f) rect->SetAnchorMax(Vector2(0, 1));
  const float size = rect->sizeDelta()[axis];
  Vector2 ap = rect->anchoredPosition();
  const float p = rect->pivot()[axis];
  ap[axis] = axis == 0 ? pos + size * p * scale : -pos - size * (1.0f - p) * scale;
  if (ap[axis] != rect->anchoredPosition()[axis]) rect->SetAnchoredPosition(ap);
}

// --- HorizontalOrVerticalLayoutGroup ---

void HorizontalOrVerticalLayoutGroup::SetSpacing(float v) {
  if (!Finite(v)) {
    Debug::LogError("LayoutGroup.spacing: " + std::to_string(v) + " refused; it must be a finite number");
    return;
  }
  SetProperty(spacing_, v);
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, false);
}

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, true);
}

// `i` is the index in children_, not the place on screen when the arrangement is reversed. It
// isn't range-checked, and the values are valid only after the input pass for `axis`.
LayoutSizes HorizontalOrVerticalLayoutGroup::ChildSizesOf(size_t i, int axis) const {
  return sizes_[i].s[axis];
}

// Computes the group's totals on one axis and caches every child's sizes for SetChildrenAlongAxis,
// so that placement works with exactly the numbers measured here.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  const RectOffset pad = padding();
  const float combined_padding = static_cast<float>(axis == 0 ? pad.horizontal() : pad.vertical());
  const bool control = control_[axis], expand = expand_[axis], use_scale = scale_[axis];
  float total_min = combined_padding, total_pref = combined_padding, total_flex = 0;
  // True when `axis` runs across the group's direction: height for a horizontal group, width for a
  // vertical one.
  const bool along_other = isVertical != (axis == 1);
  // Resizing keeps existing entries, so the vertical pass adds s[1] beside the s[0] that the
  // horizontal pass stored.
  sizes_.resize(children_.size());
  for (size_t i = 0; i < children_.size(); ++i) {
    RectTransform* child = children_[i];
    LayoutSizes s;
    if (control) {
      s = LayoutUtility::GetSizes(layout_children_[i], axis);
    } else {
      const float size = child->sizeDelta()[axis];
      // Equal min and preferred leave nothing to interpolate, so an uncontrolled child's space
      // differs from its own size only through force-expand.
      s.min = s.preferred = size;
      s.flexible = 0;
    }
    // A floor, not an override: a child with flexible 3 keeps it and gets three times the share of
    // one raised to 1.
    if (expand) s.flexible = std::max(s.flexible, 1.0f);
    sizes_[i].s[axis] = s;
    const float scale = use_scale ? child->localScale()[axis] : 1.0f;
    if (along_other) {
      // Across the group the largest child decides. Padding is part of each candidate and of the
      // starting value, so a group without children still reports its padding.
      total_min = std::max(s.min * scale + combined_padding, total_min);
      total_pref = std::max(s.preferred * scale + combined_padding, total_pref);
      total_flex = std::max(s.flexible * scale, total_flex);
    } else {
      total_min += s.min * scale + spacing_;
      total_pref += s.preferred * scale + spacing_;
      total_flex += s.flexible * scale;
    }
  }
  // The loop adds spacing after each child, so the last one is taken back. Preferred sizes 50 and
  // 70 with spacing 5 and padding 20 give 20 + 55 + 75 - 5 = 145. Without children nothing was
  // added, hence the check.
  if (!along_other && !children_.empty()) {
    total_min -= spacing_;
    total_pref -= spacing_;
  }
  // Preferred must not drop below min: the placement pass divides by their difference.
  total_pref = std::max(total_min, total_pref);
  SetLayoutInputForAxis(total_min, total_pref, total_flex, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  SetChildrenAlongAxis(axis, isVertical, rt->rect().size()[axis]);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical, float size) {
  // The cache must match the child list. A copied group, for one, takes over sizes_ but starts
  // with an empty children_, so it places nothing until an input pass has run.
  if (!rectTransform() || sizes_.size() != children_.size()) return;
  const RectOffset pad = padding();
  const bool control = control_[axis], use_scale = scale_[axis];
  const float alignment = GetAlignmentOnAxis(axis);
  const bool along_other = isVertical != (axis == 1);
  const size_t n = children_.size();
  // Reversal only changes the order in which children are visited; the totals don't depend on it.
  // With three children, k = 0 picks index 2.
  auto at = [&](size_t k) { return reverse_ ? n - 1 - k : k; };
  if (along_other) {
    const float inner = size - static_cast<float>(axis == 0 ? pad.horizontal() : pad.vertical());
    for (size_t k = 0; k < n; ++k) {
      const size_t i = at(k);
      RectTransform* child = children_[i];
      const LayoutSizes s = ChildSizesOf(i, axis);
      const float scale = use_scale ? child->localScale()[axis] : 1.0f;
      // With size 200 and padding 20, inner is 180: a child of min 50 and preferred 100 gets 100,
      // or 180 if it is flexible. If inner is below min, the child keeps min and overflows.
      const float required = Mathf::Clamp(inner, s.min, s.flexible > 0 ? size : s.preferred);
      const float start = GetStartOffset(axis, required * scale, size);
      if (control) {
        SetChildAlongAxis(child, axis, start, required, scale);
      } else {
        const float offset = (required - child->sizeDelta()[axis]) * alignment;
        SetChildPositionAlongAxis(child, axis, start + offset, scale);
      }
    }
    return;
  }
  float pos = static_cast<float>(axis == 0 ? pad.left : pad.top);
  float flex_multiplier = 0;
  const float surplus = size - TotalPreferred(axis);
  if (surplus > 0) {
    if (TotalFlexible(axis) == 0) {
      // GetStartOffset adds the padding itself, so it is taken out of the total here to avoid
      // counting it twice.
      pos = GetStartOffset(axis, TotalPreferred(axis) - static_cast<float>(axis == 0 ? pad.horizontal() : pad.vertical()), size);
    } else if (TotalFlexible(axis) > 0) {
      // A surplus of 90 over flexible values 1 and 2 gives a multiplier of 30, so the children
      // grow by 30 and 60.
      flex_multiplier = surplus / TotalFlexible(axis);
    }
  }
  float min_max_lerp = 0;
  // The check avoids dividing by zero. Totals of min 100 and preferred 200 in a size of 150 put
  // every child halfway between its own min and preferred; below the total min the fraction stays
  // 0 and the children overflow.
  if (TotalMin(axis) != TotalPreferred(axis)) {
    min_max_lerp = Mathf::Clamp01((size - TotalMin(axis)) / (TotalPreferred(axis) - TotalMin(axis)));
  }
  for (size_t k = 0; k < n; ++k) {
    const size_t i = at(k);
    RectTransform* child = children_[i];
    const LayoutSizes s = ChildSizesOf(i, axis);
    const float scale = use_scale ? child->localScale()[axis] : 1.0f;
    float child_size = Mathf::Lerp(s.min, s.preferred, min_max_lerp);
    child_size += s.flexible * flex_multiplier;
    if (control) {
      SetChildAlongAxis(child, axis, pos, child_size, scale);
    } else {
      // The child keeps its size and is aligned within the space it was given: 40 wide in a space
      // of 100, centred, it moves by 30.
      const float offset = (child_size - child->sizeDelta()[axis]) * alignment;
      SetChildPositionAlongAxis(child, axis, pos + offset, scale);
    }
    // The advance uses the scaled size: 50 at scale 2 with spacing 5 moves the next child by 105.
    pos += child_size * scale + spacing_;
  }
}

// --- GridLayoutGroup ---

void GridLayoutGroup::SetCellSize(Vector2 v) {
  if (!Finite(v.x) || !Finite(v.y)) {
    Debug::LogError("GridLayoutGroup.cellSize: a NaN or infinite size is refused");
    return;
  }
  if (v.x == cell_size_.x && v.y == cell_size_.y) return;
  cell_size_ = v;
  SetDirty();
}

void GridLayoutGroup::SetSpacing(Vector2 v) {
  if (!Finite(v.x) || !Finite(v.y)) {
    Debug::LogError("GridLayoutGroup.spacing: a NaN or infinite spacing is refused");
    return;
  }
  if (v.x == spacing_.x && v.y == spacing_.y) return;
  spacing_ = v;
  SetDirty();
}

void GridLayoutGroup::SetConstraintCount(int n) {
  // The count is a divisor in the grid's passes, so zero must never be stored.
  if (n < 1) {
    Debug::LogError("GridLayoutGroup.constraintCount: " + std::to_string(n) + " refused; it must be at least 1");
    return;
  }
  SetProperty(constraint_count_, n);
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  const int count = static_cast<int>(children_.size());
  int min_cols = 0, pref_cols = 0;
  if (constraint_ == Constraint::FixedColumnCount) {
    min_cols = pref_cols = constraint_count_;
  } else if (constraint_ == Constraint::FixedRowCount) {
    // Subtracting 0.001 keeps a quotient rounded slightly above a whole number from adding a
    // column: 6 / 3 stays 2, while 7 / 3 still gives 3.
    min_cols = pref_cols = Mathf::CeilToInt(static_cast<float>(count) / static_cast<float>(constraint_count_) - 0.001f);
  } else {
    min_cols = 1;
    pref_cols = Mathf::CeilToInt(std::sqrt(static_cast<float>(count)));
  }
  const float pad = static_cast<float>(padding().horizontal());
  // n columns have n - 1 gaps, so one spacing is taken off. The flexible value -1 means "not set".
  SetLayoutInputForAxis(pad + (cell_size_.x + spacing_.x) * static_cast<float>(min_cols) - spacing_.x,
                        pad + (cell_size_.x + spacing_.x) * static_cast<float>(pref_cols) - spacing_.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  const int count = static_cast<int>(children_.size());
  int min_rows = 0;
  if (constraint_ == Constraint::FixedColumnCount) {
    min_rows = Mathf::CeilToInt(static_cast<float>(count) / static_cast<float>(constraint_count_) - 0.001f);
  } else if (constraint_ == Constraint::FixedRowCount) {
    min_rows = constraint_count_;
  } else {
    // This width is the result of horizontal placement, so the row count is right only if that
    // pass ran before.
    const float width = rectTransform()->rect().width;
    const float step = cell_size_.x + spacing_.x;
    // One spacing is added because the last column needs no gap after it: width 340, padding 20,
    // cell 100 and spacing 10 give 330 / 110 = 3 columns, with 0.001 absorbing rounding. A step of
    // zero or less puts all children in one row.
    const int cols = step <= 0 ? count : std::max(1, Mathf::FloorToInt((width - static_cast<float>(padding().horizontal()) + spacing_.x + 0.001f) / step));
    min_rows = cols <= 0 ? 0 : Mathf::CeilToInt(static_cast<float>(count) / static_cast<float>(cols));
  }
  const float space = static_cast<float>(padding().vertical()) + (cell_size_.y + spacing_.y) * static_cast<float>(min_rows) - spacing_.y;
  SetLayoutInputForAxis(space, space, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  const int count = static_cast<int>(children_.size());
  if (axis == 0) {
    // Sizes only; positions need both axes' cell counts and come with the vertical pass.
    for (RectTransform* c : children_) {
      if (c->anchorMin().x != 0.0f || c->anchorMin().y != 1.0f) c->SetAnchorMin(Vector2(0, 1));
      if (c->anchorMax().x != 0.0f || c->anchorMax().y != 1.0f) c->SetAnchorMax(Vector2(0, 1));
      if (c->sizeDelta().x != cell_size_.x || c->sizeDelta().y != cell_size_.y) c->SetSizeDelta(cell_size_);
    }
    return;
  }
  // Besides saving work, this keeps the upper bounds of the clamps below at 1 or more, as
  // std::clamp requires.
  if (count == 0) return;
  const Rect r = rt->rect();
  int cx = 1, cy = 1;
  if (constraint_ == Constraint::FixedColumnCount) {
    cx = constraint_count_;
    // Whole-number division rounded up: 7 children in 3 columns need 2 + 1 = 3 rows.
    if (count > cx) cy = count / cx + (count % cx > 0 ? 1 : 0);
  } else if (constraint_ == Constraint::FixedRowCount) {
    cy = constraint_count_;
    if (count > cy) cx = count / cy + (count % cy > 0 ? 1 : 0);
  } else {
    const float sx = cell_size_.x + spacing_.x, sy = cell_size_.y + spacing_.y;
    // A step of zero or less never fills the width, so the number that fits is unlimited; the
    // clamps below reduce it to what the children use.
    cx = sx <= 0 ? INT32_MAX : std::max(1, Mathf::FloorToInt((r.width - static_cast<float>(padding().horizontal()) + spacing_.x + 0.001f) / sx));
    cy = sy <= 0 ? INT32_MAX : std::max(1, Mathf::FloorToInt((r.height - static_cast<float>(padding().vertical()) + spacing_.y + 0.001f) / sy));
  }
  // Bit 0 of the corner means right and bit 1 means lower, so LowerLeft (2) gives x 0 and y 1.
  const int corner_x = static_cast<int>(start_corner_) % 2, corner_y = static_cast<int>(start_corner_) / 2;
  int per_main = 0, actual_x = 0, actual_y = 0;
  if (start_axis_ == Axis::Horizontal) {
    per_main = cx;
    // The actual counts cover the cells in use, not all that would fit, so the alignment moves the
    // occupied block. For 7 children with room for 3 x 5 cells, the block is 3 x 3.
    actual_x = std::clamp(cx, 1, count);
    actual_y = std::clamp(cy, 1, Mathf::CeilToInt(static_cast<float>(count) / static_cast<float>(per_main)));
  } else {
    per_main = cy;
    actual_y = std::clamp(cy, 1, count);
    actual_x = std::clamp(cx, 1, Mathf::CeilToInt(static_cast<float>(count) / static_cast<float>(per_main)));
  }
  const Vector2 required(static_cast<float>(actual_x) * cell_size_.x + static_cast<float>(actual_x - 1) * spacing_.x,
                         static_cast<float>(actual_y) * cell_size_.y + static_cast<float>(actual_y - 1) * spacing_.y);
  const Vector2 start(GetStartOffset(0, required.x), GetStartOffset(1, required.y));
  for (int i = 0; i < count; ++i) {
    int px = 0, py = 0;
    if (start_axis_ == Axis::Horizontal) {
      px = i % per_main;
      py = i / per_main;
    } else {
      px = i / per_main;
      py = i % per_main;
    }
    // Starting from the right or bottom mirrors the index within the used block: with 3 columns,
    // column 0 becomes 2.
    if (corner_x == 1) px = actual_x - 1 - px;
    if (corner_y == 1) py = actual_y - 1 - py;
    SetChildAlongAxis(children_[static_cast<size_t>(i)], 0, start.x + (cell_size_[0] + spacing_[0]) * static_cast<float>(px), cell_size_[0]);
    SetChildAlongAxis(children_[static_cast<size_t>(i)], 1, start.y + (cell_size_[1] + spacing_[1]) * static_cast<float>(py), cell_size_[1]);
  }
}

}  // namespace engine
