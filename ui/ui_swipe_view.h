#pragma once
// UISwipeView: a paged view over a row or column of equal cells. Only the cells near the window exist;
// cells that leave it (by more than offset_cell_count_ cells) are pooled and bound anew as the content moves.
// It follows a drag, snaps to a cell at the drag's end (the nearest, or with end_drag one cell on past
// end_drag_offset), moves to a cell at once or over move_time_, and can animate each cell's opacity,
// scale and height by its place in the window.
//   OnViewChange(cell, index)  each time a cell object is bound to an index
//   OnSelectNode(index)        when the view settles on a cell (LocalToIndex, the end of a move)
// Snap target of cell i: column (0, offset_ + H i), row (-(offset_ + W i), 0). Index arguments are clamped
// to the cells; a negative count or margin is refused (std::invalid_argument). With prefab_path_ the cells
// are the content's children named path + (index + 1); a missing one leaves its index unbound (logged).
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/event_system.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

class UISwipeView : public engine::Behaviour,
                    public engine::BeginDragHandler,
                    public engine::DragHandler,
                    public engine::EndDragHandler {
 public:
  struct NodeData {
    int idx = 0;
    engine::Ref<engine::GameObject> go;
    engine::Ref<engine::GameObject> anim_go;
    engine::Vector3 anim_pos;
    void reset() { idx = -1; }
  };

  std::function<void(engine::GameObject*, int)> OnViewChange;
  std::function<void(int)> OnSelectNode;
  engine::Ref<engine::GameObject> temp_;
  bool is_vertical_ = false;
  float offset_ = 0;
  engine::Ref<engine::RectTransform> content_;
  bool is_limit_range = false;
  float move_time_ = 1;
  bool is_drag = true;
  bool is_smooth = false;
  bool is_anim = false;
  bool end_drag = false;
  float end_drag_offset = 0.25f;
  float scale = 1;
  float high = 0;
  engine::AnimationCurve scale_curve_;
  engine::AnimationCurve alpha_curve_;
  engine::AnimationCurve high_curve_;
  std::string prefab_path_;
  int old_index = 0;
  int cell_count_ = 0;
  int cur_index_ = 0;
  engine::Vector2 cell_size_;
  engine::Vector2 view_size_;
  engine::Vector2 start_pos_;
  engine::Vector2 target_pos_;
  engine::Vector2 velocity_;
  float cur_time_ = 0;
  bool is_drag_ = false;
  bool is_move_ = false;
  int offset_cell_count_ = 0;
  std::vector<NodeData> active_node_list_;
  std::deque<NodeData> unactive_node_queue_;
  std::map<int, int> active_node_index_dict_;

  void InitSwipeView(int count, int start_index, int offset_cell_count);
  void InitSwipViewByPrefab(int count, int start_index, float x, float y, const std::string& path_name,
                            int offset_cell_count);
  void MoveToLast();
  void MoveToNext();
  void LocalToIndex(int index);
  void SwipeToIndex(int index);
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;

  void OnScrolling();
  int GetBeginIndex() const;
  int GetEndIndex() const;
  void AddNode(int index);
  void InsertNode(NodeData node, int idx);
  engine::Vector2 GetPosByIndex(int idx) const;
  void SetContentAnchoredPosition(engine::Vector2 delta, bool end_drag);
  float GetAnimEvaluate(const NodeData& node) const;
  float GetAlpha(float val) const { return alpha_curve_.Evaluate(val); }
  float GetScale(float val) const { return scale_curve_.Evaluate(val) * scale; }
  float GetHigh(float val) const { return high_curve_.Evaluate(val) * high; }

  void Update() override;

 private:
  void Store(int count, int start_index, int offset_cell_count, const char* op);
  void SizeContent();
  engine::Vector2 SnapTarget(int index) const;
  int ClampIndex(int index) const;
  void Unbind(NodeData node);
  void StartMove(int index);
  engine::Vector2 ContentPos() const;
  void SetContentPos(engine::Vector2 p);

  std::set<int> missing_logged_;  // prefab indexes already reported missing since the last init
};
