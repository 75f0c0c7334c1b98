/*
 * Scrolls a content rect over equal cells, binding cell objects to the indexes in view and pooling
 * those that leave. Drags, timed moves and jumps all set the content position first and then call
 * OnScrolling, which works out the index range from that position and updates the bound set.
 * active_node_list_ and active_node_index_dict_ describe the same bound cells and must change
 * together. An init call has to come first, since the cell size, view size and count it stores are
 * what the index arithmetic runs on.
 */
#include "ui/ui_swipe_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/core/number_format.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/math/mathf.h"

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
namespace Mathf = engine::Mathf;

namespace {

RectTransform* RectOf(const GameObject* go) { return go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr; }

// The index one on or back from i; none past the int range, where a stored start index or a drag far out
// can leave the current index.
std::optional<int> Neighbour(int i, int step) {
  const long long n = static_cast<long long>(i) + step;
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(n);
}

}  // namespace

Vector2 UISwipeView::ContentPos() const { return content_ ? content_->anchoredPosition() : Vector2(); }

void UISwipeView::SetContentPos(Vector2 p) {
  if (content_) content_->SetAnchoredPosition(p);
}

// With no cells the upper bound is 0, not -1, so the result is 0.
int UISwipeView::ClampIndex(int index) const { return Mathf::Clamp(index, 0, std::max(0, cell_count_ - 1)); }

// The content moves against the cell order: with a pitch of 100 and offset_ 10, cell 3 is reached
// at y 310 in a column and at x -310 in a row.
Vector2 UISwipeView::SnapTarget(int index) const {
  if (is_vertical_) return Vector2(0, offset_ + cell_size_.y * index);
  return Vector2(-(offset_ + cell_size_.x * index), 0);
}

void UISwipeView::Store(int count, int start_index, int offset_cell_count, const char* op) {
  // Checked before the first field is written, so a refused call leaves the stored counts and any
  // running move as they were.
  if (count < 0 || offset_cell_count < 0)
    throw std::invalid_argument(std::string("UISwipeView.") + op + ": the count (" + std::to_string(count) +
                                ") and the margin (" + std::to_string(offset_cell_count) + ") cannot be negative");
  is_move_ = false;
  cell_count_ = count;
  cur_index_ = start_index;
  offset_cell_count_ = offset_cell_count;
  missing_logged_.clear();
}

// The caller takes the node out of the active list and the dictionary; this only hides and queues
// it. A node whose object is gone is queued too, and AddNode discards it later.
void UISwipeView::Unbind(NodeData node) {
  node.reset();
  if (GameObject* go = node.go.Get()) go->SetActive(false);
  unactive_node_queue_.push_back(std::move(node));
}

void UISwipeView::SizeContent() {
  if (auto* own = RectOf(gameObject())) view_size_ = Vector2(own->rect().width, own->rect().height);
  if (!content_) return;
  Vector2 size = content_->sizeDelta();
  // Only the scrolling axis is resized: 5 cells 200 wide give a content width of 1000, and the
  // height stays.
  content_->SetSizeDelta(is_vertical_ ? Vector2(size.x, cell_size_.y * cell_count_)
                                      : Vector2(cell_size_.x * cell_count_, size.y));
}

// The steps build on each other: old cells go to the pool, the template gives the cell size, the
// content is sized from it, and LocalToIndex then places the content and binds the first cells. A
// count of 0 stops after the pooling and leaves an empty view.
void UISwipeView::InitSwipeView(int count, int start_index, int offset_cell_count) {
  SetContentPos(is_vertical_ ? Vector2(0, 1) : Vector2(0, 0));
  Store(count, start_index, offset_cell_count, "InitSwipeView");
  for (auto& node : active_node_list_) Unbind(node);
  active_node_list_.clear();
  active_node_index_dict_.clear();
  if (count == 0) return;
  if (GameObject* temp = temp_.Get()) {
    temp->SetActive(false);
    if (auto* rt = RectOf(temp)) cell_size_ = rt->sizeDelta();
  }
  SizeContent();
  LocalToIndex(start_index);
}

void UISwipeView::InitSwipViewByPrefab(int count, int start_index, float x, float y, const std::string& path_name,
                                       int offset_cell_count) {
  Store(count, start_index, offset_cell_count, "InitSwipViewByPrefab");
  prefab_path_ = path_name;
  if (count == 0) return;
  active_node_list_.clear();  // dropped as they are: the prefab cells stay where they sit
  active_node_index_dict_.clear();
  cell_size_ = Vector2(x, y);
  SizeContent();
  LocalToIndex(start_index);
}

// The cell under the leading edge: a row at x -450 with a pitch of 200 gives 2.25, so 2. The
// negated test also sends a NaN pitch to the early return, before the division.
int UISwipeView::GetBeginIndex() const {
  if (cell_count_ == 0) return 0;
  Vector2 c = ContentPos();
  float pitch = is_vertical_ ? cell_size_.y : cell_size_.x;
  if (!(pitch > 0)) return 0;
  int i = Mathf::FloorToInt(is_vertical_ ? c.y / pitch : -c.x / pitch);
  return Mathf::Clamp(i, 0, cell_count_ - 1);
}

// Rounds up, so it usually names the first cell starting at or past the far edge, which gets bound
// just before it comes into view. A view 600 wide at x -450 with a pitch of 200 gives 1050 / 200 =
// 5.25, so 6, capped at the last cell.
int UISwipeView::GetEndIndex() const {
  if (cell_count_ == 0) return 0;
  Vector2 c = ContentPos();
  float pitch = is_vertical_ ? cell_size_.y : cell_size_.x;
  if (!(pitch > 0)) return 0;
  int i = Mathf::CeilToInt(is_vertical_ ? (c.y + view_size_.y) / pitch : (view_size_.x - c.x) / pitch);
  return Mathf::Clamp(i, 0, cell_count_ - 1);
}

// Column cells lie downwards, hence the negative y, while SnapTarget moves the content up by a
// positive one.
Vector2 UISwipeView::GetPosByIndex(int idx) const {
  if (idx == -1) return Vector2(0, 0);
  return is_vertical_ ? Vector2(0, -cell_size_.y * idx) : Vector2(cell_size_.x * idx, 0);
}

// Keeps the list ascending by idx. OnScrolling trims only from the front and the back and would
// miss cells in an unsorted list.
void UISwipeView::InsertNode(NodeData node, int idx) {
  auto at = std::find_if(active_node_list_.begin(), active_node_list_.end(),
                         [idx](const NodeData& n) { return n.idx > idx; });
  active_node_list_.insert(at, std::move(node));
}

// Takes a cell object from the pool first, then from the content's named children when
// prefab_path_ is set, or else clones the template. If none can be had it returns with the index
// unbound, and OnScrolling asks again at its next step.
void UISwipeView::AddNode(int index) {
  NodeData node;
  bool have = false;
  while (!have && !unactive_node_queue_.empty()) {
    node = std::move(unactive_node_queue_.front());
    unactive_node_queue_.pop_front();
    have = static_cast<bool>(node.go);
  }
  if (!have) {
    node = NodeData();
    if (!prefab_path_.empty()) {
      // Child names count from 1: index 4 with the path "Cell" looks for "Cell5".
      const std::string name = prefab_path_ + std::to_string(index + 1);
      engine::Transform* child = content_ ? content_->Find(name) : nullptr;
      if (!child) {
        // OnScrolling retries a missing index at each step, so the set limits the warning to one
        // per index until Store clears it.
        if (missing_logged_.insert(index).second)
          engine::Debug::LogWarning("UISwipeView: the content has no cell \"" + name + "\"; index " +
                                    std::to_string(index) + " stays unbound");
        return;
      }
      node.go = child->gameObject();
    } else if (GameObject* temp = temp_.Get()) {
      node.go = engine::Object::Instantiate(temp);
    } else {
      if (missing_logged_.insert(index).second)
        engine::Debug::LogWarning("UISwipeView: no cell template (temp_); index " + std::to_string(index) +
                                  " stays unbound");
      return;
    }
  }
  GameObject* go = node.go.Get();
  node.idx = index;
  if (content_) go->transform()->SetParent(content_.Get(), false);
  go->SetActive(true);
  Vector2 pos = GetPosByIndex(index);
  if (auto* rt = RectOf(go)) {
    // The pivot goes to the corner that GetPosByIndex measures from: top left in a column, bottom
    // left in a row.
    rt->SetPivot(is_vertical_ ? Vector2(0, 1) : Vector2(0, 0));
    rt->SetAnchoredPosition(pos);
  }
  // A pooled node still carries the animated child of its last binding, so it is cleared before a
  // new one is chosen.
  node.anim_go = nullptr;
  if (is_anim && go->transform()->childCount() > 0) {
    // The effects go to the cell's first child and not the cell itself, whose own position has to
    // stay on the grid.
    GameObject* anim = go->transform()->GetChild(0)->gameObject();
    node.anim_go = anim;
    node.anim_pos = Vector3(pos.x + cell_size_.x * 0.5f, pos.y + cell_size_.y * 0.5f, 0);
    engine::Debug::Log("AddNode (" + engine::FormatFloat(node.anim_pos.x) + ", " + engine::FormatFloat(node.anim_pos.y) +
                       ", " + engine::FormatFloat(node.anim_pos.z) + ")");
    if (!anim->GetComponent<engine::CanvasGroup>()) anim->AddComponent<engine::CanvasGroup>();
  }
  // The list and the dictionary are complete before the callback runs, so a callback that scrolls
  // the view finds this index already bound.
  InsertNode(node, index);
  active_node_index_dict_.emplace(index, 1);
  if (OnViewChange) OnViewChange(go, index);
}

// Place of the cell in the window, 0 at the leading edge and 1 at the far one. In a row at x -450
// with 200 wide cells and a 600 wide view, cell 3 has its centre at 700, which gives 250 / 600,
// about 0.42.
float UISwipeView::GetAnimEvaluate(const NodeData& node) const {
  Vector2 c = ContentPos();
  float t = 0;
  if (is_vertical_)
    t = view_size_.y != 0 ? (std::fabs(node.anim_pos.y) - c.y) / view_size_.y : 0;
  else
    t = view_size_.x != 0 ? (c.x + node.anim_pos.x) / view_size_.x : 0;
  return Mathf::Clamp01(t);
}

// Pools first and binds second, so cells freed in this step can be reused in it. The margin only
// delays pooling: with 2 to 6 in view and a margin of 1, cells 1 to 7 are kept but only 2 to 6 are
// newly bound.
void UISwipeView::OnScrolling() {
  const int b = GetBeginIndex(), e = GetEndIndex();
  // In a wider type: a margin near the int limit would wrap e + margin and pool every cell each step.
  const long long keep_from = static_cast<long long>(b) - offset_cell_count_;
  const long long keep_to = static_cast<long long>(e) + offset_cell_count_;
  while (!active_node_list_.empty() && active_node_list_.front().idx < keep_from) {
    // The dictionary entry has to go with the node; left behind, it would make the binding loop
    // below take the index for bound and leave a gap.
    active_node_index_dict_.erase(active_node_list_.front().idx);
    NodeData node = std::move(active_node_list_.front());
    active_node_list_.erase(active_node_list_.begin());
    Unbind(std::move(node));
  }
  while (!active_node_list_.empty() && active_node_list_.back().idx > keep_to &&
         active_node_list_.back().idx < cell_count_) {
    active_node_index_dict_.erase(active_node_list_.back().idx);
    NodeData node = std::move(active_node_list_.back());
    active_node_list_.pop_back();
    Unbind(std::move(node));
  }
  for (int i = b; i <= e && i < cell_count_; ++i)
    if (!active_node_index_dict_.count(i)) AddNode(i);
  if (!is_anim) return;
  for (const NodeData& node : active_node_list_) {
    GameObject* anim = node.anim_go.Get();
    if (!anim) continue;
    float t = GetAnimEvaluate(node);
    if (auto* group = anim->GetComponent<engine::CanvasGroup>()) group->SetAlpha(GetAlpha(t));
    float s = GetScale(t);
    anim->transform()->SetLocalScale(Vector3(s, s, s));
    if (auto* rt = RectOf(anim)) {
      Vector3 p = rt->anchoredPosition3D();
      // Only y is animated; x and z keep what the child already has.
      rt->SetAnchoredPosition3D(Vector3(p.x, GetHigh(t), p.z));
    }
  }
}

// Moves the content by delta and derives cur_index_ from the result. at_end matters only for a
// row, where it replaces rounding to the nearest cell with a step from old_index.
void UISwipeView::SetContentAnchoredPosition(Vector2 delta, bool at_end) {
  Vector2 p = ContentPos();
  Vector2 content_size = content_ ? content_->sizeDelta() : Vector2();
  Vector2 view_size = RectOf(gameObject()) ? RectOf(gameObject())->sizeDelta() : Vector2();
  if (is_vertical_) {
    p.y += delta.y;
    if (is_limit_range) p.y = Mathf::Clamp(p.y, 0.0f, content_size.y - view_size.y);
    cur_index_ = cell_size_.y != 0 ? Mathf::RoundToInt((p.y - offset_) / cell_size_.y) : 0;
  } else {
    p.x += delta.x;
    if (is_limit_range) {
      p.x = std::min(p.x, 0.0f);
      // With a content width of 1000 and a view of 600, x stays between -400 and 0.
      p.x = std::max(p.x, -(content_size.x - view_size.x));
    }
    float c = cell_size_.x != 0 ? (-p.x - offset_) / cell_size_.x : 0;
    if (at_end) {
      std::optional<int> step;
      // At most one cell per drag, however long it was: from old_index 2 with a threshold of 0.25,
      // a place of 2.3 or 4.1 both give 3. Within the threshold cur_index_ keeps what the last
      // drag step set.
      if (c > old_index + end_drag_offset)
        step = Neighbour(old_index, 1);
      else if (c < old_index - end_drag_offset)
        step = Neighbour(old_index, -1);
      if (step) cur_index_ = *step;
    } else {
      cur_index_ = Mathf::RoundToInt(c);
    }
  }
  // A step whose index falls outside the cells is not applied, which stops an unlimited drag about
  // half a cell past either end. cur_index_ keeps the outside value, so later users have to clamp
  // it.
  if (cur_index_ >= 0 && cur_index_ < cell_count_) SetContentPos(p);
}

void UISwipeView::StartMove(int index) {
  cur_index_ = index;
  start_pos_ = ContentPos();
  cur_time_ = 0;
  target_pos_ = SnapTarget(index);
  is_move_ = true;
}

void UISwipeView::SwipeToIndex(int index) { StartMove(ClampIndex(index)); }

void UISwipeView::MoveToLast() {
  const std::optional<int> last = Neighbour(cur_index_, -1);
  // Nothing wraps around: at the first cell the call does nothing, as MoveToNext does at the last.
  if (cur_index_ == 0 || !last) return;
  is_drag_ = false;
  StartMove(*last);
}

void UISwipeView::MoveToNext() {
  const std::optional<int> next = Neighbour(cur_index_, 1);
  if (!next || *next == cell_count_) return;
  // Ends the gesture in progress: OnDrag and OnEndDrag ignore further events, so the finger does
  // not pull against the move.
  is_drag_ = false;
  StartMove(*next);
}

// The position is set before OnScrolling reads it, and the cells are bound before OnSelectNode
// hears of the index.
void UISwipeView::LocalToIndex(int index) {
  cur_index_ = ClampIndex(index);
  SetContentPos(SnapTarget(cur_index_));
  OnScrolling();
  if (OnSelectNode) OnSelectNode(cur_index_);
}

void UISwipeView::OnBeginDrag(engine::PointerEventData&) {
  // is_drag is the setting and is_drag_ the running gesture. A drag refused here leaves is_drag_
  // unset, and the other two handlers then ignore it.
  if (!is_drag || !isActiveAndEnabled()) return;
  if (end_drag) old_index = cur_index_;
  is_drag_ = true;
  is_move_ = false;
}

void UISwipeView::OnDrag(engine::PointerEventData& e) {
  if (!isActiveAndEnabled() || !is_drag_) return;
  Vector2 now = e.position, before = e.position - e.delta;
  if (auto* rt = RectOf(gameObject())) {
    // Both ends of the step are converted before subtracting, so the content moves in the view's
    // own units and keeps up with the finger when the canvas is scaled.
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, e.position, e.pressEventCamera(), &now);
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, e.position - e.delta, e.pressEventCamera(),
                                                                     &before);
  }
  SetContentAnchoredPosition(now - before, false);
  OnScrolling();
}

void UISwipeView::OnEndDrag(engine::PointerEventData& e) {
  if (!is_drag || !is_drag_) return;
  if (end_drag) SetContentAnchoredPosition(e.delta, true);
  is_drag_ = false;
  // SwipeToIndex clamps, which brings back an index the drag left outside the cells.
  SwipeToIndex(cur_index_);
}

void UISwipeView::Update() {
  if (!is_move_) return;
  const float dt = engine::Time::deltaTime();
  Vector2 p;
  if (is_smooth) {
    p = Vector2::SmoothDamp(ContentPos(), target_pos_, velocity_, move_time_, Mathf::Infinity, dt);
  } else {
    cur_time_ += dt;
    // Share of the move done: 0.1 s into a move_time_ of 0.5 gives 0.2. A move_time_ of 0 or less
    // arrives in one step.
    float k = move_time_ > 0 ? std::min(cur_time_ / move_time_, 1.0f) : 1.0f;
    p = Vector2::Lerp(start_pos_, target_pos_, k);
  }
  SetContentPos(p);
  if (Vector2::Distance(p, target_pos_) < 0.02f) {
    SetContentPos(target_pos_);
    // Cleared before the callback, so a move that OnSelectNode starts is not cancelled on return.
    is_move_ = false;
    if (OnSelectNode) OnSelectNode(cur_index_);
  }
  OnScrolling();
}
