/*
 * Connects the callback slots of the UI components to game event codes. For each code,
 * RegisterUIEventBinders gives GameEventMgr a binder made by Field from a component type, its
 * name, a function that fills the slot and one that empties it. The filled slot holds a closure
 * over the owning object and the code, and passes the component's arguments on to Raise as a list
 * of event values. The order of values in that list is what a handler of the event has to follow.
 */
#include "ui/ui_event_binders.h"

#include "host/game_event_mgr.h"
#include "ui/custom_event_trigger.h"
#include "ui/ui_chat_swipe_view.h"
#include "ui/ui_drag_event_trigger.h"
#include "ui/ui_dynamic_list.h"
#include "ui/ui_event_trigger.h"
#include "ui/ui_loop_list_view.h"
#include "ui/ui_scroll_list_view.h"
#include "ui/ui_swipe_view.h"
#include "ui/ui_tree_view.h"

namespace {

using engine::GameObject;
using engine::Ref;
using engine::Vector2;
using ui_event_binding::Field;
using ui_event_binding::Raise;
using Go = Ref<GameObject>;

// Null data becomes an empty value instead of being left out, so the payload keeps its length and
// the positions of its other values.
GameEventValue TreeNode(const std::shared_ptr<UITreeNodeData>& data) {
  if (!data) return std::monostate{};
  return GameEventUserData{data};
}

}  // namespace

// Each fill function assigns its slot, so a second binding on the same component replaces the
// first instead of adding to it. A new event needs both functions to name the same slot, or
// unbinding would leave the old closure in place.
void RegisterUIEventBinders() {
  using M = GameEventMgr;
  M::SetUIEventBinder(M::ET_UIPress, Field<UIEventTrigger>(
      "UIEventTrigger",
      [](UIEventTrigger& t, Go go, int code) {
        // The closure keeps the owner as a Ref, while the object under the pointer arrives as a
        // raw pointer on each call and is converted by EventObject before it enters the payload.
        t.OnPressFunc = [go, code](Vector2 pos, GameObject* under) { Raise(code, go, {pos, EventObject(under)}); };
      },
      [](UIEventTrigger& t) { t.OnPressFunc = nullptr; }));
  M::SetUIEventBinder(M::ET_UIRelease, Field<UIEventTrigger>(
      "UIEventTrigger",
      [](UIEventTrigger& t, Go go, int code) {
        // Unlike a press, a release carries no position, so the object is the first value here and
        // the second one there.
        t.OnReleaseFunc = [go, code](GameObject* under) { Raise(code, go, {EventObject(under)}); };
      },
      [](UIEventTrigger& t) { t.OnReleaseFunc = nullptr; }));
  M::SetUIEventBinder(M::ET_UIEnter, Field<UIEventTrigger>(
      "UIEventTrigger", [](UIEventTrigger& t, Go go, int code) { t.OnEnterFunc = [go, code] { Raise(code, go); }; },
      [](UIEventTrigger& t) { t.OnEnterFunc = nullptr; }));
  M::SetUIEventBinder(M::ET_UIExit, Field<UIEventTrigger>(
      "UIEventTrigger", [](UIEventTrigger& t, Go go, int code) { t.OnExitFunc = [go, code] { Raise(code, go); }; },
      [](UIEventTrigger& t) { t.OnExitFunc = nullptr; }));
  M::SetUIEventBinder(M::ET_UILongPress, Field<UIEventTrigger>(
      "UIEventTrigger",
      [](UIEventTrigger& t, Go go, int code) { t.OnLongPressFunc = [go, code] { Raise(code, go); }; },
      [](UIEventTrigger& t) { t.OnLongPressFunc = nullptr; }));
  M::SetUIEventBinder(M::ET_UIPointerClick, Field<UIEventTrigger>(
      "UIEventTrigger",
      [](UIEventTrigger& t, Go go, int code) {
        // The explicit int32_t fixes the integer type of the value, as in the other binders that
        // pass counts, ids or indexes.
        t.OnPointerClickFunc = [go, code](int clicks) { Raise(code, go, {int32_t(clicks)}); };
      },
      [](UIEventTrigger& t) { t.OnPointerClickFunc = nullptr; }));
  M::SetUIEventBinder(M::ET_UIDrag, Field<UIDragEventTrigger>(
      "UIDragEventTrigger",
      [](UIDragEventTrigger& t, Go go, int code) {
        t.OnDragFunc = [go, code](Vector2 delta, Vector2 pos, bool self, GameObject* under) {
          // Four values in a fixed order: movement, position, the self flag, then the object under
          // the pointer.
          Raise(code, go, {delta, pos, self, EventObject(under)});
        };
      },
      [](UIDragEventTrigger& t) { t.OnDragFunc = nullptr; }));
  M::SetUIEventBinder(M::ET_UITreeViewChange, Field<UITreeView>(
      "UITreeView",
      [](UITreeView& v, Go go, int code) {
        // The node's data is a shared pointer passed by value, so it stays alive for the whole
        // call even if the tree drops it meanwhile.
        v.OnViewChange = [go, code](GameObject* node, std::shared_ptr<UITreeNodeData> data) {
          Raise(code, go, {EventObject(node), TreeNode(data)});
        };
      },
      [](UITreeView& v) { v.OnViewChange = nullptr; }));
  M::SetUIEventBinder(M::ET_UITreeViewSelect, Field<UITreeView>(
      "UITreeView",
      [](UITreeView& v, Go go, int code) {
        v.OnSelectNode = [go, code](std::shared_ptr<UITreeNodeData> data) { Raise(code, go, {TreeNode(data)}); };
      },
      [](UITreeView& v) { v.OnSelectNode = nullptr; }));
  M::SetUIEventBinder(M::ET_UISwipeViewChange, Field<UISwipeView>(
      "UISwipeView",
      [](UISwipeView& v, Go go, int code) {
        // The cell comes before its index here, while the selection event below passes the index
        // alone.
        v.OnViewChange = [go, code](GameObject* cell, int index) { Raise(code, go, {EventObject(cell), int32_t(index)}); };
      },
      [](UISwipeView& v) { v.OnViewChange = nullptr; }));
  M::SetUIEventBinder(M::ET_UISwipeViewSelect, Field<UISwipeView>(
      "UISwipeView",
      [](UISwipeView& v, Go go, int code) { v.OnSelectNode = [go, code](int index) { Raise(code, go, {int32_t(index)}); }; },
      [](UISwipeView& v) { v.OnSelectNode = nullptr; }));
  M::SetUIEventBinder(M::ET_UIChatViewUpdate, Field<UIChatSwipeView>(
      "UIChatSwipeView",
      [](UIChatSwipeView& v, Go go, int code) { v.UpdateChat = [go, code](int end) { Raise(code, go, {int32_t(end)}); }; },
      [](UIChatSwipeView& v) { v.UpdateChat = nullptr; }));
  // No values are passed, so a handler learns only which list raised the event, not which item was
  // chosen.
  M::SetUIEventBinder(M::ET_UILoopListItemSelect, Field<UILoopListView>(
      "UILoopListView", [](UILoopListView& v, Go go, int code) { v.OnItemSelect = [go, code] { Raise(code, go); }; },
      [](UILoopListView& v) { v.OnItemSelect = nullptr; }));
  M::SetUIEventBinder(M::ET_UIDynamicListItemSelect, Field<UIDynamicList>(
      "UIDynamicList",
      [](UIDynamicList& l, Go go, int code) {
        // by_click is true for a tap on an item and false for SelectItem or when a selected entry
        // is bound again after scrolling, so handlers can react to user input alone.
        l.onItemSelect = [go, code](int id, GameObject* item, bool by_click) {
          Raise(code, go, {int32_t(id), EventObject(item), by_click});
        };
      },
      [](UIDynamicList& l) { l.onItemSelect = nullptr; }));
  M::SetUIEventBinder(M::ET_UIDynamicListItemUpdate, Field<UIDynamicList>(
      "UIDynamicList",
      [](UIDynamicList& l, Go go, int code) {
        // Object first, then id, the reverse of the selection event above. It is raised during
        // binding, before UpdateListItemTransform has placed the object.
        l.onItemUpdate = [go, code](GameObject* item, int id) { Raise(code, go, {EventObject(item), int32_t(id)}); };
      },
      [](UIDynamicList& l) { l.onItemUpdate = nullptr; }));
  // The value is the page wanted, cur_page_index + 1, so the first request after Init asks for
  // page 1 if none has been added. An empty slot also stops the list from requesting and from
  // showing its refresh animation.
  M::SetUIEventBinder(M::ET_UIDynamicListItemRequest, Field<UIDynamicList>(
      "UIDynamicList",
      [](UIDynamicList& l, Go go, int code) { l.onItemRequest = [go, code](int page) { Raise(code, go, {int32_t(page)}); }; },
      [](UIDynamicList& l) { l.onItemRequest = nullptr; }));
  M::SetUIEventBinder(M::ET_UIScrollListViewChange, Field<UIScrollListView>(
      "UIScrollListView",
      [](UIScrollListView& v, Go go, int code) {
        v.OnViewChange = [go, code](GameObject* cell, int index) { Raise(code, go, {EventObject(cell), int32_t(index)}); };
      },
      [](UIScrollListView& v) { v.OnViewChange = nullptr; }));
  M::SetUIEventBinder(M::ET_CustomEvent, Field<CustomEventTrigger>(
      "CustomEventTrigger",
      [](CustomEventTrigger& t, Go go, int code) {
        // The name is passed on as a string value, so one event code serves any number of custom
        // events and handlers tell them apart by it.
        t.event_listerner_ = [go, code](const std::string& name) { Raise(code, go, {name}); };
      },
      [](CustomEventTrigger& t) { t.ClearListener(); }));
}
