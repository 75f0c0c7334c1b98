#pragma once
// UILoopListView: a carousel over the children of content_. Each child has a value on a loop of length
// child count / show_count_; children whose value lies in 0..1 are shown, placed, scaled and faded by four
// curves over that value.
//   Refresh(intro)     rebuilds the items from the children, current item 1; intro slides the shown ones in
//   SelectIndex(i)     1-based; takes the shorter way round, records the new current item, calls
//                      OnItemSelect and starts a move of anim_time_ seconds, at whose end OnItemSelect
//                      fires again; ignored outside 1..n, during the intro or a move
//   SetCurIndex(i)     lays the items out with i current (kept through its refresh)
#include <functional>
#include <memory>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas_group.h"
#include "engine/math/vector2.h"

struct LoopSwipeItem {
  float start_val_ = 0;
  float target_val_ = 0;
  engine::Ref<engine::RectTransform> rect_comp_;
  engine::Ref<engine::CanvasGroup> canvas_group_;
  bool is_active_ = false;

  // Shows or hides the child; does nothing when the flag is unchanged, unless is_init.
  void SetActive(bool is_active, bool is_init);
};

class UILoopListView : public engine::Behaviour {
 public:
  std::function<void()> OnItemSelect;
  engine::Ref<engine::RectTransform> content_;
  float anim_time_ = 1;
  float init_anim_time_ = 1;
  float start_value_ = 0.5f;
  float show_count_ = 0;
  engine::AnimationCurve pos_x_curve_;
  engine::AnimationCurve pos_y_curve_;
  engine::AnimationCurve scale_curve_;
  engine::AnimationCurve alpha_curve_;
  engine::Vector2 content_size_;
  int cur_select_index_ = 1;
  int cur_target_index_ = 1;
  float cur_anim_time_ = 0;
  bool is_moving_ = false;
  int child_count_ = 0;
  float add_value_ = 0;
  std::vector<std::shared_ptr<LoopSwipeItem>> child_items_;
  bool is_play_init_anim_ = false;
  std::vector<std::shared_ptr<LoopSwipeItem>> anim_items_;

  void Refresh(bool is_play_init_anim) { Rebuild(is_play_init_anim, 1); }
  void SelectIndex(int index);
  int GetCurIndex() const { return cur_select_index_; }
  void SetCurIndex(int index);
  void UpdateItemOffset(LoopSwipeItem& item, float offset);
  void UpdateItemPos(LoopSwipeItem& item, float val);
  float GetPositionX(float val) const { return content_size_.x * pos_x_curve_.Evaluate(val); }
  float GetPositionY(float val) const { return -(content_size_.y * pos_y_curve_.Evaluate(val)); }
  float GetScale(float val) const { return scale_curve_.Evaluate(val); }
  float GetAlpha(float val) const { return alpha_curve_.Evaluate(val); }

  void Update() override;

 private:
  void Rebuild(bool is_play_init_anim, int current);
  void LayOut(float index);
  int Wrap(int t) const;

  int move_from_index_ = 1;  // the current item when the running move began
};
