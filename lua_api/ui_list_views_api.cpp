// What the scripts can call of ui/'s list views: the scroll list, the loop list (with its items) and the
// swipe view, and the tree view with its nodes (which also reach the scripts in events 108 and 109 as the
// scripts' own records).
#include "lua_api/ui_list_views_api.h"

#include <functional>
#include <memory>
#include <optional>

#include "engine/gui/event_system.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/ui_drag_handler.h"
#include "ui/ui_loop_list_view.h"
#include "ui/ui_scroll_list_view.h"
#include "ui/ui_swipe_view.h"
#include "ui/ui_tree_view.h"
#include "host/game_event_lua.h"

namespace {

using engine::AnimationCurve;
using engine::GameObject;
using engine::RectTransform;
using lua_api::DragHandler;

// A designer object field read and written by the scripts as an object (nil for none).
template <class C, class T>
auto RefGet(engine::Ref<T> C::*m) {
  // The member pointer is captured by value, as the lambda outlives this call. The brackets around
  // c.*m are required: the call would otherwise bind first, to m.Get().
  return [m](const C& c) { return (c.*m).Get(); };
}
// Counterpart of RefGet. Both are to be given the same member, so that a property reads back what
// was written to it.
template <class C, class T>
auto RefSet(engine::Ref<T> C::*m) {
  // The handle is assigned from the plain pointer, which stores a reference to the object and not
  // a copy of it.
  return [m](C& c, T* v) { c.*m = v; };
}

}  // namespace

// The view callbacks registered here read as nil and are replaced by each assignment, so a script
// cannot fetch the old handler to chain it. The comments in .Args are given only where the
// parameter names do not say enough.
void RegisterUiListViewsApi(lua_State* L) {
  namespace lua = engine::lua;
  // The handler for OnViewChange receives the cell's object and a whole number. The function is
  // moved into the view, which keeps it from then on.
  lua::Class<UIScrollListView, engine::Behaviour>(L, "UIScrollListView")
      .Method("InitScrollListView", &UIScrollListView::InitScrollListView)
      .Args("total_count, show_count")
      .Method("ResetScrollListView", &UIScrollListView::ResetScrollListView)
      .Args("start_index")
      .Property(
          "OnViewChange", [](UIScrollListView&) { return nullptr; },
          [](UIScrollListView& v, std::function<void(GameObject*, int)> f) { v.OnViewChange = std::move(f); });
  // There is no constructor: scripts get items from the loop list's GetItems. is_init matters when
  // the flag already has the wanted value: with is_active_ false, SetActive(false, false) does
  // nothing, but SetActive(false, true) still hides the child. Writing is_active_ directly changes
  // the flag alone, so a later SetActive with the same value and no is_init leaves the child as it
  // was.
  lua::Class<LoopSwipeItem>(L, "LoopSwipeItem")
      .Method("SetActive", &LoopSwipeItem::SetActive)
      .Args("is_active, is_init", "shows or hides the child when is_init is set or the flag changes")
      .Field("start_val_", &LoopSwipeItem::start_val_)
      .Field("target_val_", &LoopSwipeItem::target_val_)
      .Property("rect_comp_", [](const LoopSwipeItem& i) { return i.rect_comp_.Get(); })
      .Property("canvas_group_", [](const LoopSwipeItem& i) { return i.canvas_group_.Get(); })
      .Field("is_active_", &LoopSwipeItem::is_active_);
  using V = UILoopListView;
  // GetItems returns a copy of the list, so adding or removing elements in the result does not
  // change the view. content_ goes through RefGet and RefSet because it is stored as a handle,
  // whereas the times, counts and curves are plain fields.
  lua::Class<V, engine::Behaviour>(L, "UILoopListView")
      .Method("Refresh", &V::Refresh)
      .Args("is_play_init_anim")
      .Method("SelectIndex", &V::SelectIndex)
      .Args("index")
      .Method("GetCurIndex", &V::GetCurIndex)
      .Method("SetCurIndex", &V::SetCurIndex)
      .Args("index")
      .Method("UpdateItemOffset", [](V& v, std::shared_ptr<LoopSwipeItem> item, float offset) {
        // The view's method takes a reference, which cannot stand for nil, so an empty item is
        // dropped here and the call has no effect.
        if (item) v.UpdateItemOffset(*item, offset);
      })
      .Args("item, offset")
      .Method("UpdateItemPos", [](V& v, std::shared_ptr<LoopSwipeItem> item, float val) {
        // Same guard as for UpdateItemOffset. The shared pointer also keeps the item alive until
        // the call is over.
        if (item) v.UpdateItemPos(*item, val);
      })
      .Args("item, val")
      .Method("GetPositionX", &V::GetPositionX)
      .Args("val")
      .Method("GetPositionY", &V::GetPositionY)
      .Args("val")
      .Method("GetScale", &V::GetScale)
      .Args("val")
      .Method("GetAlpha", &V::GetAlpha)
      .Args("val")
      .Method("GetItems", [](const V& v) { return v.child_items_; })
      .Property(
          "OnItemSelect", [](V&) { return nullptr; },
          [](V& v, std::function<void()> f) { v.OnItemSelect = std::move(f); })
      .Property("content_", RefGet(&V::content_), RefSet(&V::content_))
      .Field("anim_time_", &V::anim_time_)
      .Field("init_anim_time_", &V::init_anim_time_)
      .Field("start_value_", &V::start_value_)
      .Field("show_count_", &V::show_count_)
      .Field("pos_x_curve_", &V::pos_x_curve_)
      .Field("pos_y_curve_", &V::pos_y_curve_)
      .Field("scale_curve_", &V::scale_curve_)
      .Field("alpha_curve_", &V::alpha_curve_);
  using S = UISwipeView;
  // InitSwipViewByPrefab is spelled without the second e and scripts must call it so. The two ways
  // to start the view order their arguments differently: offset_cell_count is third in
  // InitSwipeView but sixth in the prefab form, after x, y and path_name. cur_index_ and
  // cell_count_ have no setter, so a script changes the position through the moving and swiping
  // methods.
  lua::Class<S, engine::Behaviour>(L, "UISwipeView")
      .Method("InitSwipeView", &S::InitSwipeView)
      .Args("count, start_index, offset_cell_count")
      .Method("InitSwipViewByPrefab", &S::InitSwipViewByPrefab)
      .Args("count, start_index, x, y, path_name, offset_cell_count")
      .Method("MoveToLast", &S::MoveToLast)
      .Method("MoveToNext", &S::MoveToNext)
      .Method("LocalToIndex", &S::LocalToIndex)
      .Args("index")
      .Method("SwipeToIndex", &S::SwipeToIndex)
      .Args("index")
      .Method("OnBeginDrag", DragHandler<S, &S::OnBeginDrag>())
      .Args("eventData", "runs the widget's OnBeginDrag with that pointer record (an empty one for nil)")
      .Method("OnDrag", DragHandler<S, &S::OnDrag>())
      .Args("eventData", "runs the widget's OnDrag with that pointer record (an empty one for nil)")
      .Method("OnEndDrag", DragHandler<S, &S::OnEndDrag>())
      .Args("eventData", "runs the widget's OnEndDrag with that pointer record (an empty one for nil)")
      .Property(
          "OnViewChange", [](S&) { return nullptr; },
          [](S& v, std::function<void(GameObject*, int)> f) { v.OnViewChange = std::move(f); })
      .Property(
          "OnSelectNode", [](S&) { return nullptr; }, [](S& v, std::function<void(int)> f) { v.OnSelectNode = std::move(f); })
      .Property("temp_", RefGet(&S::temp_), RefSet(&S::temp_))
      .Field("is_vertical_", &S::is_vertical_)
      .Field("offset_", &S::offset_)
      .Property("content_", RefGet(&S::content_), RefSet(&S::content_))
      .Field("is_limit_range", &S::is_limit_range)
      .Field("move_time_", &S::move_time_)
      .Field("is_drag", &S::is_drag)
      .Field("is_smooth", &S::is_smooth)
      .Field("is_anim", &S::is_anim)
      .Field("end_drag", &S::end_drag)
      .Field("end_drag_offset", &S::end_drag_offset)
      .Field("scale", &S::scale)
      .Field("high", &S::high)
      .Field("scale_curve_", &S::scale_curve_)
      .Field("alpha_curve_", &S::alpha_curve_)
      .Field("high_curve_", &S::high_curve_)
      .Property("cur_index_", [](const S& v) { return v.cur_index_; })
      .Property("cell_count_", [](const S& v) { return v.cell_count_; });
  using N = UITreeNodeData;
  using NodePtr = std::shared_ptr<N>;
  // Nodes are shared pointers, so one built by a script can be held by the script and the tree at
  // the same time. Two nodes made with the same id and level are still unequal, as __eq compares
  // addresses. Reading child gives a list that is separate from the node's own: to change the
  // children, use AddChild or RemoveChild, or assign a whole list, which goes through SetChild.
  lua::Class<N>(L, "UITreeNodeData")
      .Constructor([](int id, int level) { return std::make_shared<N>(id, level); })
      .Args("id, level")
      .Method("SetIndex", &N::SetIndex)
      .Args("index")
      .Method("AddChild", &N::AddChild)
      .Args("c")
      .Method("RemoveChild", &N::RemoveChild)
      .Args("c")
      .Method("GetChildCount", &N::GetChildCount)
      .Method("SetExpand", &N::SetExpand)
      .Args("is_expand")
      .Method("GetRootNode", &N::GetRootNode)
      .Field("id", &N::id)
      .Field("level", &N::level)
      .Field("index", &N::index)
      // Written links are checked as AddChild is: one that would loop is a script error.
      .Property(
          "parent", [](const N& n) { return n.parent(); }, [](N& n, NodePtr p) { n.SetParent(p); })
      .Property(
          "child", [](const N& n) { return n.child(); }, [](N& n, std::vector<NodePtr> c) { n.SetChild(std::move(c)); })
      .Field("is_expand", &N::is_expand)
      .Field("pos", &N::pos)
      .Field("height", &N::height)
      .Field("is_select", &N::is_select)
      // Each push is a new userdata: the same record compares equal however it reached the script.
      .Meta("__eq", [](const N& a, const N& b) { return &a == &b; });
  // Tells the game events how to hand a node to a script. The lambda captures nothing and pushes
  // on the state it is given, not on the one being registered, so it does not hold on to a state
  // that may be closed later. It pushes the shared pointer, so a script that keeps the event's
  // node keeps it alive.
  GameEventUserDataPushers::Set<NodePtr>([](lua_State* L, const NodePtr& n) { lua::PushValue(L, n); });
  using T = UITreeView;
  // Both callbacks receive the node itself, OnViewChange together with the row's object, so a
  // handler can read the node's fields without looking it up by id. UpdatePos accepts nil and puts
  // a default Vector2 in its place, which makes no difference to the layout because the position
  // is not read.
  lua::Class<T, engine::Behaviour>(L, "UITreeView")
      .Method("Init", &T::Init)
      .Args("arr", "the root nodes of the tree")
      .Method("GetCurNodeData", &T::GetCurNodeData)
      .Method("SelectNodeById", &T::SelectNodeById)
      .Args("id")
      .Method("SelectNode", &T::SelectNode)
      .Args("node_data")
      .Method("UpdatePos", [](T& v, std::optional<engine::Vector2> p) { v.UpdatePos(p.value_or(engine::Vector2())); })
      .Args("pos", "lays the visible rows out again (pos is not read)")
      .Method("UpdateTreeView", &T::UpdateTreeView)
      .Method("UpdateTreeNode", &T::UpdateTreeNode)
      .Property(
          "OnViewChange", [](T&) { return nullptr; },
          [](T& v, std::function<void(GameObject*, NodePtr)> f) { v.OnViewChange = std::move(f); })
      .Property(
          "OnSelectNode", [](T&) { return nullptr; }, [](T& v, std::function<void(NodePtr)> f) { v.OnSelectNode = std::move(f); })
      .Field("cell_padding_", &T::cell_padding_)
      .Field("is_one_open_", &T::is_one_open_)
      .Field("is_auto_select_child_", &T::is_auto_select_child_)
      .Property(
          "level_tree_node_",
          [](const T& v) {
            // The view stores handles, which scripts do not see, so the list is rebuilt with plain
            // object pointers. It is a separate list: changing it has no effect until it is
            // assigned back.
            std::vector<GameObject*> out;
            // One element is added for each handle, also when .Get() gives null, so the position
            // of a template in the list stays the same as in the view.
            for (auto& t : v.level_tree_node_) out.push_back(t.Get());
            return out;
          },
          [](T& v, std::vector<GameObject*> templates) {
            // The range constructor turns each pointer into a handle in the given order. The new
            // list replaces the old one as a whole through SetLevelTreeNode, so a script that
            // wants to change one template has to pass the others along with it.
            v.SetLevelTreeNode(std::vector<engine::Ref<GameObject>>(templates.begin(), templates.end()));
          });
}
