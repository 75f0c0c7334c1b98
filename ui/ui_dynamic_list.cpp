/*
 * Shows a long list of integer ids through a small set of pooled objects. Init prepares the pool
 * parent and the scroll listener; from then on a scroll or an updating change of the entries leads
 * to UpdateListItemVisible, which sends objects outside the keep window back to the pool, binds
 * entries inside it and has UpdateListItemTransform place them. An entry's record refers to its
 * object while bound, and bound_lo_ and bound_hi_ bracket the records that may do so. Dragging
 * towards the end requests a page through onItemRequest, which AddPageListItem answers. Reports
 * run script code in the middle of this work and may change the list.
 */
#include "ui/ui_dynamic_list.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gui/selectable.h"

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

UIDynamicList::UIDynamicList(const UIDynamicList& other)
    : Behaviour(other),
      DragHandler(other),
      EndDragHandler(other),
      padding_top(other.padding_top),
      padding_left(other.padding_left),
      padding_space(other.padding_space),
      refresh_anim_rect(other.refresh_anim_rect),
      more_item_anim(other.more_item_anim),
      offset_count(other.offset_count) {}

// The copy constructor takes both references over as they stand in the original, so they go
// through the clone map here. The scroll view, content and template need no such step: a copy
// starts without them and SetUp looks them up.
void UIDynamicList::OnCloned(const engine::CloneMap& map) {
  refresh_anim_rect = map.Remap(refresh_anim_rect);
  more_item_anim = map.Remap(more_item_anim);
}

void UIDynamicList::Awake() { SetUp(); }

// Runs from Awake and again from Init, so a list whose content was not ready in Awake gets a
// second chance. Success is remembered, and later calls return at once without measuring again.
bool UIDynamicList::SetUp() {
  if (is_awake_ok) return true;
  // The lookup and the inertia settings happen on the first attempt only; a retry repeats just the
  // part that can fail below.
  if (!scroll_taken_) {
    scroll_taken_ = true;
    scroll_cmp = gameObject()->GetComponent<engine::ScrollRect>();
    if (engine::ScrollRect* sr = scroll_cmp.Get()) {
      sr->SetInertia(true);
      sr->SetDecelerationRate(scroll_inertia_rate);
    }
  }
  if (!TrySetAllBaseData()) return false;
  // The direction must be known before the offsets, because ResetOffsetDist picks the x or y
  // extent by it.
  ResetSlideType();
  ResetOffsetDist();
  is_awake_ok = true;
  return true;
}

// Returns false without logging, as a failure during Awake may still be cured by Init, which does
// log. The content's first child serves as the item template and its size stands for every entry,
// which the even-spacing arithmetic relies on.
bool UIDynamicList::TrySetAllBaseData() {
  engine::ScrollRect* sr = scroll_cmp.Get();
  if (!sr || !sr->content() || !sr->viewRect()) return false;
  content_ = sr->content();
  view = sr->viewRect();
  RectTransform* first = content_->childCount() > 0 ? content_->GetChild(0)->gameObject()->GetComponent<RectTransform>() : nullptr;
  if (!first) return false;
  item = first;
  item_size = first->sizeDelta();
  auto* own = gameObject()->GetComponent<RectTransform>();
  // The list's own rect is preferred as the window size; the viewport's rect is used only when the
  // object has no RectTransform.
  view_size = own ? own->rect().size() : view->rect().size();
  return true;
}

// Horizontal wins when the scroll view allows both directions. With neither, the type stays 0, and
// sizing, binding and page requests then return early.
void UIDynamicList::ResetSlideType() {
  engine::ScrollRect* sr = scroll_cmp.Get();
  if (sr && sr->horizontal()) {
    cur_slide_type = slide_type_hor;
  } else if (sr && sr->vertical()) {
    cur_slide_type = slide_type_ver;
  } else {
    cur_slide_type = 0;
    engine::Debug::LogError("UIDynamicList don't have slide type");
  }
}

// Sets the range of view positions in which an entry keeps its object. For a column with a view of
// 400, items of 100, spacing 10 and offset_count 2, b is 20, so the range runs from -(400 + 20 +
// 100) = -520 up to 20 + 200 = 220. A row mirrors this, since x grows towards the end while y
// falls.
void UIDynamicList::ResetOffsetDist() {
  const float n = static_cast<float>(offset_count);
  const float b = padding_space * n;
  if (cur_slide_type == slide_type_hor) {
    min_offset_dist = -(b + item_size.x * n);
    max_offset_dist = view_size.x + b + item_size.x * (n - 1);
  } else {
    min_offset_dist = -(view_size.y + b + item_size.y * (n - 1));
    max_offset_dist = b + item_size.y * n;
  }
}

// Must succeed before entries are shown. It resets the selection and the page counter but leaves
// existing entries in place, and binds nothing itself.
void UIDynamicList::Init() {
  if (!SetUp()) {
    engine::Debug::LogError("UIDynamicList.Init: the object needs a scroll view with a content whose first child is the item template");
    return;
  }
  is_request = false;
  select_item_info = nullptr;
  cur_page_index = 0;
  // The template is only a source for copies, so it is hidden. Copies therefore start inactive
  // too, and InitListItem activates them.
  item->gameObject()->SetActive(false);
  ResetPoolObj();
  UpdateContentSize();
  ResetRefreshAnim();
  CheckMoreItemAnimVisable();
  engine::Ref<UIDynamicList> self(this);
  // Starting from a fresh event keeps a second Init from stacking listeners; it also drops
  // listeners others had added. The listener holds a Ref instead of a bare pointer, so a scroll
  // after the list is gone does nothing.
  scroll_cmp->onValueChanged = engine::Event<Vector2>();
  scroll_cmp->onValueChanged.Add([self](Vector2 pos) {
    if (UIDynamicList* l = self.Get()) l->OnContentPosChange(pos);
  });
}

// Reuses a child that already carries the pool's name before creating one. The parent sits under
// the list, not under the content, because GetFreeItemFromPool tells free objects apart by their
// parent.
void UIDynamicList::ResetPoolObj() {
  if (pool_parent.Get()) return;
  engine::Transform* found = transform()->Find(pool_obj_str);
  GameObject* pool = found ? found->gameObject() : nullptr;
  if (!pool) {
    pool = GameObject::Create(pool_obj_str, transform());
    pool->AddComponent<RectTransform>();
    pool->transform()->SetLocalScale(Vector3(1, 1, 1));
    pool->transform()->SetLocalPosition(Vector3(0, 0, 0));
  }
  pool->SetActive(false);
  pool_parent = pool;
}

void UIDynamicList::ResetRefreshAnim() {
  RectTransform* anim = refresh_anim_rect.Get();
  if (!anim) return;
  // The size is read before reparenting and written back after the anchors change. Sharing the
  // template's anchors and pivot lets positions from GetItemAnchoredPos apply to the animation as
  // well.
  const Vector2 size = anim->sizeDelta();
  anim->SetParent(content_.Get(), false);
  anim->SetLocalScale(Vector3(1, 1, 1));
  anim->SetLocalPosition(Vector3(0, 0, 0));
  anim->SetAnchorMin(item->anchorMin());
  anim->SetAnchorMax(item->anchorMax());
  anim->SetPivot(item->pivot());
  anim->SetSizeDelta(size);
  anim->gameObject()->SetActive(false);
}

// Five entries of 100 with spacing 10 and padding_top 20 give 40 + 20 + 500 = 560, plus the
// animation's height while it is active. The result depends on the animation's active state, so
// that must be set before this call.
void UIDynamicList::UpdateContentSize() {
  RectTransform* c = content_.Get();
  if (!c || cur_slide_type == 0) return;
  const float m = static_cast<float>(item_list.size());
  // Gaps lie between entries only; without the test an empty list would get a negative gap of one
  // padding_space.
  const float gaps = item_list.size() >= 2 ? padding_space * (m - 1) : 0.0f;
  RectTransform* anim = refresh_anim_rect.Get();
  const bool anim_shown = anim && anim->gameObject()->activeSelf();
  if (cur_slide_type == slide_type_ver) {
    const float h = gaps + padding_top + item_size.y * m + (anim_shown ? anim->rect().height : 0.0f);
    c->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, h);
  } else {
    const float w = gaps + padding_left + item_size.x * m + (anim_shown ? anim->rect().width : 0.0f);
    c->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, w);
  }
}

// The hint shows while the last entry starts beyond the far edge of the view. In a column of
// height 400, a last entry at view y -450 shows it and one at -300 hides it.
void UIDynamicList::CheckMoreItemAnimVisable() {
  GameObject* hint = more_item_anim.Get();
  if (!hint) return;
  bool show = false;
  if (!item_list.empty()) {
    const Vector2 v = Item2ViewPos(GetItemAnchoredPos(itemCount() - 1));
    show = cur_slide_type == slide_type_ver ? v.y < -view_size.y : cur_slide_type == slide_type_hor && v.x > view_size.x;
  }
  if (hint->activeSelf() != show) hint->SetActive(show);
}

void UIDynamicList::OnContentPosChange(Vector2) {
  CheckMoreItemAnimVisable();
  UpdateListItemVisible();
}

// Asks for the next page when the last entry's far end is inside the view. In a column of height
// 400 with items of 100, a last entry at view y -250 ends at 350, which is below 400, so the
// request goes out.
void UIDynamicList::CheckSendItemRequest() {
  if (!onItemRequest || is_request || cur_slide_type == 0) return;
  // With no entries the end of the list is at its start, inside the window.
  bool end_inside = true;
  if (!item_list.empty()) {
    const Vector2 v = Item2ViewPos(GetItemAnchoredPos(itemCount() - 1));
    const Vector2 p(v.x + item_size.x, std::fabs(v.y - item_size.y));
    end_inside = cur_slide_type == slide_type_ver ? p.y < view_size.y : p.x < view_size.x;
  }
  if (!end_inside) return;
  // The flag and the animation are set before the report, because a handler may answer at once:
  // AddPageListItem then clears both, and nothing here sets them again.
  is_request = true;
  SetRefreshAnimVisable(true);
  onItemRequest(cur_page_index + 1);
}

void UIDynamicList::OnDrag(engine::PointerEventData& e) {
  // Only movement towards the end counts: upwards in a column, leftwards in a row.
  if ((cur_slide_type == slide_type_ver && e.delta.y > 0) || (cur_slide_type == slide_type_hor && e.delta.x < 0))
    CheckSendItemRequest();
}

// Ending the drag rearms the request even if no page has arrived.
void UIDynamicList::OnEndDrag(engine::PointerEventData&) { is_request = false; }

// An empty page changes nothing: the page counter stays, and the animation is left to the timeout
// in Update. Appending does not shift existing entries, so the bound range stays valid without
// MarkAllMaybeBound.
void UIDynamicList::AddPageListItem(const std::vector<int>& info_list) {
  if (info_list.empty()) return;
  item_list.reserve(item_list.size() + info_list.size());
  for (int id : info_list) item_list.push_back(std::make_shared<ItemInfo>(ItemInfo{{}, id}));
  is_request = false;
  ++cur_page_index;
  SetRefreshAnimVisable(false);
  UpdateByChangeItemCount();
}

// With is_update false the entry is only recorded, so several changes can be made before one that
// updates the view.
void UIDynamicList::InsertItem(int index, int info_id, bool is_update) {
  if (index < 0 || index > itemCount())
    throw std::out_of_range("UIDynamicList.InsertItem: index " + std::to_string(index) + " is outside 0.." +
                            std::to_string(itemCount()));
  item_list.insert(item_list.begin() + index, std::make_shared<ItemInfo>(ItemInfo{{}, info_id}));
  // Entries behind the insertion moved up by one and took their objects along, so the old bound
  // range may miss some. Widening it makes the next pass look at every entry.
  MarkAllMaybeBound();
  if (is_update) UpdateByChangeItemCount();
}

void UIDynamicList::RemoveItem(int index, bool is_update) {
  if (index < 0 || index >= itemCount())
    throw std::out_of_range("UIDynamicList.RemoveItem: index " + std::to_string(index) + " is outside 0.." +
                            std::to_string(itemCount() - 1));
  // The object must go back while the record still exists, since the record is what links the
  // entry to it.
  DestroyListItem(index);
  if (select_item_info == item_list[static_cast<size_t>(index)]) select_item_info = nullptr;
  item_list.erase(item_list.begin() + index);
  MarkAllMaybeBound();
  if (is_update) UpdateByChangeItemCount();
}

// Out of range gives 0, which an entry may also have as its id; callers that must tell them apart
// check itemCount first.
int UIDynamicList::infoIdAt(int index) const {
  if (index < 0 || index >= itemCount()) return 0;
  return item_list[static_cast<size_t>(index)]->info_id;
}

GameObject* UIDynamicList::itemObjectAt(int index) const {
  if (index < 0 || index >= itemCount()) return nullptr;
  RectTransform* rt = item_list[static_cast<size_t>(index)]->item_rect.Get();
  return rt ? rt->gameObject() : nullptr;
}

int UIDynamicList::selectedIndex() const {
  if (!select_item_info) return -1;
  // The selection is a record, not an index or id, so it follows its entry through inserts and
  // stays distinct from others with an equal id.
  auto it = std::find(item_list.begin(), item_list.end(), select_item_info);
  return it == item_list.end() ? -1 : static_cast<int>(it - item_list.begin());
}

// An entry without an object is still selected, but onItemSelect waits until InitListItem binds
// it.
void UIDynamicList::SelectItem(int index) {
  if (index < 0 || index >= itemCount()) return;
  TrySelectListItem(item_list[static_cast<size_t>(index)], false);
}

// True only when the entry fits entirely. With a view of 400 and items of 100, a column entry
// qualifies from view y 0 down to -300.
bool UIDynamicList::IsItemWithInView(int index) const {
  if (index < 0 || index >= itemCount()) return false;
  const Vector2 v = Item2ViewPos(GetItemAnchoredPos(index));
  if (cur_slide_type == slide_type_ver) return v.y <= 0 && v.y >= -(view_size.y - item_size.y);
  if (cur_slide_type == slide_type_hor) return v.x >= 0 && v.x <= view_size.x - item_size.x;
  return false;
}

// Brings the entry's start to the start of the view: an entry at y -990 moves the content to y
// 990. The position is not clamped to the content's end here. Visibility is updated directly, so
// binding does not depend on a scroll event.
void UIDynamicList::MoveViewToItem(int index) {
  if (index < 0 || index >= itemCount() || !content_.Get()) return;
  const Vector2 a = GetItemAnchoredPos(index);
  Vector2 pos = content_->anchoredPosition();
  if (cur_slide_type == slide_type_hor) pos.x = -a.x;
  if (cur_slide_type == slide_type_ver) pos.y = -a.y;
  SetContentAnchoredPos(pos);
  UpdateListItemVisible();
}

void UIDynamicList::SetContentAnchoredPos(Vector2 new_pos) {
  if (RectTransform* c = content_.Get()) c->SetAnchoredPosition(new_pos);
}

// InitListItem skips entries that already have an object, so they are all released first; the kept
// ones are then bound anew and onItemUpdate runs for each object obtained.
void UIDynamicList::UpdateList() {
  for (int i = 0; i < itemCount(); ++i) DestroyListItem(i);
  MarkAllMaybeBound();
  UpdateListItemVisible();
}

void UIDynamicList::ClearList() {
  // Objects are returned before the records go, otherwise they would stay active under the content
  // with nothing pointing to them.
  for (int i = 0; i < itemCount(); ++i) DestroyListItem(i);
  item_list.clear();
  select_item_info = nullptr;
  cur_page_index = 0;
  MarkAllMaybeBound();
  UpdateByChangeItemCount();
}

// Changes only the limits; objects are bound or released by them at the next visibility pass.
void UIDynamicList::SetOffsetCount(int count) {
  if (count < 0) {
    engine::Debug::LogError("UIDynamicList.SetOffsetCount: " + std::to_string(count) + " refused; it must be at least 0");
    return;
  }
  offset_count = count;
  ResetOffsetDist();
}

void UIDynamicList::DoDestroy() {
  // The reports are dropped first so that the teardown below cannot call into scripts.
  onItemUpdate = nullptr;
  onItemRequest = nullptr;
  onItemSelect = nullptr;
  if (!item_list.empty()) ClearList();
  DestroyItemPool();
}

void UIDynamicList::DestroyItemPool() {
  for (auto& ref : item_pool_list) {
    if (RectTransform* rt = ref.Get()) engine::Object::Destroy(rt->gameObject());
  }
  item_pool_list.clear();
  // Tokens match pooled objects by position, so both vectors are emptied together.
  pool_click_tokens_.clear();
  if (GameObject* p = pool_parent.Get()) engine::Object::Destroy(p);
  pool_parent = nullptr;
}

Vector2 UIDynamicList::GetItemAnchoredPos(int index) const {
  const float i = static_cast<float>(index);
  if (cur_slide_type == slide_type_hor) return Vector2(padding_left + i * (padding_space + item_size.x), -padding_top);
  return Vector2(padding_left, -(padding_top + i * (padding_space + item_size.y)));
}

// A column's content moves up as it scrolls: an entry at y -990 with the content at y 1000 lands
// at 10, just above the view's top edge at 0.
Vector2 UIDynamicList::Item2ViewPos(Vector2 item_pos) const {
  const RectTransform* c = content_.Get();
  return c ? item_pos + c->anchoredPosition() : item_pos;
}

bool UIDynamicList::InKeepWindow(int index, Vector2 content_pos) const {
  const Vector2 v = GetItemAnchoredPos(index) + content_pos;
  const float d = cur_slide_type == slide_type_hor ? v.x : v.y;
  return d >= min_offset_dist && d <= max_offset_dist;
}

// With the 400-high column from ResetOffsetDist, no top padding and the content at y 1000, step is
// 110, a is 780 / 110 = 7.09 and b is 1520 / 110 = 13.82. Given enough entries, lo becomes 6 and
// hi 16, and InKeepWindow then keeps 8 to 13.
void UIDynamicList::UpdateListItemVisible() {
  if (cur_slide_type == 0 || !content_.Get()) return;
  const int count = itemCount();
  // Entries are evenly spaced, so the kept ones form one run: find it by arithmetic (widened by one on
  // each side, then decided entry by entry) and visit only it and the run bound before.
  const bool hor = cur_slide_type == slide_type_hor;
  const float step = hor ? padding_space + item_size.x : padding_space + item_size.y;
  int lo = 0, hi = count;
  // Without a positive step the division has no use, and the full range 0..count is checked
  // instead.
  if (step > 0) {
    const Vector2 c = content_->anchoredPosition();
    float a = 0, b = 0;
    if (hor) {
      a = (min_offset_dist - c.x - padding_left) / step;
      b = (max_offset_dist - c.x - padding_left) / step;
    } else {
      a = (c.y - padding_top - max_offset_dist) / step;
      b = (c.y - padding_top - min_offset_dist) / step;
    }
    if (std::isfinite(a) && std::isfinite(b)) {
      // Clamping happens while the values are still floats, since converting a float outside the
      // range of int is undefined.
      lo = static_cast<int>(std::clamp(std::floor(a) - 1.0f, 0.0f, static_cast<float>(count)));
      hi = static_cast<int>(std::clamp(std::ceil(b) + 2.0f, 0.0f, static_cast<float>(count)));
      if (hi < lo) hi = lo;
    }
  }
  // The old range is cut to the current count because entries may have been removed since it was
  // stored.
  const int from = std::min(lo, std::min(bound_lo_, count)), to = std::max(hi, std::min(bound_hi_, count));
  // Objects leaving go back first (that reports nothing), so that the entries coming in reuse them.
  const Vector2 content_pos = content_->anchoredPosition();
  for (int i = from; i < to; ++i) {
    if (!InKeepWindow(i, content_pos)) DestroyListItem(i);
  }
  engine::Ref<UIDynamicList> self(this);
  int new_lo = count, new_hi = 0;
  // The count is read again on each round, as a report from InitListItem may shorten the list.
  for (int i = from; i < to && i < itemCount(); ++i) {
    if (!InKeepWindow(i, content_pos)) continue;
    InitListItem(i);
    if (!self) return;  // a report destroyed the list
    new_lo = std::min(new_lo, i);
    new_hi = std::max(new_hi, i + 1);
  }
  // When nothing was kept, new_lo is still count and new_hi is 0; taking the smaller gives the
  // empty range [0, 0).
  bound_lo_ = std::min(new_lo, new_hi);
  bound_hi_ = new_hi;
  UpdateListItemTransform();
}

void UIDynamicList::UpdateListItemTransform() {
  RectTransform* c = content_.Get();
  if (!c) return;
  const int hi = std::min(bound_hi_, itemCount());
  bound_scratch_.clear();
  for (int i = bound_lo_; i < hi; ++i) {
    RectTransform* rt = item_list[static_cast<size_t>(i)]->item_rect.Get();
    if (!rt) continue;
    if (rt->parent() != c) rt->SetParent(c, false);
    bound_scratch_.emplace_back(i, rt);
  }
  // Each bound object goes to sibling index entry + 1 in entry order. Replay that on a copy of the
  // children first: when it leaves them as they stand, nothing moves (and nothing is notified).
  c->GetChildren(&children_scratch_);
  order_scratch_ = children_scratch_;
  // Say the children are T, A, B, C with entries 4 to 6 bound to A, B and C. Indexes 5, 6 and 7
  // are cut to the end, giving T, B, C, A, then T, C, A, B, then T, A, B, C: the order is
  // unchanged and no sibling is moved.
  for (const auto& [i, rt] : bound_scratch_) {
    auto it = std::find(order_scratch_.begin(), order_scratch_.end(), static_cast<engine::Transform*>(rt));
    if (it == order_scratch_.end()) continue;
    order_scratch_.erase(it);
    const auto at = std::min(static_cast<size_t>(i + 1), order_scratch_.size());
    order_scratch_.insert(order_scratch_.begin() + static_cast<std::ptrdiff_t>(at), rt);
  }
  const bool moved = order_scratch_ != children_scratch_;
  for (const auto& [i, rt] : bound_scratch_) {
    rt->SetLocalScale(Vector3(1, 1, 1));
    if (moved) rt->SetSiblingIndex(i + 1);
    rt->SetSizeDelta(item_size);
    const Vector2 p = GetItemAnchoredPos(i);
    rt->SetAnchoredPosition3D(Vector3(p.x, p.y, 0));
  }
}

// Binds an object to the entry and reports it. The local copy of the shared pointer keeps the
// record alive should a report remove the entry.
void UIDynamicList::InitListItem(int index) {
  // Most entries of the window are bound already: that answer needs no copy of the entry's record.
  if (item_list[static_cast<size_t>(index)]->item_rect.Get()) return;
  const Info info = item_list[static_cast<size_t>(index)];
  RectTransform* rt = GetFreeItemFromPool();
  if (!rt) return;
  // Activation also marks a pooled object as taken, so it has to come before the reports, which
  // may lead to another binding.
  rt->gameObject()->SetActive(true);
  rt->gameObject()->SetName(std::to_string(index));
  info->item_rect = rt;
  engine::Ref<UIDynamicList> self(this);
  // Called for unselected entries too, because a reused object may still show the mark of its
  // former entry.
  SetVisibleItemSelectState(info, info == select_item_info, false);
  // The selection report may have destroyed the list or released this object; the update must not
  // go out for a binding that no longer holds.
  if (!self || info->item_rect.Get() != rt) return;
  if (auto* button = rt->gameObject()->GetComponent<engine::Button>()) {
    // One listener of ours per pooled object, found by the object at click time: binding again adds nothing.
    const auto slot = static_cast<size_t>(std::find(item_pool_list.begin(), item_pool_list.end(), engine::Ref<RectTransform>(rt)) - item_pool_list.begin());
    int& token = pool_click_tokens_[slot];
    // Anything other than exactly our one listener is cleared and replaced. The listener captures
    // the object, not the entry, so it remains right when the object is reused.
    if (button->onClick.size() != 1 || !button->onClick.Has(token)) {
      button->onClick.Clear();
      GameObject* go = rt->gameObject();
      token = button->onClick.Add([self, go] {
        if (UIDynamicList* l = self.Get()) l->OnItemClick(go);
      });
    }
  }
  if (onItemUpdate) onItemUpdate(rt->gameObject(), info->info_id);
}

void UIDynamicList::OnItemClick(GameObject* go) {
  for (const Info& info : item_list) {
    RectTransform* rt = info->item_rect.Get();
    if (rt && rt->gameObject() == go) {
      // The search ends right here, since the report may change item_list and invalidate the
      // loop's iterator.
      TrySelectListItem(info, true);
      return;
    }
  }
}

void UIDynamicList::DestroyListItem(int index) {
  const Info& info = item_list[static_cast<size_t>(index)];
  RectTransform* rt = info->item_rect.Get();
  if (!rt) return;
  // Clearing the reference makes a second call harmless, so callers may pass entries that hold no
  // object.
  info->item_rect = nullptr;
  ReturnItemToPool(rt);
}

void UIDynamicList::SetVisibleItemSelectState(const Info& info, bool is_select, bool is_click) {
  RectTransform* rt = info->item_rect.Get();
  if (!rt) return;
  if (engine::Transform* mark = rt->Find(select_str)) {
    if (mark->gameObject()->activeSelf() != is_select) mark->gameObject()->SetActive(is_select);
  }
  if (is_select && onItemSelect) onItemSelect(info->info_id, rt->gameObject(), is_click);
}

// The old mark is hidden before the selection changes, while its record is still known. Selecting
// the same entry again turns its mark back on and reports again.
void UIDynamicList::TrySelectListItem(const Info& info, bool is_click) {
  if (select_item_info && select_item_info->item_rect.Get()) {
    if (engine::Transform* mark = select_item_info->item_rect->Find(select_str)) mark->gameObject()->SetActive(false);
  }
  select_item_info = info;
  if (info->item_rect.Get()) SetVisibleItemSelectState(info, true, is_click);
}

void UIDynamicList::SetRefreshAnimVisable(bool is_visable) {
  RectTransform* anim = refresh_anim_rect.Get();
  if (!anim) return;
  // The active state comes first because UpdateContentSize reads it to decide whether to leave
  // room for the animation.
  anim->gameObject()->SetActive(is_visable);
  if (is_visable) {
    refresh_pass_time = 0;
    UpdateRefreshAnimPos();
  }
  UpdateContentSize();
}

void UIDynamicList::UpdateRefreshAnimPos() {
  RectTransform* anim = refresh_anim_rect.Get();
  if (!anim) return;
  if (item_list.empty()) {
    anim->SetAnchoredPosition(GetItemAnchoredPos(0));
    return;
  }
  Vector2 p = GetItemAnchoredPos(itemCount() - 1);
  if (cur_slide_type == slide_type_hor) p.x += item_size.x;
  else p.y -= item_size.y;
  anim->SetAnchoredPosition(p);
}

void UIDynamicList::UpdateByChangeItemCount() {
  UpdateContentSize();
  CheckMoreItemAnimVisable();
  UpdateListItemVisible();
}

RectTransform* UIDynamicList::GetFreeItemFromPool() {
  RectTransform* c = content_.Get();
  for (auto& ref : item_pool_list) {
    RectTransform* rt = ref.Get();
    // Both tests matter: a script may deactivate an object that is still bound, but that one stays
    // under the content and must not be handed out twice.
    if (rt && !rt->gameObject()->activeSelf() && rt->parent() != c) return rt;
  }
  RectTransform* tpl = item.Get();
  if (!tpl) return nullptr;
  GameObject* copy = engine::Object::Instantiate(tpl->gameObject(), c, false);
  auto* rt = copy ? copy->GetComponent<RectTransform>() : nullptr;
  if (!rt) return nullptr;
  item_pool_list.emplace_back(rt);
  pool_click_tokens_.push_back(0);
  return rt;
}

void UIDynamicList::ReturnItemToPool(RectTransform* rt) {
  if (GameObject* pool = pool_parent.Get()) rt->SetParent(pool->transform(), false);
  rt->SetLocalScale(Vector3(1, 1, 1));
  rt->gameObject()->SetActive(false);
}

// Hides the animation once it has been visible for refresh_anim_wait_time without a page arriving.
// is_request is left alone, so another request still waits for the drag to end or a page to come.
// Time does not count while the list itself is inactive.
void UIDynamicList::Update() {
  RectTransform* anim = refresh_anim_rect.Get();
  if (!anim || !anim->gameObject()->activeInHierarchy()) return;
  refresh_pass_time += engine::Time::deltaTime();
  if (refresh_pass_time >= refresh_anim_wait_time) {
    refresh_pass_time = 0;
    SetRefreshAnimVisable(false);
  }
}
