#pragma once
// UIDynamicList: a single-row or single-column list on the scroll view of its object that binds pooled
// item objects to the entries near the window only, pages more entries in from the scripts as the user
// drags towards the end, and keeps a selection across scrolling.
//   Entry i sits at (padding_left + i * (padding_space + item.x), -padding_top) in a row and at
//   (padding_left, -(padding_top + i * (padding_space + item.y))) in a column, from the content's top-left
//   (the template's pivot and anchors are at its top-left). Its view position adds the content's anchored
//   position; entries outside [min_offset_dist, max_offset_dist] (offset_count entries beyond each end of
//   the window) give their object back to the pool.
//   Reports: onItemUpdate(object, id) on each binding, onItemSelect(id, object, by click) on selection and
//   before the update of a selected entry's rebinding, onItemRequest(cur_page_index + 1) once per drag
//   while the last entry's end is inside the window.
//   InsertItem outside 0..count and RemoveItem outside 0..count - 1 throw std::out_of_range naming the
//   operation and index, and leave the list unchanged.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/event_system.h"
#include "engine/gui/scroll_rect.h"
#include "engine/math/vector2.h"

class UIDynamicList : public engine::Behaviour, public engine::DragHandler, public engine::EndDragHandler {
 public:
  static constexpr int slide_type_hor = 1;
  static constexpr int slide_type_ver = 2;
  static constexpr float scroll_inertia_rate = 0.1f;
  static constexpr float refresh_anim_wait_time = 2.5f;
  static constexpr const char* select_str = "Select";
  static constexpr const char* pool_obj_str = "DynamicListObjPool";

  struct ItemInfo {
    engine::Ref<engine::RectTransform> item_rect;
    int info_id = 0;
  };

  UIDynamicList() = default;
  // A copy takes the designer values only; entries and pooled objects stay with the original.
  UIDynamicList(const UIDynamicList& other);

  std::function<void(engine::GameObject*, int)> onItemUpdate;
  std::function<void(int)> onItemRequest;
  std::function<void(int, engine::GameObject*, bool)> onItemSelect;

  // Designer values.
  float padding_top = 0, padding_left = 0, padding_space = 0;
  engine::Ref<engine::RectTransform> refresh_anim_rect;
  engine::Ref<engine::GameObject> more_item_anim;

  void Init();
  void AddPageListItem(const std::vector<int>& info_list);
  void InsertItem(int index, int info_id, bool is_update);
  void RemoveItem(int index, bool is_update);
  void SelectItem(int index);
  bool IsItemWithInView(int index) const;
  void MoveViewToItem(int index);
  void UpdateList();
  void ClearList();
  void SetOffsetCount(int count);
  void DoDestroy();
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;

  // Read-only state for scripts and tests.
  int itemCount() const { return static_cast<int>(item_list.size()); }
  int infoIdAt(int index) const;
  // The object bound to entry `index`, or null (also out of range).
  engine::GameObject* itemObjectAt(int index) const;
  // The selected entry's index, -1 when none.
  int selectedIndex() const;
  int curSlideType() const { return cur_slide_type; }
  int offsetCount() const { return offset_count; }
  int curPageIndex() const { return cur_page_index; }
  bool isRequest() const { return is_request; }
  float minOffsetDist() const { return min_offset_dist; }
  float maxOffsetDist() const { return max_offset_dist; }
  size_t poolSize() const { return item_pool_list.size(); }
  engine::GameObject* poolParent() const { return pool_parent.Get(); }
  engine::RectTransform* content() const { return content_.Get(); }

  void Awake() override;
  void Update() override;
  void OnCloned(const engine::CloneMap& map) override;

 private:
  using Info = std::shared_ptr<ItemInfo>;
  bool SetUp();
  bool TrySetAllBaseData();
  void ResetSlideType();
  void ResetOffsetDist();
  void ResetRefreshAnim();
  void ResetPoolObj();
  void UpdateContentSize();
  void CheckMoreItemAnimVisable();
  void OnContentPosChange(engine::Vector2 pos);
  void CheckSendItemRequest();
  engine::Vector2 GetItemAnchoredPos(int index) const;
  engine::Vector2 Item2ViewPos(engine::Vector2 item_pos) const;
  bool InKeepWindow(int index, engine::Vector2 content_pos) const;
  void UpdateListItemVisible();
  void UpdateListItemTransform();
  void SetContentAnchoredPos(engine::Vector2 new_pos);
  void InitListItem(int index);
  void DestroyListItem(int index);
  void SetVisibleItemSelectState(const Info& info, bool is_select, bool is_click);
  void TrySelectListItem(const Info& info, bool is_click);
  void OnItemClick(engine::GameObject* item);
  void SetRefreshAnimVisable(bool is_visable);
  void UpdateRefreshAnimPos();
  void UpdateByChangeItemCount();
  engine::RectTransform* GetFreeItemFromPool();
  void ReturnItemToPool(engine::RectTransform* item);
  void DestroyItemPool();
  // Entries [lo, hi) may hold objects; everything outside holds none.
  void MarkAllMaybeBound() { bound_lo_ = 0, bound_hi_ = static_cast<int>(item_list.size()); }

  engine::Ref<engine::RectTransform> view, content_, item;
  engine::Ref<engine::ScrollRect> scroll_cmp;
  engine::Vector2 item_size, view_size;
  int cur_slide_type = 0;
  int offset_count = 2;
  int cur_page_index = 0;
  float min_offset_dist = 0, max_offset_dist = 0;
  float refresh_pass_time = 0;
  std::vector<Info> item_list;
  bool is_request = false;
  bool is_awake_ok = false;
  bool scroll_taken_ = false;
  Info select_item_info;
  std::vector<engine::Ref<engine::RectTransform>> item_pool_list;
  // The click listener this list put on each pooled object's button (0 when none).
  std::vector<int> pool_click_tokens_;
  engine::Ref<engine::GameObject> pool_parent;
  std::vector<engine::Transform*> children_scratch_;  // the content's children, reused each placement
  std::vector<engine::Transform*> order_scratch_;     // and their order once the bound ones are placed
  std::vector<std::pair<int, engine::RectTransform*>> bound_scratch_;  // (entry, object), likewise
  int bound_lo_ = 0, bound_hi_ = 0;
};
