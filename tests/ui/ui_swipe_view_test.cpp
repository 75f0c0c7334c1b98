/*
 * Checks a swipe view that slides a content strip behind a window and binds pooled cells to the
 * indexes in sight. InitSwipeView takes the count, the start index and a margin, places the
 * content and binds the first cells. After that, drags, jumps and single steps move the content,
 * and the frame loop carries out animated moves. Bound cells and selections arrive as events in a
 * queue shared through a singleton, so tests drain it before the action they measure.
 */
#include "ui/ui_swipe_view.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/gui/canvas_group.h"
#include "host/game_event_mgr.h"
#include "tests/ui/ui_list_test_support.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using namespace ui_list_test;
using M = GameEventMgr;

// A row window of 300 x 100 (or a column of 100 x 300) over cells of 100 x 100.
class UISwipeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    // Reading the queue empties it, so events left by an earlier test aren't counted in this one.
    M::GetInstance()->GetAllEvents();
  }
  // The content starts with no length along the scroll axis; InitSwipeView gives it the cell size
  // times the count. The template's child "face" is what the animation test expects to be
  // animated.
  UISwipeView* Make(bool vertical = false) {
    GameObject* root = vertical ? Box("swipe", 100, 300) : Box("swipe", 300, 100);
    content_ = Box("content", vertical ? 100 : 0, vertical ? 0 : 100, root->transform());
    temp_ = Box("cell", 100, 100, root->transform());
    Box("face", 100, 100, temp_->transform());
    auto* v = root->AddComponent<UISwipeView>();
    v->temp_ = temp_;
    v->content_ = Rect(content_);
    v->is_vertical_ = vertical;
    // A change event carries the cell's object as parameter 0 and its index as parameter 1. A
    // select event carries the index as parameter 0.
    M::GetInstance()->RegisterUIEvent(root, M::ET_UISwipeViewChange);
    M::GetInstance()->RegisterUIEvent(root, M::ET_UISwipeViewSelect);
    return v;
  }
  // Keeps the order of the active list, so the comparisons also check that cells stay sorted by
  // index.
  static std::vector<int> Bound(const UISwipeView& v) {
    std::vector<int> out;
    for (auto& n : v.active_node_list_) out.push_back(n.idx);
    return out;
  }
  static std::vector<int> Indexes(const std::vector<GameEvent>& events, size_t param) {
    std::vector<int> out;
    for (auto& e : events) out.push_back(IntParam(e, param));
    return out;
  }
  Vector2 ContentPos() const { return Rect(content_)->anchoredPosition(); }
  // The position stays the same for every event; the drags differ only in their delta.
  static engine::PointerEventData Drag(float dx, float dy = 0) {
    engine::PointerEventData e;
    e.position = Vector2(150, 50);
    e.delta = Vector2(dx, dy);
    return e;
  }
  // Four steps of the default length make one second, and 0.25 adds up without rounding.
  void Steps(int n, float dt = 0.25f) {
    for (int i = 0; i < n; ++i) loop_.Step(dt);
  }

  engine::FrameLoop loop_;
  GameObject* content_ = nullptr;
  GameObject* temp_ = nullptr;
};

TEST_F(UISwipeViewTest, AColumnBindsTheWindowsCellsFromTheSnapTarget) {
  auto* v = Make(true);
  // Starting at cell 2 shifts the content by 2 * 100. A column moves up, towards positive y, while
  // a row moves towards negative x.
  v->InitSwipeView(10, 2, 0);
  EXPECT_EQ(ContentPos(), Vector2(0, 200));
  EXPECT_EQ(Rect(content_)->sizeDelta(), Vector2(100, 1000));
  EXPECT_FALSE(temp_->activeSelf());
  // Begin floor(200 / 100) = 2, end ceil((200 + 300) / 100) = 5.
  EXPECT_EQ(Bound(*v), (std::vector<int>{2, 3, 4, 5}));
  for (auto& n : v->active_node_list_) {
    // With the pivot at the top left this is the cell's upper left corner, so cell 2 sits at -200
    // and lines up with the window's top once the content is at 200.
    EXPECT_EQ(Rect(n.go.Get())->anchoredPosition(), Vector2(0, -100.0f * n.idx));
    EXPECT_EQ(Rect(n.go.Get())->pivot(), Vector2(0, 1));
    EXPECT_TRUE(n.go->transform()->IsChildOf(content_->transform()));
  }
  auto all = M::GetInstance()->GetAllEvents();
  ASSERT_EQ(all.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(all[i].event_type_, M::ET_UISwipeViewChange);
    EXPECT_EQ(IntParam(all[i], 1), i + 2);
  }
  // The selection is reported after the cells in the window have been bound.
  EXPECT_EQ(all[4].event_type_, M::ET_UISwipeViewSelect);
  EXPECT_EQ(IntParam(all[4], 0), 2);
}

TEST_F(UISwipeViewTest, LocalToIndexClampsAndSelectsAtOnce) {
  auto* v = Make();
  v->InitSwipeView(10, 7, 0);
  EXPECT_EQ(ContentPos(), Vector2(-700, 0));
  M::GetInstance()->GetAllEvents();
  // There is no frame step before the checks: the jump, the clamp from -5 to 0 and the event all
  // happen inside the call.
  v->LocalToIndex(-5);
  EXPECT_EQ(ContentPos(), Vector2(0, 0));
  EXPECT_EQ(v->cur_index_, 0);
  auto e = Events(M::ET_UISwipeViewSelect);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(IntParam(e[0], 0), 0);
}

TEST_F(UISwipeViewTest, SwipeToIndexPastTheEndMovesLinearlyToTheLastCell) {
  auto* v = Make();
  v->move_time_ = 1;
  v->InitSwipeView(10, 0, 0);
  M::GetInstance()->GetAllEvents();
  v->SwipeToIndex(13);
  // The index changes as soon as the move starts, clamped from 13 to 9, but the select event waits
  // until the content arrives.
  EXPECT_EQ(v->cur_index_, 9);
  Steps(2);
  EXPECT_FLOAT_EQ(ContentPos().x, -450);  // half of the way to -900
  EXPECT_TRUE(Events(M::ET_UISwipeViewSelect).empty());
  // Completes the one second of move_time_, so the content must land exactly on -900.
  Steps(2);
  EXPECT_EQ(ContentPos(), Vector2(-900, 0));
  EXPECT_FALSE(v->is_move_);
  auto e = Events(M::ET_UISwipeViewSelect);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(IntParam(e[0], 0), 9);
  EXPECT_EQ(Bound(*v), (std::vector<int>{9}));  // the window holds the last cell alone; the rest were pooled
}

TEST_F(UISwipeViewTest, EndDragStepsByAtMostOneCellPastTheThreshold) {
  struct Case {
    float dx;  // the drag, in pixels (a cell is 100)
    int settles;
  };
  // From cell 2, threshold 0.25: c = 2.3 steps on, 2.2 returns, 3.4 still steps one, 1.7 steps back.
  for (Case c : {Case{-30, 3}, Case{-20, 2}, Case{-140, 3}, Case{30, 1}, Case{10, 2}}) {
    auto* v = Make();
    // With this flag a release snaps to a cell; the offset is the share of a cell that must be
    // passed before it moves on.
    v->end_drag = true;
    v->end_drag_offset = 0.25f;
    v->move_time_ = 0.5f;
    v->InitSwipeView(10, 2, 0);
    M::GetInstance()->GetAllEvents();
    auto begin = Drag(0);
    v->OnBeginDrag(begin);
    auto step = Drag(c.dx);
    v->OnDrag(step);
    // The content follows the drag pixel for pixel: -30 takes it from -200 to -230, which is c =
    // 2.3.
    EXPECT_FLOAT_EQ(ContentPos().x, -200 + c.dx) << c.dx;
    auto end = Drag(0);
    v->OnEndDrag(end);
    // A drag of 10 gives c = 1.9, only 0.1 back from cell 2, so it returns there.
    EXPECT_EQ(v->cur_index_, c.settles) << c.dx;
    // Two steps make 0.5 s, the whole move time.
    Steps(2);
    EXPECT_FLOAT_EQ(ContentPos().x, -100.0f * c.settles) << c.dx;
    auto e = Events(M::ET_UISwipeViewSelect);
    ASSERT_EQ(e.size(), 1u) << c.dx;
    EXPECT_EQ(IntParam(e[0], 0), c.settles) << c.dx;
  }
}

TEST_F(UISwipeViewTest, ADragStepPastTheCellsLeavesTheContentWhereItWas) {
  auto* v = Make();
  v->InitSwipeView(4, 0, 0);
  auto begin = Drag(0);
  v->OnBeginDrag(begin);
  auto step = Drag(60);  // c = -0.6 rounds to -1
  v->OnDrag(step);
  EXPECT_EQ(ContentPos(), Vector2(0, 0));
  // The refused step still stores the rounded index, so during a drag the current index can lie
  // outside the list.
  EXPECT_EQ(v->cur_index_, -1);
  auto end = Drag(0);
  v->OnEndDrag(end);
  EXPECT_EQ(v->cur_index_, 0);  // the release clamps it back
  EXPECT_EQ(v->target_pos_, Vector2(0, 0));
}

TEST_F(UISwipeViewTest, WithAMarginOfOneACellIsPooledTwoCellsOutAndReused) {
  auto* v = Make();
  v->InitSwipeView(10, 0, 1);
  // The margin doesn't bind cells ahead of the window; it only delays pooling of those that have
  // left it.
  EXPECT_EQ(Bound(*v), (std::vector<int>{0, 1, 2, 3}));  // end ceil(300 / 100) = 3
  EXPECT_EQ(Indexes(Events(M::ET_UISwipeViewChange), 1), (std::vector<int>{0, 1, 2, 3}));
  GameObject* first = v->active_node_list_.front().go.Get();
  auto begin = Drag(0);
  v->OnBeginDrag(begin);
  auto step = Drag(-100);
  v->OnDrag(step);
  // Cell 0 left the window but sits within the margin: still bound; only 4 is new.
  EXPECT_EQ(Bound(*v), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Indexes(Events(M::ET_UISwipeViewChange), 1), (std::vector<int>{4}));
  // The window is now 2 to 5. Cell 1 is one place outside and stays; cell 0 is two outside and
  // goes to the pool.
  v->OnDrag(step);
  EXPECT_EQ(Bound(*v), (std::vector<int>{1, 2, 3, 4, 5}));
  auto e = Events(M::ET_UISwipeViewChange);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(IntParam(e[0], 1), 5);
  EXPECT_EQ(ObjParam(e[0], 0), first->GetInstanceID());  // the pooled cell came back as 5
  EXPECT_EQ(Rect(first)->anchoredPosition(), Vector2(500, 0));
  auto still = Drag(0);
  v->OnDrag(still);  // a still step binds nothing anew
  EXPECT_TRUE(Events(M::ET_UISwipeViewChange).empty());
}

TEST_F(UISwipeViewTest, AMarginUpToTheIntLimitKeepsTheCellsItCovers) {
  struct Case {
    int margin;
    std::vector<int> ahead;  // bound after three cells forward (window 3..6)
    std::vector<int> back;   // bound after the step back to the start (window 0..3)
    // Indexes bound again on the way back. With a margin of 1, cells 2 and 3 were still bound, so
    // only 0 and 1 need a new event.
    std::vector<int> rebound;
  };
  // The large margins check the arithmetic at the int limit: 6 + 2147483647 doesn't fit in an int,
  // and a wrapped bound would pool cells that are in sight.
  const std::vector<Case> cases = {
      {1, {2, 3, 4, 5, 6}, {0, 1, 2, 3, 4}, {0, 1}},
      {3, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, {}},
      {2147483000, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, {}},
      {2147483647, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, {}},
  };
  for (const Case& c : cases) {
    auto* v = Make();
    v->InitSwipeView(10, 0, c.margin);
    M::GetInstance()->GetAllEvents();
    auto begin = Drag(0);
    v->OnBeginDrag(begin);
    auto step = Drag(-100);
    // The window goes through 1 to 4, 2 to 5 and 3 to 6, so each step brings in one new cell.
    for (int i = 0; i < 3; ++i) v->OnDrag(step);
    EXPECT_EQ(Bound(*v), c.ahead) << c.margin;
    // Only the cells that came into the window were bound, once each.
    EXPECT_EQ(Indexes(Events(M::ET_UISwipeViewChange), 1), (std::vector<int>{4, 5, 6})) << c.margin;
    auto back = Drag(300);
    v->OnDrag(back);
    EXPECT_EQ(Bound(*v), c.back) << c.margin;
    EXPECT_EQ(Indexes(Events(M::ET_UISwipeViewChange), 1), c.rebound) << c.margin;
  }
}

TEST_F(UISwipeViewTest, StepsFromAnIndexAtTheIntLimitsDoNothing) {
  // The minimum is written as a subtraction because 2147483648 itself doesn't fit in an int.
  constexpr int kMax = 2147483647, kMin = -2147483647 - 1;
  auto* v = Make();
  // A count of 0 keeps the start as given.
  v->InitSwipeView(0, kMax, 0);
  // The next index would be one past the int maximum, so the step must be refused before it is
  // computed.
  v->MoveToNext();
  EXPECT_FALSE(v->is_move_);
  EXPECT_EQ(v->cur_index_, kMax);
  v->InitSwipeView(0, kMin, 0);
  v->MoveToLast();
  EXPECT_FALSE(v->is_move_);
  EXPECT_EQ(v->cur_index_, kMin);
  // A drag far past the cells leaves the current index at the int minimum; a release from there with
  // end_drag has no cell before it, and the move clamps to the first cell.
  v->end_drag = true;
  v->InitSwipeView(10, 2, 0);
  auto begin = Drag(0);
  v->OnBeginDrag(begin);
  // 3e11 pixels over cells of 100 is about 3e9 cells, more than an int holds, so the index stops
  // at the minimum instead of being converted out of range.
  auto far = Drag(3e11f);
  v->OnDrag(far);
  EXPECT_EQ(v->cur_index_, kMin);
  EXPECT_EQ(ContentPos(), Vector2(-200, 0));
  v->OnBeginDrag(begin);
  v->OnEndDrag(far);
  EXPECT_EQ(v->cur_index_, 0);
  EXPECT_EQ(v->target_pos_, Vector2(0, 0));
}

TEST_F(UISwipeViewTest, CountZeroPoolsEveryCellAndBindsNone) {
  auto* v = Make();
  v->InitSwipeView(5, 2, 0);
  std::vector<GameObject*> cells;
  // The objects are remembered so that the checks below can tell pooling from destruction: the
  // same cells must still exist, only inactive.
  for (auto& n : v->active_node_list_) cells.push_back(n.go.Get());
  M::GetInstance()->GetAllEvents();
  v->InitSwipeView(0, 0, 0);
  EXPECT_TRUE(v->active_node_list_.empty());
  EXPECT_TRUE(v->active_node_index_dict_.empty());
  EXPECT_EQ(v->unactive_node_queue_.size(), cells.size());
  for (auto* c : cells) EXPECT_FALSE(c->activeSelf());
  // An index of -1 marks a node that is bound to nothing.
  for (auto& n : v->unactive_node_queue_) EXPECT_EQ(n.idx, -1);
  EXPECT_EQ(ContentPos(), Vector2(0, 0));
  EXPECT_EQ(v->GetBeginIndex(), 0);
  EXPECT_EQ(v->GetEndIndex(), 0);
  EXPECT_TRUE(M::GetInstance()->GetAllEvents().empty());
  // A negative count is refused with an exception, and so is a negative margin.
  EXPECT_THROW(v->InitSwipeView(-1, 0, 0), std::invalid_argument);
  EXPECT_THROW(v->InitSwipeView(3, 0, -2), std::invalid_argument);
}

TEST_F(UISwipeViewTest, StepsAtTheEndsDoNothing) {
  auto* v = Make();
  v->InitSwipeView(3, 0, 0);
  M::GetInstance()->GetAllEvents();
  // MoveToLast goes one cell back, not to the end of the list: at index 0 it does nothing, and
  // further down it leads from 2 to 1.
  v->MoveToLast();
  EXPECT_FALSE(v->is_move_);
  v->LocalToIndex(2);
  M::GetInstance()->GetAllEvents();
  v->MoveToNext();
  EXPECT_FALSE(v->is_move_);
  // Two seconds of frames would bring out a move that had been started by mistake.
  Steps(8);
  EXPECT_TRUE(M::GetInstance()->GetAllEvents().empty());
  v->MoveToLast();
  EXPECT_EQ(v->cur_index_, 1);
  EXPECT_EQ(v->target_pos_, Vector2(-100, 0));
}

TEST_F(UISwipeViewTest, PrefabCellsAreTheContentsNamedChildrenAndAMissingOneStaysUnbound) {
  auto* v = Make();
  v->temp_ = nullptr;
  Box("Item1", 100, 100, content_->transform());
  Box("Item3", 100, 100, content_->transform());
  // Child names count from 1 while indexes count from 0, so index 0 looks for "Item1" and index 2
  // for "Item3".
  v->InitSwipViewByPrefab(3, 0, 100, 100, "Item", 0);
  EXPECT_EQ(Bound(*v), (std::vector<int>{0, 2}));  // no "Item2"
  EXPECT_EQ(v->active_node_list_[0].go->name(), "Item1");
  EXPECT_EQ(v->active_node_list_[1].go->name(), "Item3");
  // The missing child leaves a gap: "Item3" keeps the place of index 2 and doesn't move up to 100.
  EXPECT_EQ(Rect(v->active_node_list_[1].go.Get())->anchoredPosition(), Vector2(200, 0));
  EXPECT_EQ(Indexes(Events(M::ET_UISwipeViewChange), 1), (std::vector<int>{0, 2}));
}

TEST_F(UISwipeViewTest, TheAnimationFollowsEachCellsPlaceInTheWindow) {
  auto* v = Make();
  v->is_anim = true;
  // The curves are read at t, the cell centre's place in the window from 0 to 1, so this one gives
  // an alpha equal to t.
  v->alpha_curve_ = Line(0, 1);
  v->scale_curve_ = Line(1, 2);
  v->high_curve_ = Line(0, 1);
  v->scale = 1;
  v->high = 10;
  v->InitSwipeView(5, 0, 0);
  // Cell 1's centre is at x 150: t = (0 + 150) / 300 = 0.5.
  const auto& node = v->active_node_list_[1];
  ASSERT_EQ(node.idx, 1);
  // The effects go to the cell's child, which leaves the cell's own position free to follow its
  // index.
  GameObject* face = node.anim_go.Get();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->name(), "face");
  EXPECT_FLOAT_EQ(node.anim_pos.x, 150);
  EXPECT_FLOAT_EQ(face->GetComponent<engine::CanvasGroup>()->alpha(), 0.5f);
  // The scale curve runs from 1 to 2, so it gives 1.5 at t = 0.5, times a scale of 1.
  EXPECT_FLOAT_EQ(face->transform()->localScale().x, 1.5f);
  // The height curve gives 0.5, times a height of 10.
  EXPECT_FLOAT_EQ(Rect(face)->anchoredPosition().y, 5);
}

}  // namespace
