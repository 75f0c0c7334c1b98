#include "ui/ui_scroll_list_view.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "host/game_event_mgr.h"
#include "tests/ui/ui_list_test_support.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using namespace ui_list_test;
using M = GameEventMgr;

// A 300 x view_h column; cells 300 x 100 (pitch 100 + padding).
class UIScrollListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    M::GetInstance()->GetAllEvents();
  }
  UIScrollListView* Make(float view_h, float padding = 0) {
    GameObject* root = Box("list", 300, view_h);
    content_ = Box("content", 300, 0, root->transform());
    temp_ = Box("cell", 300, 100, root->transform());
    auto* v = root->AddComponent<UIScrollListView>();
    v->temp_ = temp_;
    v->content_ = Rect(content_);
    v->padding_bottom_ = padding;
    M::GetInstance()->RegisterUIEvent(root, M::ET_UIScrollListViewChange);
    return v;
  }
  static std::vector<int> Bound(const UIScrollListView& v) {
    std::vector<int> out;
    for (auto& [i, go] : v.active_go_dict_) out.push_back(i);
    return out;
  }
  static float Y(const UIScrollListView& v, int i) { return v.active_go_dict_.at(i)->transform()->localPosition().y; }
  static float X(const UIScrollListView& v, int i) { return v.active_go_dict_.at(i)->transform()->localPosition().x; }

  engine::FrameLoop loop_;
  GameObject* content_ = nullptr;
  GameObject* temp_ = nullptr;
};

TEST_F(UIScrollListViewTest, InitBindsTheShowCountWithTotalRaisedToIt) {
  auto* v = Make(500, 10);
  v->offsetX_ = 50;
  v->pos_x_curve_ = Line(0, 1);
  v->InitScrollListView(3, 5);
  EXPECT_EQ(v->total_count_, 5);
  EXPECT_EQ(Bound(*v), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(v->start_flag_index_, 0);
  EXPECT_EQ(v->end_flag_index_, 4);
  // Pitch 110 down the column; the bend is 50 x (-y / 500).
  const float ys[] = {0, -110, -220, -330, -440};
  const float xs[] = {0, 11, 22, 33, 44};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(Y(*v, i), ys[i]) << i;
    EXPECT_FLOAT_EQ(X(*v, i), xs[i]) << i;
  }
  auto e = Events(M::ET_UIScrollListViewChange);
  ASSERT_EQ(e.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(IntParam(e[i], 1), i);
    EXPECT_EQ(ObjParam(e[i], 0), v->active_go_dict_.at(i).instanceID());
  }
  EXPECT_FALSE(temp_->transform()->IsChildOf(content_->transform()));
}

TEST_F(UIScrollListViewTest, ResetBindsFromOneBeforeTheStartWithinTheList) {
  struct Case {
    int start;
    int first;
  };
  // Total 20, show 5: min(15, start) - 1, and never below 0 (a start of 0 would bind index -1); the int
  // limits are starts like any other.
  for (Case c : {Case{1, 0}, Case{100, 14}, Case{0, 0}, Case{-7, 0}, Case{8, 7}, Case{INT_MIN, 0}, Case{INT_MAX, 14}}) {
    auto* v = Make(300);
    v->InitScrollListView(20, 5);
    M::GetInstance()->GetAllEvents();
    v->ResetScrollListView(c.start);
    std::vector<int> want;
    for (int i = c.first; i < c.first + 5; ++i) want.push_back(i);
    EXPECT_EQ(Bound(*v), want) << c.start;
    EXPECT_EQ(v->start_flag_index_, c.first) << c.start;
    EXPECT_EQ(v->end_flag_index_, c.first + 4) << c.start;
    auto e = Events(M::ET_UIScrollListViewChange);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(IntParam(e[0], 1), c.first);
    // The reset reuses the five pooled cells: no new object.
    EXPECT_EQ(content_->transform()->childCount(), 5) << c.start;
  }
}

TEST_F(UIScrollListViewTest, StepsThatWouldUncoverAnEndAreRefused) {
  struct Case {
    int total;
    float dy;
    bool moves;
  };
  // View 300, cells 0 .. -400 (the last one's bottom at -500).
  const Case cases[] = {
      {20, -10, false},  // the first cell would go below 0
      {20, 30, true},
      {5, 200, false},   // the last bottom would reach the view's bottom (-300)
      {5, 199, true},
  };
  for (const Case& c : cases) {
    auto* v = Make(300);
    v->InitScrollListView(c.total, 5);
    v->UpdateItemPosition(Vector2(7, c.dy));  // x of a column step is dropped
    EXPECT_FLOAT_EQ(Y(*v, 0), c.moves ? c.dy : 0) << c.total << " " << c.dy;
    EXPECT_FLOAT_EQ(Y(*v, 4), c.moves ? -400 + c.dy : -400) << c.total << " " << c.dy;
    EXPECT_FLOAT_EQ(X(*v, 0), 0);
  }
}

TEST_F(UIScrollListViewTest, DragUpBindsTheTailAndPoolsTheHeadForReuse) {
  auto* v = Make(300);
  v->InitScrollListView(20, 5);
  M::GetInstance()->GetAllEvents();
  GameObject* first = v->active_go_dict_.at(0).Get();
  engine::PointerEventData e;
  e.delta = Vector2(0, 50);
  std::vector<int> bound_at;  // index bound on each step, -1 for none
  for (int step = 1; step <= 6; ++step) {
    v->OnDrag(e);
    auto ev = Events(M::ET_UIScrollListViewChange);
    ASSERT_LE(ev.size(), 1u);
    bound_at.push_back(ev.empty() ? -1 : IntParam(ev[0], 1));
    if (step == 5) {
      // Cell 0 sat at 200 and would go to 250, past two cells above the view: pooled.
      EXPECT_FALSE(v->active_go_dict_.count(0));
      EXPECT_FALSE(first->activeSelf());
    }
    if (step == 6) EXPECT_EQ(ObjParam(ev[0], 0), first->GetInstanceID());
  }
  // The last cell's top comes above -310 at steps 2, 4 and 6.
  EXPECT_EQ(bound_at, (std::vector<int>{-1, 5, -1, 6, -1, 7}));
  EXPECT_EQ(Bound(*v), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  // Cell 1 started at -100 and moved six times 50; cell 7 is one pitch under cell 6.
  EXPECT_FLOAT_EQ(Y(*v, 1), 200);
  EXPECT_FLOAT_EQ(Y(*v, 7), -400);
  EXPECT_TRUE(first->activeSelf());
}

TEST_F(UIScrollListViewTest, NegativeOrHugeCountsAreRefusedAndTheListStaysAsItWas) {
  auto* v = Make(300);
  v->InitScrollListView(20, 5);
  M::GetInstance()->GetAllEvents();
  for (auto [total, show] : {std::pair{-1, 3}, std::pair{5, -2}, std::pair{10, UIScrollListView::kMaxShowCount + 1}}) {
    EXPECT_THROW(v->InitScrollListView(total, show), std::invalid_argument) << total << " " << show;
    EXPECT_EQ(Bound(*v), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(v->total_count_, 20);
  }
  EXPECT_TRUE(Events(M::ET_UIScrollListViewChange).empty());
}

TEST_F(UIScrollListViewTest, AStepOnAnEmptyListDoesNothing) {
  auto* v = Make(300);
  v->InitScrollListView(0, 0);
  v->UpdateItemPosition(Vector2(0, 50));
  EXPECT_TRUE(v->active_go_dict_.empty());
  EXPECT_TRUE(Events(M::ET_UIScrollListViewChange).empty());
}

}  // namespace
