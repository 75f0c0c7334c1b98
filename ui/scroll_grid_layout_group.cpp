/*
 * Lays out a virtual grid of m_TotalCount cells in which an index needs no child object.
 * SetLayoutVertical derives the wrap length, the cell counts, the corner flags and the start
 * offset; the index, cell and position conversions read that cached state, so they are only as
 * fresh as the last layout. Both a layout and a scroll event lead to UpdateVisibleSet, which
 * compares the scroll view with the grid and reports entering and leaving indices through
 * OnVisibleChanged. Objects registered with SetChild are placed at once and again on each vertical
 * layout.
 */
#include "ui/scroll_grid_layout_group.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"

using engine::Mathf::CeilToInt;
using engine::Mathf::FloorToInt;
using engine::RectTransform;
using engine::Vector2;

namespace {

// ceil(a / b) of the counts (a >= 0), exact: a float quotient near the int limit is off by dozens.
int CeilDiv(int a, int b) {
  // The sum is widened because the layout passes INT_MAX as b when a step is not positive, and a +
  // b - 1 would then overflow int. With that b, any positive a gives 1.
  return b <= 0 ? 0 : static_cast<int>((static_cast<long long>(a) + b - 1) / b);
}
// floor(v) held to the int range (NaN at its bottom): a view far past the content stays far past it.
long long FloorCell(float v) {
  const double f = std::floor(static_cast<double>(v));
  // Negated so that NaN, which fails every comparison, also ends here; casting it or an
  // out-of-range double to an integer would be undefined.
  if (!(f >= INT_MIN)) return INT_MIN;
  return f > INT_MAX ? INT_MAX : static_cast<long long>(f);
}
// At least 1 and at most `hi` (0 when hi is 0: an empty grid has no cells).
int ClampCount(int v, int hi) { return std::min(std::max(v, 1), hi); }

}  // namespace

// The copied references still point at the source's children until OnCloned remaps them.
ScrollGridLayoutGroup::ScrollGridLayoutGroup(const ScrollGridLayoutGroup& other)
    : GridLayoutGroup(other), m_TotalCount(other.m_TotalCount), children(other.children) {}

void ScrollGridLayoutGroup::OnCloned(const engine::CloneMap& map) {
  GridLayoutGroup::OnCloned(map);
  for (auto& [index, rt] : children) rt = map.Remap(rt);
}

void ScrollGridLayoutGroup::SetTotalCount(int count) {
  // The cell counts are clamped against this count and later serve as upper bounds of std::clamp
  // from 0, so it must never go negative. A refused value leaves the old count in place.
  if (count < 0) {
    engine::Debug::LogError("ScrollGridLayoutGroup.totalCount: " + std::to_string(count) + " refused; it must be at least 0");
    return;
  }
  SetProperty(m_TotalCount, count);
}

void ScrollGridLayoutGroup::OnEnable() {
  GridLayoutGroup::OnEnable();
  m_ScrollRect = nullptr;
  // Takes the nearest ancestor whose content is this very rect, so an enclosing scroll view that
  // moves some other content is passed over.
  for (engine::Transform* t = transform()->parent(); t; t = t->parent()) {
    auto* sr = t->gameObject()->GetComponent<engine::ScrollRect>();
    if (sr && sr->content() == rectTransform()) {
      m_ScrollRect = sr;
      break;
    }
  }
  if (engine::ScrollRect* sr = m_ScrollRect.Get()) {
    engine::Ref<ScrollGridLayoutGroup> self(this);
    // Captures a Ref instead of this, so an event arriving after the group is destroyed does
    // nothing.
    scroll_listener_ = sr->onValueChanged.Add([self](Vector2 pos) {
      if (ScrollGridLayoutGroup* g = self.Get()) g->OnScrollValueChanged(pos);
    });
  }
}

void ScrollGridLayoutGroup::OnDisable() {
  if (engine::ScrollRect* sr = m_ScrollRect.Get()) sr->onValueChanged.Remove(scroll_listener_);
  scroll_listener_ = 0;
  GridLayoutGroup::OnDisable();
}

// Null unregisters the index. A child is placed from the last layout's values, without waiting for
// the next one; the index is not checked against the count.
void ScrollGridLayoutGroup::SetChild(int index, RectTransform* child) {
  if (!child) {
    children.erase(index);
    return;
  }
  children[index] = child;
  PlaceChild(index, child);
}

void ScrollGridLayoutGroup::SetChild(int index, engine::GameObject* child) {
  SetChild(index, child ? child->GetComponent<RectTransform>() : nullptr);
}

RectTransform* ScrollGridLayoutGroup::GetChild(int index) const {
  auto it = children.find(index);
  return it == children.end() ? nullptr : it->second.Get();
}

// Forgets the visible indices without calling OnVisibleChanged(false) for them, so a listener that
// recycles objects has to release them itself.
void ScrollGridLayoutGroup::ClearAll() {
  children.clear();
  visible_index_set.clear();
  m_TotalCount = 0;
  SetDirty();
}

// Splits the index by the wrap length, then mirrors for a right or lower start corner. With
// horizontal axis, 3 per row and 3 columns, index 6 is cell (0, 2); a right corner turns it into
// (2, 2).
ScrollGridLayoutGroup::Cell ScrollGridLayoutGroup::Index2Cell(int index) const {
  const long long n = std::max(cells_per_main_axis_, 1), i = index;
  Cell c = startAxis() == Axis::Horizontal ? Cell{i % n, i / n} : Cell{i / n, i % n};
  if (corner_x_ == 1) c.x = actual_cell_count_x_ - 1LL - c.x;
  if (corner_y_ == 1) c.y = actual_cell_count_y_ - 1LL - c.y;
  return c;
}

// Inverse of Index2Cell: undoes the mirroring, then joins line and position. It does not check the
// cell against the grid: with 3 per row, (3, 0) gives 3, the same as (0, 1). Callers must bound
// the cell and compare the result with the count.
std::optional<int> ScrollGridLayoutGroup::IndexOf(Cell cell) const {
  long long x = cell.x, y = cell.y;
  if (corner_x_ == 1 && __builtin_sub_overflow(actual_cell_count_x_ - 1LL, x, &x)) return std::nullopt;
  if (corner_y_ == 1 && __builtin_sub_overflow(actual_cell_count_y_ - 1LL, y, &y)) return std::nullopt;
  const bool horizontal = startAxis() == Axis::Horizontal;
  long long index = 0;
  if (__builtin_mul_overflow(horizontal ? y : x, static_cast<long long>(cells_per_main_axis_), &index) ||
      __builtin_add_overflow(index, horizontal ? x : y, &index) || index < INT_MIN || index > INT_MAX)
    return std::nullopt;
  return static_cast<int>(index);
}

int ScrollGridLayoutGroup::Cell2Index(Cell cell) const {
  if (std::optional<int> index = IndexOf(cell)) return *index;
  throw std::out_of_range("ScrollGridLayoutGroup.Cell2Index: cell (" + std::to_string(cell.x) + ", " +
                          std::to_string(cell.y) + ") has no index in the int range");
}

Vector2 ScrollGridLayoutGroup::GetChildPosition(int index) const {
  const Cell c = Index2Cell(index);
  const Vector2 step = cellSize() + spacing();
  return Vector2(start_offset_.x + step.x * static_cast<float>(c.x), start_offset_.y + step.y * static_cast<float>(c.y));
}

ScrollGridLayoutGroup::CellRect ScrollGridLayoutGroup::GetVisibleCellRect() const {
  engine::ScrollRect* sr = m_ScrollRect.Get();
  if (!sr) return {};
  const engine::Rect view = sr->viewBounds(), content = sr->contentBounds();
  const Vector2 c = cellSize() + spacing();
  if (c.x <= 0 || c.y <= 0) return {};
  // Distance from the content's top left corner to the view's, y growing downward, less the start
  // offset and half a step. The half step widens the range a little at both ends: with step 100,
  // view width 300 and no scroll or start offset, o.x is -50, so x runs from -1 to 3 although
  // cells 0 to 2 fill the view.
  const Vector2 o = Vector2(view.xMin() - content.xMin(), content.yMax() - view.yMax()) - start_offset_ - c * 0.5f;
  const Vector2 s = view.size();
  const long long x0 = FloorCell(o.x / c.x), y0 = FloorCell(o.y / c.y);
  const long long x1 = FloorCell((s.x + c.x + o.x) / c.x), y1 = FloorCell((s.y + c.y + o.y) / c.y);
  return CellRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void ScrollGridLayoutGroup::UpdateVisibleSet() {
  if (!m_ScrollRect.Get()) return;
  const CellRect r = GetVisibleCellRect();
  engine::Ref<ScrollGridLayoutGroup> self(this);
  // Collected first, since erasing or a callback changing the set would break the iteration over
  // it. Departures are reported before arrivals, so a listener can reuse the released objects.
  std::vector<int> gone;
  for (int index : visible_index_set) {
    if (index >= m_TotalCount || !r.Contains(Index2Cell(index))) gone.push_back(index);
  }
  for (int index : gone) {
    visible_index_set.erase(index);
    if (OnVisibleChanged) OnVisibleChanged(index, false);
    if (!self) return;  // the callback destroyed the group
  }
  const long long ny = actual_cell_count_y_, nx = actual_cell_count_x_;
  // Cuts the range to the real grid, which drops the margin cells outside it and bounds the loops
  // however far the view has been scrolled.
  const long long y0 = std::clamp(r.yMin, 0LL, ny), y1 = std::clamp(r.yMax(), 0LL, ny);
  const long long x0 = std::clamp(r.xMin, 0LL, nx), x1 = std::clamp(r.xMax(), 0LL, nx);
  for (long long y = y0; y < y1; ++y) {
    for (long long x = x0; x < x1; ++x) {
      // The last row may run past the count, and near the int limit past the int range.
      const std::optional<int> index = IndexOf({x, y});
      // The index enters the set before its callback runs, so a nested update does not report it
      // twice.
      if (!index || *index < 0 || *index >= m_TotalCount || !visible_index_set.insert(*index).second) continue;
      if (OnVisibleChanged) OnVisibleChanged(*index, true);
      if (!self) return;
    }
  }
}

// The position argument is not needed because the bounds are read afresh. Children are not placed
// again here; they move with the content.
void ScrollGridLayoutGroup::OnScrollValueChanged(Vector2) { UpdateVisibleSet(); }

void ScrollGridLayoutGroup::CalculateLayoutInputHorizontal() {
  int min_cols = 0, pref_cols = 0;
  if (constraint() == Constraint::FixedColumnCount) {
    min_cols = pref_cols = constraintCount();
  } else if (constraint() == Constraint::FixedRowCount) {
    min_cols = pref_cols = CeilToInt(static_cast<float>(m_TotalCount) / static_cast<float>(constraintCount()) - 0.001f);
  } else {
    min_cols = 1;
    // Without a constraint the preferred shape is close to a square: 10 items ask for 4 columns.
    pref_cols = CeilToInt(std::sqrt(static_cast<float>(m_TotalCount)));
  }
  const float pad = static_cast<float>(padding().horizontal());
  const float step = cellSize().x + spacing().x;
  // Each column counts a full step, so one spacing is taken off for the last: 3 columns of 100
  // with gap 10 need 330 - 10 = 320 plus padding.
  SetLayoutInputForAxis(pad + step * static_cast<float>(min_cols) - spacing().x,
                        pad + step * static_cast<float>(pref_cols) - spacing().x, -1, 0);
}

void ScrollGridLayoutGroup::CalculateLayoutInputVertical() {
  int rows = 0;
  if (constraint() == Constraint::FixedColumnCount) {
    rows = CeilToInt(static_cast<float>(m_TotalCount) / static_cast<float>(constraintCount()) - 0.001f);
  } else if (constraint() == Constraint::FixedRowCount) {
    rows = constraintCount();
  } else {
    const float width = rectTransform()->rect().width;
    const float step = cellSize().x + spacing().x;
    // Depends on the rect's current width, so the width must be settled first. One spacing is
    // added because the last column has none: 320 without padding gives 330 / 110 = 3. A step that
    // is not positive puts everything in one row.
    const int cols = step <= 0 ? INT_MAX : std::max(1, FloorToInt((width - static_cast<float>(padding().horizontal()) + spacing().x + 0.001f) / step));
    rows = CeilDiv(m_TotalCount, cols);
  }
  const float space = static_cast<float>(padding().vertical()) + (cellSize().y + spacing().y) * static_cast<float>(rows) - spacing().y;
  SetLayoutInputForAxis(space, space, -1, 1);
}

void ScrollGridLayoutGroup::SetLayoutHorizontal() {
  for (auto& [index, ref] : children) {
    RectTransform* c = ref.Get();
    if (!c) continue;
    // Anchored to the top left corner, from which the cell offsets are measured. Positions wait
    // for SetLayoutVertical, when both axes are known.
    c->SetAnchorMin(Vector2(0, 1));
    c->SetAnchorMax(Vector2(0, 1));
    c->SetSizeDelta(cellSize());
  }
}

void ScrollGridLayoutGroup::SetLayoutVertical() {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  const engine::Rect r = rt->rect();
  const Vector2 cell = cellSize(), gap = spacing();
  int cx = 1, cy = 1;
  if (constraint() == Constraint::FixedColumnCount) {
    cx = constraintCount();
    cy = m_TotalCount > cx ? CeilDiv(m_TotalCount, cx) : 1;
  } else if (constraint() == Constraint::FixedRowCount) {
    cy = constraintCount();
    cx = m_TotalCount > cy ? CeilDiv(m_TotalCount, cy) : 1;
  } else {
    const float sx = cell.x + gap.x, sy = cell.y + gap.y;
    cx = sx <= 0 ? INT_MAX : std::max(1, FloorToInt((r.width - static_cast<float>(padding().horizontal()) + gap.x + 0.001f) / sx));
    cy = sy <= 0 ? INT_MAX : std::max(1, FloorToInt((r.height - static_cast<float>(padding().vertical()) + gap.y + 0.001f) / sy));
  }
  // An odd corner value mirrors the columns, and a value of 2 or more mirrors the rows.
  corner_x_ = static_cast<int>(startCorner()) % 2;
  corner_y_ = static_cast<int>(startCorner()) / 2;
  if (startAxis() == Axis::Horizontal) {
    // The wrap length stays unclamped while the actual counts shrink to the items present. With
    // room for 4 columns and 2 items, indices still wrap at 4, but the block is aligned as 2
    // columns wide.
    cells_per_main_axis_ = cx;
    actual_cell_count_x_ = ClampCount(cx, m_TotalCount);
    actual_cell_count_y_ = ClampCount(cy, CeilDiv(m_TotalCount, cx));
  } else {
    cells_per_main_axis_ = cy;
    actual_cell_count_y_ = ClampCount(cy, m_TotalCount);
    actual_cell_count_x_ = ClampCount(cx, CeilDiv(m_TotalCount, cy));
  }
  const float ax = static_cast<float>(actual_cell_count_x_), ay = static_cast<float>(actual_cell_count_y_);
  // The max keeps an empty grid from counting a negative gap.
  const Vector2 required(ax * cell.x + std::max(ax - 1, 0.0f) * gap.x, ay * cell.y + std::max(ay - 1, 0.0f) * gap.y);
  start_offset_ = Vector2(GetStartOffset(0, required.x, r.width), GetStartOffset(1, required.y, r.height));
  engine::Ref<ScrollGridLayoutGroup> self(this);
  // Must follow the start offset, which the visible range is computed from, and precede the
  // placing loop, so that children registered by callbacks are covered too. A callback may also
  // destroy the group, hence the check after it.
  UpdateVisibleSet();
  if (!self) return;
  for (auto& [index, ref] : children) {
    if (RectTransform* c = ref.Get()) PlaceChild(index, c);
  }
}

void ScrollGridLayoutGroup::PlaceChild(int index, RectTransform* rt) {
  const Vector2 pos = GetChildPosition(index);
  SetCellAlongAxis(rt, 0, pos.x);
  SetCellAlongAxis(rt, 1, pos.y);
}
