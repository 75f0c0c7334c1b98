#include "ui/ui_loop_list_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/gui/canvas_group.h"
#include "host/game_event_mgr.h"
#include "tests/ui/ui_list_test_support.h"

namespace {

using engine::GameObject;
using namespace ui_list_test;
using M = GameEventMgr;

// A 600 x 200 content of `children` items; x follows the value, y is 0, scale 1, opacity 1 - v / 2.
class UILoopListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    M::GetInstance()->GetAllEvents();
  }
  UILoopListView* Make(int children, float show_count) {
    GameObject* root = Box("carousel", 600, 200);
    GameObject* content = Box("content", 600, 200, root->transform());
    for (int i = 0; i < children; ++i) Box("item" + std::to_string(i), 50, 50, content->transform());
    auto* v = root->AddComponent<UILoopListView>();
    v->content_ = Rect(content);
    v->show_count_ = show_count;
    v->pos_x_curve_ = Line(0, 1);
    v->pos_y_curve_ = Line(0, 0);
    v->scale_curve_ = Line(1, 1);
    v->alpha_curve_ = Line(1, 0.5f);
    M::GetInstance()->RegisterUIEvent(root, M::ET_UILoopListItemSelect);
    return v;
  }
  static std::vector<float> Values(const UILoopListView& v) {
    std::vector<float> out;
    for (auto& item : v.child_items_) out.push_back(item->target_val_);
    return out;
  }
  static void ExpectValues(const UILoopListView& v, const std::vector<float>& want) {
    auto got = Values(v);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
  }

  // Half a second in two steps (a frame's time step is capped below half a second).
  void Half() {
    loop_.Step(0.25f);
    loop_.Step(0.25f);
  }

  engine::FrameLoop loop_;
};

TEST_F(UILoopListViewTest, RefreshWrapsTheValuesByTheLoopLengthAndShowsThoseInZeroToOne) {
  auto* v = Make(6, 4);
  v->Refresh(false);
  // Step 0.25, loop 1.5: 0.5 + 0.25 i, the last two wrapped.
  ExpectValues(*v, {0.5f, 0.75f, 1.0f, 1.25f, 0.0f, 0.25f});
  const bool shown[] = {true, true, true, false, true, true};
  for (int i = 0; i < 6; ++i) {
    auto& item = *v->child_items_[i];
    EXPECT_EQ(item.is_active_, shown[i]) << i;
    EXPECT_EQ(item.rect_comp_->gameObject()->activeSelf(), shown[i]) << i;
    if (!shown[i]) continue;
    float val = item.target_val_;
    EXPECT_FLOAT_EQ(item.rect_comp_->anchoredPosition().x, 600 * val) << i;
    EXPECT_FLOAT_EQ(item.canvas_group_->alpha(), 1 - val / 2) << i;
  }
  EXPECT_EQ(v->GetCurIndex(), 1);
}

TEST_F(UILoopListViewTest, SelectIndexTakesTheShorterWayRoundAndIgnoresIndexesOutside) {
  struct Case {
    int index;
    int target;   // cur_target_index_, -99: ignored
    int current;  // cur_select_index_ after it
  };
  // Five items at current 1.
  for (Case c : {Case{5, 0, 5}, Case{3, 3, 3}, Case{2, 2, 2}, Case{4, -1, 4}, Case{0, -99, 1}, Case{6, -99, 1}}) {
    auto* v = Make(5, 4);
    v->Refresh(false);
    M::GetInstance()->GetAllEvents();
    v->SelectIndex(c.index);
    EXPECT_EQ(v->GetCurIndex(), c.current) << c.index;
    auto e = Events(M::ET_UILoopListItemSelect);
    if (c.target == -99) {
      EXPECT_TRUE(e.empty()) << c.index;
      EXPECT_FALSE(v->is_moving_);
      continue;
    }
    EXPECT_EQ(v->cur_target_index_, c.target) << c.index;
    ASSERT_EQ(e.size(), 1u) << c.index;
    EXPECT_TRUE(e[0].params_.empty());
    EXPECT_TRUE(v->is_moving_);
  }
}

TEST_F(UILoopListViewTest, TheSelectionMoveSlidesTheItemsAndEndsWithASecondEvent) {
  auto* v = Make(5, 4);  // step 0.25, loop 1.25
  v->anim_time_ = 1;
  v->Refresh(false);
  v->SelectIndex(5);  // one step back: from 1 to 0
  M::GetInstance()->GetAllEvents();
  v->SelectIndex(2);  // refused while moving
  Half();
  // Half way: offset (1 - 0.5) x 0.25 = 0.125 on every start value 0.5 + 0.25 i.
  ExpectValues(*v, {0.625f, 0.875f, 1.125f, 0.125f, 0.375f});
  EXPECT_TRUE(Events(M::ET_UILoopListItemSelect).empty());
  Half();
  ExpectValues(*v, {0.75f, 1.0f, 0.0f, 0.25f, 0.5f});
  EXPECT_FALSE(v->is_moving_);
  EXPECT_EQ(v->GetCurIndex(), 5);
  EXPECT_EQ(Events(M::ET_UILoopListItemSelect).size(), 1u);
  // Item 5 now sits at the start value, where item 1 sat before.
  EXPECT_NEAR(v->child_items_[4]->target_val_, v->start_value_, 1e-6);
  Half();
  EXPECT_TRUE(Events(M::ET_UILoopListItemSelect).empty());
}

TEST_F(UILoopListViewTest, TheIntroSlidesTheShownItemsInAndBlocksSelection) {
  auto* v = Make(6, 4);
  v->init_anim_time_ = 1;
  v->Refresh(true);
  ASSERT_EQ(v->anim_items_.size(), 4u);  // values 0.5, 0.75, 0 and 0.25; 1.0 and 1.25 are not below 1
  for (auto& item : v->anim_items_) EXPECT_FALSE(item->is_active_);  // at value - 1, below 0
  v->SelectIndex(2);
  EXPECT_EQ(v->GetCurIndex(), 1);
  Half();
  // Items 0 and 1 are half way in (0 and 0.25), items 4 and 5 still below 0.
  EXPECT_TRUE(v->child_items_[0]->is_active_);
  EXPECT_FLOAT_EQ(v->child_items_[0]->rect_comp_->anchoredPosition().x, 0);
  EXPECT_FLOAT_EQ(v->child_items_[1]->rect_comp_->anchoredPosition().x, 150);
  EXPECT_FALSE(v->child_items_[4]->is_active_);
  Half();
  EXPECT_FALSE(v->is_play_init_anim_);
  EXPECT_FLOAT_EQ(v->child_items_[4]->rect_comp_->anchoredPosition().x, 0);
  EXPECT_TRUE(v->child_items_[5]->is_active_);
  v->SelectIndex(2);
  EXPECT_EQ(v->GetCurIndex(), 2);
}

TEST_F(UILoopListViewTest, SetCurIndexKeepsTheIndexThroughItsRefresh) {
  auto* v = Make(6, 4);
  v->Refresh(false);
  v->SetCurIndex(3);
  EXPECT_EQ(v->GetCurIndex(), 3);
  // Offset (1 - 3) x 0.25 = -0.5: item 3 sits at the start value 0.5.
  ExpectValues(*v, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f});
  v->SetCurIndex(7);  // outside 1..6: ignored
  EXPECT_EQ(v->GetCurIndex(), 3);
}

TEST_F(UILoopListViewTest, RefreshWithoutAPositiveShowCountLaysNothingOut) {
  auto* v = Make(3, 0);
  v->Refresh(false);
  EXPECT_TRUE(v->child_items_.empty());
  v->SelectIndex(1);
  EXPECT_TRUE(Events(M::ET_UILoopListItemSelect).empty());
}

}  // namespace
