/*
 * Works out sizes and positions for the toolkit's layout passes, and keeps a slider within a
 * range. The wrapping group depends on the order of the passes: the horizontal placement builds
 * rowList, the vertical input pass adds row heights and totals to it, and the vertical placement
 * reads both. The capped groups run the toolkit's own pass and limit what goes in or comes out.
 * The child-based element copies values in the input passes and answers from that copy. The float
 * setters refuse infinities and NaN, which would spread through these sums.
 */
#include "ui/ui_layout_extensions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/debug.h"
#include "engine/math/mathf.h"

using engine::LayoutSizes;
namespace Mathf = engine::Mathf;
using engine::RectTransform;

namespace {

// Returns true when the value was refused, so callers leave early and the old setting stays.
bool RefuseNonFinite(float v, const char* name) {
  if (std::isfinite(v)) return false;
  engine::Debug::LogError(std::string(name) + ": " + std::to_string(v) + " refused; it must be a finite number");
  return true;
}

}  // namespace

// --- MultiRowLayoutGroup ---

void MultiRowLayoutGroup::SetFinite(float& field, float v, const char* name) {
  if (RefuseNonFinite(v, name)) return;
  SetProperty(field, v);
}
void MultiRowLayoutGroup::SetRowSpacing(float v) { SetFinite(m_RowSpacing, v, "MultiRowLayoutGroup.rowSpacing"); }
void MultiRowLayoutGroup::SetRowAlignment(float v) { SetFinite(m_RowAlignment, v, "MultiRowLayoutGroup.rowAlignment"); }
void MultiRowLayoutGroup::SetPreferWidthWeight(float v) {
  SetFinite(m_PreferWidthWeight, v, "MultiRowLayoutGroup.preferWidthWeight");
}

// Gives 1 when the group ignores child scale on this axis, so callers can multiply without a test.
float MultiRowLayoutGroup::Scale(size_t i, int axis) const {
  const bool use = axis == 0 ? childScaleWidth() : childScaleHeight();
  return use ? children_[i]->localScale()[axis] : 1.0f;
}

void MultiRowLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  // Rows hold indices into children_; rows from an earlier pass could point past the end of a
  // changed list.
  rowList.clear();
  // The toolkit's horizontal pass reads the child sizes and gives preferred (one row) and flexible.
  CalcAlongAxis(0, false);
  if (children_.empty()) {
    SetLayoutInputForAxis(0, 0, 0, 0);
    return;
  }
  float widest = static_cast<float>(padding().horizontal());
  for (size_t i = 0; i < children_.size(); ++i) widest = std::max(widest, ChildSizesOf(i, 0).min * Scale(i, 0));
  SetLayoutInputForAxis(widest, TotalPreferred(0), TotalFlexible(0), 0);
}

void MultiRowLayoutGroup::SetLayoutHorizontal() {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  const float width = rt->rect().width;
  const float pad = static_cast<float>(padding().horizontal());
  const float spacing_x = spacing();
  rowList.clear();
  float remaining = -std::numeric_limits<float>::max();
  for (size_t i = 0; i < children_.size(); ++i) {
    const LayoutSizes s = ChildSizesOf(i, 0);
    const float scale = Scale(i, 0);
    // Each child pays for one spacing, and a new row starts with one spacing extra, so n children
    // cost n - 1 gaps. With width 320, padding 20 and spacing 10 a row starts at 310; children 90
    // wide need 100 each, so three fit and leave 10, and the fourth opens a new row.
    const float need = scale * Mathf::Lerp(s.min, s.preferred, m_PreferWidthWeight) + spacing_x;
    if (rowList.empty() || remaining < need) {
      Row row;
      row.startIndex = static_cast<int>(i);
      // Starts one spacing short for the same reason: 20 - 10 + 3 * (90 + 10) = 310, which is the
      // padding, three children and two gaps.
      row.minWidthTotal = row.preferredWidthTotal = pad - spacing_x;
      rowList.push_back(row);
      remaining = width - pad + spacing_x;
    }
    Row& row = rowList.back();
    ++row.count;
    remaining -= need;
    row.minWidthTotal += scale * s.min + spacing_x;
    row.preferredWidthTotal += scale * s.preferred + spacing_x;
    row.flexibleWidthTotal += scale * s.flexible;
  }
  const bool control = childControlWidth();
  const bool right = m_StartCorner == Corner::UpperRight || m_StartCorner == Corner::LowerRight;
  const float alignment = GetAlignmentOnAxis(0);
  for (const Row& row : rowList) {
    float pos = static_cast<float>(padding().left);
    float flex_multiplier = 0;
    // Width left over goes one of two ways: with no flexible child the row moves as a block
    // according to the alignment, otherwise the flexible children share it. With 60 to spare and a
    // flexible total of 2, a child of flexible 1 grows by 30.
    const float surplus = width - row.preferredWidthTotal;
    if (surplus > 0) {
      if (row.flexibleWidthTotal == 0)
        pos = GetStartOffset(0, row.preferredWidthTotal - pad, width);
      else if (row.flexibleWidthTotal > 0)
        flex_multiplier = surplus / row.flexibleWidthTotal;
    }
    // 0 gives every child its minimum, 1 its preferred width. With row totals of 200 and 400 in a
    // width of 320 it is 0.6, so a child ranging from 50 to 100 gets 80. Rows come out this tight
    // when preferWidthWeight is below 1 or a single child is too wide. Equal totals skip the
    // division by zero.
    float min_max_lerp = 0;
    if (row.minWidthTotal != row.preferredWidthTotal)
      min_max_lerp = Mathf::Clamp01((width - row.minWidthTotal) / (row.preferredWidthTotal - row.minWidthTotal));
    for (int k = 0; k < row.count; ++k) {
      // Positions still run from left to right; only the order of children is reversed. A row
      // starting at 3 with three children places 5, 4, 3, which leaves the first child rightmost.
      const size_t i = static_cast<size_t>(row.startIndex + (right ? row.count - 1 - k : k));
      RectTransform* child = children_[i];
      const LayoutSizes s = ChildSizesOf(i, 0);
      const float scale = Scale(i, 0);
      const float size = Mathf::Lerp(s.min, s.preferred, min_max_lerp) + s.flexible * flex_multiplier;
      if (control)
        SetChildAlongAxis(child, 0, pos, size, scale);
      else
        SetChildPositionAlongAxis(child, 0, pos + (size - child->sizeDelta().x) * alignment, scale);
      pos += size * scale + spacing_x;
    }
  }
}

void MultiRowLayoutGroup::CalculateLayoutInputVertical() {
  // The toolkit's pass across reads the child heights (its totals are replaced below).
  CalcAlongAxis(1, false);
  // Rows exist only after SetLayoutHorizontal has run; until then, or with no children, the height
  // is reported as 0.
  if (rowList.empty()) {
    SetLayoutInputForAxis(0, 0, 0, 1);
    return;
  }
  const float pad = static_cast<float>(padding().vertical());
  // One spacing is taken off up front because each row adds one. Padding 10, spacing 5 and rows of
  // 30 and 40 give 10 - 5 + 35 + 45 = 85.
  float total_min = pad - m_RowSpacing, total_pref = pad - m_RowSpacing, total_flex = 0;
  for (Row& row : rowList) {
    // The same rows may be measured again without being rebuilt, and an old, larger maximum would
    // otherwise remain.
    row.minHeightMax = row.preferredHeightMax = row.flexibleHeightMax = 0;
    for (int k = 0; k < row.count; ++k) {
      const size_t i = static_cast<size_t>(row.startIndex + k);
      const LayoutSizes s = ChildSizesOf(i, 1);
      const float scale = Scale(i, 1);
      row.minHeightMax = std::max(row.minHeightMax, s.min * scale);
      row.preferredHeightMax = std::max(row.preferredHeightMax, s.preferred * scale);
      row.flexibleHeightMax = std::max(row.flexibleHeightMax, s.flexible * scale);
    }
    total_min += row.minHeightMax + m_RowSpacing;
    total_pref += row.preferredHeightMax + m_RowSpacing;
    total_flex += row.flexibleHeightMax;
  }
  SetLayoutInputForAxis(total_min, total_pref, total_flex, 1);
}

void MultiRowLayoutGroup::SetLayoutVertical() {
  RectTransform* rt = rectTransform();
  if (!rt || rowList.empty()) return;
  const float height = rt->rect().height;
  // These are the totals CalculateLayoutInputVertical stored, so that pass must come first.
  const float total_min = TotalMin(1), total_pref = TotalPreferred(1), total_flex = TotalFlexible(1);
  float start = static_cast<float>(padding().top);
  // Spare height moves the whole stack only when no row is flexible; otherwise the stack starts at
  // the top padding and the flexible rows take up the space.
  if (height > total_pref && total_flex <= 0)
    start = GetStartOffset(1, total_pref - static_cast<float>(padding().vertical()), height);
  float min_max_lerp = 0;
  if (total_min != total_pref) min_max_lerp = Mathf::Clamp01((height - total_min) / (total_pref - total_min));
  const float flex_multiplier = height > total_pref && total_flex > 0 ? (height - total_pref) / total_flex : 0;
  const bool lower = m_StartCorner == Corner::LowerLeft || m_StartCorner == Corner::LowerRight;
  const bool control = childControlHeight();
  const size_t n = rowList.size();
  for (size_t r = 0; r < n; ++r) {
    // Positions always grow downwards from the top; a lower corner visits the last row first,
    // which leaves row 0 at the bottom.
    const Row& row = rowList[lower ? n - 1 - r : r];
    const float row_height =
        Mathf::Lerp(row.minHeightMax, row.preferredHeightMax, min_max_lerp) + row.flexibleHeightMax * flex_multiplier;
    for (int k = 0; k < row.count; ++k) {
      const size_t i = static_cast<size_t>(row.startIndex + k);
      const LayoutSizes s = ChildSizesOf(i, 1);
      const float scale = Scale(i, 1);
      const float divisor = scale == 0 ? std::numeric_limits<float>::min() : scale;
      // Dividing by the scale gives the row height in the child's own units: a row of 60 at scale
      // 2 leaves 30. The child stays between its minimum and preferred height, the minimum
      // winning, while a flexible child may grow past its preferred height to fill the row.
      float h = std::max(s.min, std::min(row_height / divisor, s.preferred));
      if (s.flexible > 0) h = std::max(h, row_height / divisor);
      // In a row of 60, a child 40 high sits 20 down with alignment 1 and 10 down with 0.5.
      const float pos = start + m_RowAlignment * (row_height - scale * h);
      if (control)
        SetChildAlongAxis(children_[i], 1, pos, h, scale);
      else
        SetChildPositionAlongAxis(children_[i], 1, pos, scale);
    }
    start += row_height + m_RowSpacing;
  }
}

// --- HorizontalOrVerticalLayoutGroupWithMax ---

void HorizontalOrVerticalLayoutGroupWithMax::SetMaxWidth(float v) {
  if (RefuseNonFinite(v, "LayoutGroupWithMax.maxWidth")) return;
  SetProperty(m_MaxWidth, v);
}
void HorizontalOrVerticalLayoutGroupWithMax::SetMaxHeight(float v) {
  if (RefuseNonFinite(v, "LayoutGroupWithMax.maxHeight")) return;
  SetProperty(m_MaxHeight, v);
}

// The toolkit's pass stores its totals first, then they are stored again capped. With a maximum of
// 500, a preferred 800 becomes 500 and 300 stays. The flexible total is not capped, so a parent
// may still stretch the rect.
void HorizontalOrVerticalLayoutGroupWithMax::CalcCapped(int axis, bool isVertical) {
  CalcAlongAxis(axis, isVertical);
  const float cap = Max(axis);
  SetLayoutInputForAxis(std::min(TotalMin(axis), cap), std::min(TotalPreferred(axis), cap), TotalFlexible(axis), axis);
}

void HorizontalOrVerticalLayoutGroupWithMax::PlaceCapped(int axis, bool isVertical) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  // Capping the reported sizes does not limit the rect itself, so the space is capped again here:
  // a rect of 700 with a maximum of 500 places its children within 500.
  SetChildrenAlongAxis(axis, isVertical, std::min(rt->rect().size()[axis], Max(axis)));
}

void HorizontalLayoutGroupWithMax::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcCapped(0, false);
}

void VerticalLayoutGroupWithMax::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcCapped(0, true);
}

// --- LayoutElementByChild ---

float LayoutElementByChild::_GetValue(ValueType type, float delta) const {
  using engine::LayoutUtility;
  const RectTransform* c = m_Child.Get();
  // None and Custom are settled before the child is looked at, so a custom value works without
  // one.
  switch (type) {
    case ValueType::None: return -1;
    case ValueType::Custom: return delta;
    default: break;
  }
  if (!c) return -1;  // no child: the value is not set
  switch (type) {
    case ValueType::MinWidth: return LayoutUtility::GetMinWidth(c) + delta;
    case ValueType::MinHeight: return LayoutUtility::GetMinHeight(c) + delta;
    case ValueType::PreferredWidth: return LayoutUtility::GetPreferredWidth(c) + delta;
    case ValueType::PreferredHeight: return LayoutUtility::GetPreferredHeight(c) + delta;
    case ValueType::FlexibleWidth: return LayoutUtility::GetFlexibleWidth(c) + delta;
    case ValueType::FlexibleHeight: return LayoutUtility::GetFlexibleHeight(c) + delta;
    default: return -1;
  }
}

// The width getters return what is stored here, so a changed child, type or delta shows only after
// the next pass.
void LayoutElementByChild::CalculateLayoutInputHorizontal() {
  for (Slot s : {kMinWidth, kPreferredWidth, kFlexibleWidth}) value_[s] = _GetValue(m_Type[s], m_Delta[s]);
}

// Heights are read in their own pass, since a child's height can depend on the width it has been
// given by then.
void LayoutElementByChild::CalculateLayoutInputVertical() {
  for (Slot s : {kMinHeight, kPreferredHeight, kFlexibleHeight}) value_[s] = _GetValue(m_Type[s], m_Delta[s]);
}

void LayoutElementByChild::SetChild(RectTransform* c) {
  // Setting the same child again returns early and requests no rebuild; the other setters do
  // likewise.
  if (m_Child.Get() == c) return;
  m_Child = c;
  SetDirty();
}

void LayoutElementByChild::SetType(Slot s, ValueType t) {
  if (m_Type[s] == t) return;
  m_Type[s] = t;
  SetDirty();
}

void LayoutElementByChild::SetDelta(Slot s, float d) {
  if (RefuseNonFinite(d, "LayoutElementByChild.delta") || m_Delta[s] == d) return;
  m_Delta[s] = d;
  SetDirty();
}

void LayoutElementByChild::SetLayoutPriority(int p) {
  if (m_LayoutPriority == p) return;
  m_LayoutPriority = p;
  SetDirty();
}

void LayoutElementByChild::SetDirty() {
  // While inactive, changes are just stored; OnEnable calls this again and so picks them up.
  if (!isActiveAndEnabled()) return;
  if (auto* rt = dynamic_cast<RectTransform*>(transform())) engine::LayoutRebuilder::MarkLayoutForRebuild(rt);
}

// --- SliderWithRangeLimit ---

void SliderWithRangeLimit::SetLimitRangeMin(float v) {
  if (RefuseNonFinite(v, "SliderWithRangeLimit.limitRangeMin")) return;
  m_LimitRangeMin = v;
  // The clamped value replaces the old one, so widening the range later does not bring it back.
  // Moving 0..10 to 20..30 with the value at 8, minimum first, passes through the range 10..20:
  // the value becomes 10, then 20 once the maximum is set.
  Set(value(), true);
}

void SliderWithRangeLimit::SetLimitRangeMax(float v) {
  if (RefuseNonFinite(v, "SliderWithRangeLimit.limitRangeMax")) return;
  m_LimitRangeMax = v;
  Set(value(), true);
}

// Limits of 8 and 2 act as 2..8, so 9 becomes 8 and 1 becomes 2. NaN skips the clamp and goes to
// the base slider as it is.
void SliderWithRangeLimit::Set(float input, bool sendCallback) {
  // Bounds given the wrong way round still make a range (std::clamp would be undefined).
  if (m_UseLimit && !std::isnan(input))
    input = std::clamp(input, std::min(m_LimitRangeMin, m_LimitRangeMax), std::max(m_LimitRangeMin, m_LimitRangeMax));
  Slider::Set(input, sendCallback);
}
