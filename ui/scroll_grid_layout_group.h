#pragma once
// ScrollGridLayoutGroup: a grid laid out over `totalCount` virtual cells inside a scroll view. Only the
// cells the scripts bind (SetChild) have objects; the group keeps the set of cell indexes in view and
// reports each change through OnVisibleChanged(index, is_visible), so the scripts bind objects to the
// cells that show.
//   Cells: Index2Cell follows the grid's start axis and corner; positions are measured from the content's
//   top-left, y downwards. The visible rectangle is read from the scroll view's view and content bounds,
//   widened by half a cell, its maximum exclusive (min + size).
//   The object's own children don't make the layout dirty; totalCount does.
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "engine/core/object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/layout_group.h"
#include "engine/gui/scroll_rect.h"
#include "engine/math/vector2.h"

class ScrollGridLayoutGroup : public engine::GridLayoutGroup {
 public:
  // Wide enough for every cell an int index or a float rectangle gives, flips and spans included.
  struct Cell {
    long long x = 0, y = 0;
    bool operator==(const Cell&) const = default;
  };
  // Cells from (xMin, yMin) up to, not including, (xMax, yMax).
  struct CellRect {
    long long xMin = 0, yMin = 0, width = 0, height = 0;
    long long xMax() const { return xMin + width; }
    long long yMax() const { return yMin + height; }
    bool Contains(Cell c) const { return c.x >= xMin && c.x < xMax() && c.y >= yMin && c.y < yMax(); }
  };

  ScrollGridLayoutGroup() = default;
  ScrollGridLayoutGroup(const ScrollGridLayoutGroup& other);

  int totalCount() const { return m_TotalCount; }
  // Negative counts are refused (logged).
  void SetTotalCount(int count);
  std::function<void(int, bool)> OnVisibleChanged;

  // Binds a rectangle to a cell and places it there; null unbinds the index.
  void SetChild(int index, engine::RectTransform* child);
  // An object by its rectangle (none when it has none).
  void SetChild(int index, engine::GameObject* child);
  engine::RectTransform* GetChild(int index) const;
  void ClearAll();

  Cell Index2Cell(int index) const;
  // A cell whose index does not fit in int is refused (std::out_of_range).
  int Cell2Index(Cell cell) const;
  engine::Vector2 GetChildPosition(int index) const;
  CellRect GetVisibleCellRect() const;
  void UpdateVisibleSet();
  void OnScrollValueChanged(engine::Vector2 pos);

  const std::set<int>& visibleIndexSet() const { return visible_index_set; }
  engine::ScrollRect* scrollRect() const { return m_ScrollRect.Get(); }
  int cellsPerMainAxis() const { return cells_per_main_axis_; }
  int actualCellCountX() const { return actual_cell_count_x_; }
  int actualCellCountY() const { return actual_cell_count_y_; }
  engine::Vector2 startOffset() const { return start_offset_; }

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnTransformChildrenChanged() override {}
  void OnCloned(const engine::CloneMap& map) override;

 private:
  void PlaceChild(int index, engine::RectTransform* rt);
  std::optional<int> IndexOf(Cell cell) const;

  int m_TotalCount = 0;
  std::map<int, engine::Ref<engine::RectTransform>> children;
  int corner_x_ = 0, corner_y_ = 0;
  engine::Vector2 start_offset_;
  int cells_per_main_axis_ = 0, actual_cell_count_x_ = 0, actual_cell_count_y_ = 0;
  engine::Ref<engine::ScrollRect> m_ScrollRect;
  int scroll_listener_ = 0;
  std::set<int> visible_index_set;
};
