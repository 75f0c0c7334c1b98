/*
 * Places the children of a carousel from one number each, their value on a loop. Rebuild gives
 * each child a fixed start value, and later movement is an offset added to that start value, so
 * rounding errors do not pile up from frame to frame. SelectIndex only records a move; Update
 * advances it and lays the items out. The intro and the move share cur_anim_time_, so they must
 * not run together.
 */
#include "ui/ui_loop_list_view.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/math/mathf.h"

using engine::Vector2;
using engine::Vector3;

void LoopSwipeItem::SetActive(bool is_active, bool is_init) {
  if (!is_init && is_active == is_active_) return;
  is_active_ = is_active;
  if (auto* rt = rect_comp_.Get()) rt->gameObject()->SetActive(is_active);
}

void UILoopListView::Rebuild(bool is_play_init_anim, int current) {
  if (!content_) {
    engine::Debug::LogError("UILoopListView: Refresh needs content_");
    return;
  }
  // Written as a negated test so that NaN is refused too.
  if (!(show_count_ > 0)) {
    // The value step is 1 / show_count_: without a positive count every value would be infinite.
    engine::Debug::LogError("UILoopListView: show_count_ must be above 0 to lay the items out");
    return;
  }
  content_size_ = content_->sizeDelta();
  child_count_ = content_->childCount();
  // With show_count_ 4 the step is 0.25, and six children make a loop 1.5 long. From start_value_
  // 0.5 with item 1 current, the values come out as 0.5, 0.75, 1, 1.25, 0 and 0.25, so only the
  // fourth child is hidden.
  add_value_ = 1.0f / show_count_;
  child_items_.clear();
  anim_items_.clear();
  is_moving_ = false;
  cur_select_index_ = current;
  cur_target_index_ = current;
  for (int i = 0; i < child_count_; ++i) {
    auto item = std::make_shared<LoopSwipeItem>();
    item->start_val_ = start_value_ + add_value_ * i;
    auto* child = content_->GetChild(i);
    item->rect_comp_ = dynamic_cast<engine::RectTransform*>(child);
    auto* group = child->gameObject()->GetComponent<engine::CanvasGroup>();
    if (!group) group = child->gameObject()->AddComponent<engine::CanvasGroup>();
    item->canvas_group_ = group;
    // Forced, because a new item's flag says hidden whatever state the child is really in.
    item->SetActive(true, true);
    // This offset brings the current item to start_value_: for item 3 and a step of 0.25 it is
    // -0.5, which takes its start value of 1 back to 0.5.
    UpdateItemOffset(*item, add_value_ * (1 - cur_select_index_));
    if (is_play_init_anim && item->target_val_ < 1) anim_items_.push_back(item);
    child_items_.push_back(item);
  }
  is_play_init_anim_ = is_play_init_anim;
  if (is_play_init_anim) {
    cur_anim_time_ = 0;
    // Items in the intro have targets below 1, so one unit earlier they are below 0 and start
    // hidden.
    for (auto& item : anim_items_) UpdateItemPos(*item, item->target_val_ - 1);
  }
}

void UILoopListView::SetCurIndex(int index) {
  // Counted from content_ itself, as child_count_ is only as fresh as the last rebuild.
  int n = content_ ? content_->childCount() : 0;
  if (index < 1 || index > n) {
    engine::Debug::LogWarning("UILoopListView: SetCurIndex(" + std::to_string(index) + ") is outside 1.." +
                              std::to_string(n) + "; ignored");
    return;
  }
  Rebuild(false, index);
}

void UILoopListView::UpdateItemOffset(LoopSwipeItem& item, float offset) {
  float loop = child_count_ * add_value_;
  // fmod keeps the sign of its dividend. Adding one loop first keeps the result from going
  // negative for offsets down to -loop, given a start value of 0 or more.
  item.target_val_ = loop > 0 ? std::fmod(item.start_val_ + offset + loop, loop) : item.start_val_ + offset;
  UpdateItemPos(item, item.target_val_);
}

void UILoopListView::UpdateItemPos(LoopSwipeItem& item, float val) {
  if (val < 0 || val > 1) {
    item.SetActive(false, false);
    return;
  }
  if (auto* rt = item.rect_comp_.Get()) {
    rt->SetAnchoredPosition(Vector2(GetPositionX(val), GetPositionY(val)));
    float g = GetScale(val);
    rt->SetLocalScale(Vector3(g, g, 1));
  }
  if (auto* group = item.canvas_group_.Get()) group->SetAlpha(GetAlpha(val));
  item.SetActive(true, false);
}

// Maps an unwrapped index to 1..n. With five children 7 becomes 2, 0 becomes 5 and -1 becomes 4.
// It divides by child_count_, so it needs at least one child; SelectIndex returns before this call
// when there are none.
int UILoopListView::Wrap(int t) const {
  int n = child_count_;
  int r = ((n + t) % n + n) % n;
  return r == 0 ? n : r;
}

void UILoopListView::SelectIndex(int index) {
  const int n = child_count_;
  if (index < 1 || index > n || is_play_init_anim_ || is_moving_) return;
  const int c = cur_select_index_;
  int t = index;
  // The target may lie outside 1..n so that the interpolation runs across the seam. With ten
  // children, going from 9 to 2 aims at 12, three steps instead of seven; going from 2 to 9 aims
  // at -1. A tie takes the direct way.
  if (std::abs(c + n - index) < std::abs(c - index))
    t = index - n;
  else if (std::abs(index + n - c) < std::abs(c - index))
    t = index + n;
  move_from_index_ = c;
  cur_select_index_ = Wrap(t);
  cur_target_index_ = t;
  cur_anim_time_ = 0;
  is_moving_ = true;
  // Called after the state is set: the handler already sees the new index, and a SelectIndex made
  // from it is ignored because a move is running.
  if (OnItemSelect) OnItemSelect();
}

void UILoopListView::LayOut(float index) {
  for (auto& item : child_items_) UpdateItemOffset(*item, (1 - index) * add_value_);
}

void UILoopListView::Update() {
  float dt = engine::Time::deltaTime();
  if (is_play_init_anim_) {
    cur_anim_time_ += dt;
    // Clamping the time makes the last intro frame use a factor of 1, so the items land exactly on
    // their targets.
    if (cur_anim_time_ >= init_anim_time_) {
      cur_anim_time_ = init_anim_time_;
      is_play_init_anim_ = false;
    }
    float k = init_anim_time_ > 0 ? cur_anim_time_ / init_anim_time_ : 1.0f;
    for (auto& item : anim_items_)
      UpdateItemPos(*item, engine::Mathf::Lerp(item->target_val_ - 1, item->target_val_, k));
    return;
  }
  if (!is_moving_) return;
  cur_anim_time_ += dt;
  bool ended = cur_anim_time_ >= anim_time_;
  float k = ended || anim_time_ <= 0 ? 1.0f : cur_anim_time_ / anim_time_;
  LayOut(engine::Mathf::Lerp(float(move_from_index_), float(cur_target_index_), k));
  if (!ended) return;
  is_moving_ = false;
  // The target is brought back into 1..n before the callback, which may start the next move now
  // that is_moving_ is off.
  cur_select_index_ = Wrap(cur_target_index_);
  cur_target_index_ = cur_select_index_;
  if (OnItemSelect) OnItemSelect();
}
