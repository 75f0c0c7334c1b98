#include "ui/scroll_grid_layout_group.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/gui/layout.h"
#include "engine/gui/scroll_rect.h"
#include "tests/engine/gui/gui_test_support.h"
#include "tests/ui/ui_test_support.h"

namespace {

using ui_test::TopLeft;
using engine::GameObject;
using engine::GridLayoutGroup;
using engine::RectTransform;
using engine::Vector2;
using Cell = ScrollGridLayoutGroup::Cell;

// A 300 x 300 view scrolling a 300 x 1000 content vertically; the grid's cells are 100 x 100.
class GridFixture : public engine::gui_test::GuiFixture {
 public:
  GridFixture() {
    GameObject* view = Hit("View", 0, 0, 300, 300);
    scroll = view->AddComponent<engine::ScrollRect>();
    scroll->SetHorizontal(false);
    scroll->SetMovementType(engine::ScrollRect::MovementType::Unrestricted);
    content = TopLeft(GameObject::Create("Content", view->transform()), Vector2(300, 1000));
    scroll->SetContent(content);
    grid = content->gameObject()->AddComponent<ScrollGridLayoutGroup>();
    grid->SetCellSize(Vector2(100, 100));
    grid->SetConstraint(GridLayoutGroup::Constraint::FixedColumnCount);
    grid->SetConstraintCount(3);
    grid->OnVisibleChanged = [this](int index, bool shown) { seen.emplace_back(index, shown); };
  }
  void Layout() { engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content); }
  void ScrollTo(float y) {
    content->SetAnchoredPosition(Vector2(0, y));
    loop.Step(1.0f / 60);
  }
  static std::vector<std::pair<int, bool>> Run(int a, int b, bool shown) {
    std::vector<std::pair<int, bool>> out;
    for (int i = a; i <= b; ++i) out.emplace_back(i, shown);
    return out;
  }

  engine::ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
  ScrollGridLayoutGroup* grid = nullptr;
  std::vector<std::pair<int, bool>> seen;
};

TEST(ScrollGridLayoutGroup, ReportsEachIndexOnceAsItShowsAndAsItLeaves) {
  GridFixture f;
  ASSERT_EQ(f.grid->scrollRect(), f.scroll);
  f.grid->SetTotalCount(30);
  f.Layout();
  EXPECT_EQ(f.grid->actualCellCountX(), 3);
  EXPECT_EQ(f.grid->actualCellCountY(), 10);
  // At the top: offset (-50, -50) in cells of 100, so rows floor(-0.5) = -1 to floor(3.5) = 3 inclusive,
  // clamped to rows 0..3: indexes 0..11.
  EXPECT_EQ(f.seen, GridFixture::Run(0, 11, true));
  const auto r = f.grid->GetVisibleCellRect();
  EXPECT_EQ(r.yMin, -1);
  EXPECT_EQ(r.yMax(), 4);
  f.seen.clear();
  f.ScrollTo(100);  // rows 0..4: only row 4 is new
  EXPECT_EQ(f.seen, GridFixture::Run(12, 14, true));
  f.seen.clear();
  f.ScrollTo(100);  // no change, no report
  f.grid->UpdateVisibleSet();
  EXPECT_TRUE(f.seen.empty());
  f.ScrollTo(350);  // offset 300: rows 3..7
  auto want = GridFixture::Run(0, 8, false);
  for (auto& p : GridFixture::Run(15, 23, true)) want.push_back(p);
  EXPECT_EQ(f.seen, want);
  f.seen.clear();
  f.ScrollTo(900);  // rows 8..12, clamped to the last row 9
  want = GridFixture::Run(9, 23, false);
  for (auto& p : GridFixture::Run(24, 29, true)) want.push_back(p);
  EXPECT_EQ(f.seen, want);
  // Fewer cells: the indexes past the count leave.
  f.seen.clear();
  f.grid->SetTotalCount(26);
  f.Layout();
  EXPECT_EQ(f.seen, GridFixture::Run(26, 29, false));
}

TEST(ScrollGridLayoutGroup, AnEmptyGridHasNoCellsAndReportsNothing) {
  GridFixture f;
  f.grid->SetTotalCount(0);
  f.Layout();
  EXPECT_EQ(f.grid->actualCellCountX(), 0);
  EXPECT_EQ(f.grid->actualCellCountY(), 0);
  f.ScrollTo(200);
  EXPECT_TRUE(f.seen.empty());
  EXPECT_TRUE(f.grid->visibleIndexSet().empty());
}

TEST(ScrollGridLayoutGroup, CellsFollowTheStartAxisAndCorner) {
  GridFixture f;
  struct Case {
    GridLayoutGroup::Corner corner;
    GridLayoutGroup::Axis axis;
    GridLayoutGroup::Constraint constraint;
    int count, total;
    std::vector<std::pair<int, Cell>> cells;
  };
  using C = GridLayoutGroup::Corner;
  using A = GridLayoutGroup::Axis;
  using K = GridLayoutGroup::Constraint;
  const std::vector<Case> cases = {
      // 3 columns, 7 cells, from the upper right along rows: x mirrored over 3 columns.
      {C::UpperRight, A::Horizontal, K::FixedColumnCount, 3, 7, {{0, {2, 0}}, {4, {1, 1}}, {6, {2, 2}}}},
      // 2 rows, 5 cells, from the lower left down the columns: 3 columns, y mirrored over 2 rows.
      {C::LowerLeft, A::Vertical, K::FixedRowCount, 2, 5, {{0, {0, 1}}, {3, {1, 0}}, {4, {2, 1}}}},
      {C::UpperLeft, A::Horizontal, K::FixedColumnCount, 4, 10, {{5, {1, 1}}, {9, {1, 2}}}},
  };
  for (const Case& c : cases) {
    f.grid->SetStartCorner(c.corner);
    f.grid->SetStartAxis(c.axis);
    f.grid->SetConstraint(c.constraint);
    f.grid->SetConstraintCount(c.count);
    f.grid->SetTotalCount(c.total);
    f.Layout();
    for (const auto& [index, cell] : c.cells) {
      EXPECT_EQ(f.grid->Index2Cell(index), cell) << "total " << c.total << " index " << index;
      EXPECT_EQ(f.grid->Cell2Index(cell), index);
    }
  }
}

TEST(ScrollGridLayoutGroup, BoundChildrenSitAtTheirCellsInsideTheMargins) {
  GridFixture f;
  f.grid->SetCellSize(Vector2(100, 50));
  f.grid->SetSpacing(Vector2(10, 5));
  f.grid->SetPadding({7, 0, 3, 0});
  f.grid->SetConstraintCount(2);
  f.grid->SetTotalCount(6);
  f.Layout();
  // Index 3: cell (1, 1), at (7 + 110, 3 + 55) from the top-left.
  EXPECT_EQ(f.grid->GetChildPosition(3), Vector2(117, 58));
  GameObject* cell = f.Box("Cell", 0, 0, 10, 10, f.content->transform());
  auto* rt = cell->GetComponent<RectTransform>();
  rt->SetPivot(Vector2(0.5f, 0.5f));
  f.grid->SetChild(3, cell);
  EXPECT_EQ(f.grid->GetChild(3), rt);
  EXPECT_EQ(rt->sizeDelta(), Vector2(100, 50));
  EXPECT_EQ(rt->anchoredPosition(), Vector2(117 + 50, -(58 + 25)));
  // Its children don't dirty the layout; a layout pass keeps bound cells in place.
  f.Layout();
  EXPECT_EQ(rt->anchoredPosition(), Vector2(167, -83));
  f.grid->SetChild(3, static_cast<GameObject*>(nullptr));
  EXPECT_EQ(f.grid->GetChild(3), nullptr);
  // The layout's own values come from the virtual count: 2 columns, 3 rows.
  EXPECT_FLOAT_EQ(f.grid->preferredWidth(), 7 + 110 * 2 - 10.0f);
  EXPECT_FLOAT_EQ(f.grid->preferredHeight(), 3 + 55 * 3 - 5.0f);
  f.grid->ClearAll();
  EXPECT_EQ(f.grid->totalCount(), 0);
  EXPECT_TRUE(f.grid->visibleIndexSet().empty());
}

TEST(ScrollGridLayoutGroup, CellsAndIndexesAtTheIntLimitsAreExact) {
  GridFixture f;
  using C = GridLayoutGroup::Corner;
  using A = GridLayoutGroup::Axis;
  using K = GridLayoutGroup::Constraint;
  struct Case {
    C corner;
    A axis;
    K constraint;
    int count;
    long long rows_or_columns;  // the actual cell count across the main axis's runs
    int index;
    Cell cell;
  };
  constexpr int kMax = 2147483647, kMin = -2147483647 - 1;
  // All with totalCount = 2^31 - 1. Three columns: ceil((2^31 - 1) / 3) = 715827883 rows, and
  // 2^31 - 1 = 3 * 715827882 + 1; -2^31 = 3 * -715827882 - 2 (division towards zero).
  // One row down the columns: 2^31 - 1 columns, x mirrored as 2^31 - 2 - x.
  const std::vector<Case> cases = {
      {C::UpperLeft, A::Horizontal, K::FixedColumnCount, 3, 715827883, kMax, {1, 715827882}},
      {C::UpperLeft, A::Horizontal, K::FixedColumnCount, 3, 715827883, kMin, {-2, -715827882}},
      {C::LowerRight, A::Horizontal, K::FixedColumnCount, 3, 715827883, kMax, {1, 0}},
      {C::LowerRight, A::Horizontal, K::FixedColumnCount, 3, 715827883, kMin, {4, 1431655764}},
      {C::UpperRight, A::Vertical, K::FixedRowCount, 1, 2147483647, kMin, {4294967294, 0}},
      {C::UpperRight, A::Vertical, K::FixedRowCount, 1, 2147483647, kMax, {-1, 0}},
  };
  for (const Case& c : cases) {
    f.grid->SetStartCorner(c.corner);
    f.grid->SetStartAxis(c.axis);
    f.grid->SetConstraint(c.constraint);
    f.grid->SetConstraintCount(c.count);
    f.grid->SetTotalCount(kMax);
    f.Layout();
    const long long runs = c.axis == A::Horizontal ? f.grid->actualCellCountY() : f.grid->actualCellCountX();
    EXPECT_EQ(runs, c.rows_or_columns) << c.index;
    EXPECT_EQ(f.grid->Index2Cell(c.index), c.cell) << c.index;
    EXPECT_EQ(f.grid->Cell2Index(c.cell), c.index) << c.index;
  }
  // Three columns from the upper left: the last row's third cell would be index 2^31.
  f.grid->SetStartCorner(C::UpperLeft);
  f.grid->SetStartAxis(A::Horizontal);
  f.grid->SetConstraint(K::FixedColumnCount);
  f.grid->SetConstraintCount(3);
  f.Layout();
  EXPECT_THROW(f.grid->Cell2Index({2, 715827882}), std::out_of_range);
  EXPECT_THROW(f.grid->Cell2Index({-3, -715827882}), std::out_of_range);
  EXPECT_THROW(f.grid->Cell2Index({0, 1LL << 40}), std::out_of_range);
}

TEST(ScrollGridLayoutGroup, TheLastRowOfAGridAtTheIntLimitShowsOnlyItsIndexes) {
  GridFixture f;
  f.grid->SetCellSize(Vector2(1, 1));
  f.grid->SetTotalCount(2147483647);
  f.Layout();
  ASSERT_EQ(f.grid->actualCellCountY(), 715827883);
  // 300 rows of the view around the end; floats near 7e8 are 64 apart, so the view holds the last row.
  f.seen.clear();
  f.ScrollTo(715827883.0f - 150);
  ASSERT_FALSE(f.grid->visibleIndexSet().empty());
  EXPECT_GE(*f.grid->visibleIndexSet().begin(), 0);
  // The last index is 2^31 - 2, at (0, 715827882); (1, 715827882) is the count itself, (2, ...) past int.
  EXPECT_EQ(*f.grid->visibleIndexSet().rbegin(), 2147483646);
  for (const auto& [index, shown] : f.seen) EXPECT_LT(index, 2147483647);
}

TEST(ScrollGridLayoutGroup, WithoutAnEnclosingScrollViewTheSetStaysAsItIs) {
  engine::gui_test::GuiFixture f;
  GameObject* go = f.Box("Grid", 0, 0, 300, 300);
  auto* grid = go->AddComponent<ScrollGridLayoutGroup>();
  int reports = 0;
  grid->OnVisibleChanged = [&](int, bool) { ++reports; };
  grid->SetTotalCount(9);
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(go->GetComponent<RectTransform>());
  EXPECT_EQ(grid->scrollRect(), nullptr);
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(grid->visibleIndexSet().empty());
}

}  // namespace
