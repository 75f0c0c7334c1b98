#pragma once
// UIScrollListView: a column (or row) of equal cells that follows the finger, binds only the cells near the
// view and pools the rest. Each cell's sideways offset is read from a curve by its place in the view (the
// bend). No inertia, no snapping: a step that would uncover either end is refused.
//   InitScrollListView(total, show)  pools every cell, binds 0 .. show - 1; total becomes max(total, show);
//                                    negative counts or more than kMaxShowCount shown: std::invalid_argument
//   ResetScrollListView(start)       pools every cell, binds show cells from about start (never below 0)
//   OnViewChange(cell, index)        each time a cell object is bound to an index
// Bound cells are exactly start_flag_index_ .. end_flag_index_; cells are pooled, never destroyed.
#include <deque>
#include <functional>
#include <map>

#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/event_system.h"
#include "engine/math/vector2.h"

class UIScrollListView : public engine::Behaviour,
                         public engine::BeginDragHandler,
                         public engine::DragHandler,
                         public engine::EndDragHandler {
 public:
  static constexpr int kMaxShowCount = 4096;

  std::function<void(engine::GameObject*, int)> OnViewChange;
  engine::Ref<engine::GameObject> temp_;
  engine::Ref<engine::RectTransform> content_;
  int total_count_ = 0;
  bool is_vertical_ = true;
  float padding_bottom_ = 0;
  float padding_left = 0;
  float offsetX_ = 0;
  float offsetY_ = 0;
  engine::AnimationCurve pos_x_curve_;
  engine::AnimationCurve pos_y_curve_;
  std::map<int, engine::Ref<engine::GameObject>> active_go_dict_;
  int show_count_ = 0;
  int start_flag_index_ = 0;
  int end_flag_index_ = 0;
  engine::Vector2 cell_size_;
  engine::Vector2 view_size_;
  std::deque<engine::Ref<engine::GameObject>> unactive_go_queue_;

  void InitScrollListView(int total_count, int show_count);
  void ResetScrollListView(int start_index);

  void OnBeginDrag(engine::PointerEventData&) override {}
  void OnDrag(engine::PointerEventData& e) override { UpdateItemPosition(e.delta); }
  void OnEndDrag(engine::PointerEventData&) override {}

  void AddNode(int index, int comparison_index);
  void RemoveGo(int index);
  void UpdateItemPosition(engine::Vector2 delta);
  float GetPositionX(float val) const;
  float GetPositionY(float val) const;

 private:
  void RemoveAll();
  void BindRun(int first);
  engine::Vector2 LocalOf(int index) const;
};
