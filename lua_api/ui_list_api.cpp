// What the scripts can call of the paged list, the chat pane and the scroll grid. Their reports reach the
// scripts as events 118 and 120 to 122 once GameEventMgr.RegisterUIEvent connected them; the grid's
// OnVisibleChanged is written by the scripts directly. Drag handlers take a pointer record or nil (an
// empty record). Grid cells cross as Vector2 of whole numbers, the visible cells as a Rect whose maximum
// is exclusive.
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/number_format.h"
#include "engine/gui/event_system.h"
#include "engine/lua/lua_binding.h"
#include "engine/math/rect.h"
#include "lua_api/ui_drag_handler.h"
#include "lua_api/ui_list_api.h"
#include "ui/scroll_grid_layout_group.h"
#include "ui/ui_chat_swipe_view.h"
#include "ui/ui_dynamic_list.h"

namespace {

using engine::Vector2;
using lua_api::DragHandler;

using SG = ScrollGridLayoutGroup;
// A script's cell, rounded to whole numbers; one outside the int range (or not a number) is refused.
SG::Cell ToCell(Vector2 v) {
  // std::round takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The work is done
  // in double because it holds both limits of int exactly, which a float does not: 2147483647 as a
  // float is 2147483648.
  const double x = std::round(static_cast<double>(v.x)), y = std::round(static_cast<double>(v.y));
  // Not-a-number fails both comparisons, so it is refused without a test of its own, and so are
  // the infinities.
  auto fits = [](double d) { return d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max(); };
  // The check has to come before the casts, since converting a floating value that the integer
  // type cannot hold is undefined behaviour. The message shows the cell as the script gave it,
  // before rounding.
  if (!fits(x) || !fits(y))
    throw std::out_of_range("ScrollGridLayoutGroup.Cell2Index: the cell (" + engine::FormatFloat(v.x) + ", " +
                            engine::FormatFloat(v.y) + ") is outside the int range");
  // Both values are whole and within the int range by now, so the casts lose nothing: (1.6, 3.2)
  // gives the cell (2, 3).
  return {static_cast<long long>(x), static_cast<long long>(y)};
}

}  // namespace

// The callbacks UpdateChat and OnVisibleChanged are write-only: their getters return nil. A script
// that wants two handlers must combine them in one function itself, because an assignment replaces
// the previous one.
void RegisterUiListApi(lua_State* L) {
  namespace lua = engine::lua;
  using DL = UIDynamicList;
  // The string constants are wrapped in std::string so that they cross as Lua strings. The
  // counters and states from item_count to is_request have no setter: a script changes them
  // through the methods, while the three paddings are plain fields it may write. AddPageListItem
  // takes one list of ids, not separate arguments.
  lua::Class<DL, engine::Behaviour>(L, "UIDynamicList")
      .Constant("slide_type_hor", DL::slide_type_hor)
      .Constant("slide_type_ver", DL::slide_type_ver)
      .Constant("scroll_inertia_rate", DL::scroll_inertia_rate)
      .Constant("refresh_anim_wait_time", DL::refresh_anim_wait_time)
      .Constant("select_str", std::string(DL::select_str))
      .Constant("pool_obj_str", std::string(DL::pool_obj_str))
      .Method("Init", &DL::Init)
      .Method("AddPageListItem", [](DL& l, const std::vector<int>& ids) { l.AddPageListItem(ids); })
      .Args("info_list")
      .Method("InsertItem", &DL::InsertItem)
      .Args("index, info_id, is_update")
      .Method("RemoveItem", &DL::RemoveItem)
      .Args("index, is_update")
      .Method("SelectItem", &DL::SelectItem)
      .Args("index")
      .Method("IsItemWithInView", &DL::IsItemWithInView)
      .Args("index")
      .Method("MoveViewToItem", &DL::MoveViewToItem)
      .Args("index")
      .Method("UpdateList", &DL::UpdateList)
      .Method("ClearList", &DL::ClearList)
      .Method("SetOffsetCount", &DL::SetOffsetCount)
      .Args("count")
      .Method("DoDestroy", &DL::DoDestroy)
      .Method("OnDrag", DragHandler<DL, &DL::OnDrag>())
      .Args("eventData", "runs the widget's OnDrag with that pointer record (an empty one for nil)")
      .Method("OnEndDrag", DragHandler<DL, &DL::OnEndDrag>())
      .Args("eventData", "runs the widget's OnEndDrag with that pointer record (an empty one for nil)")
      .Field("padding_top", &DL::padding_top)
      .Field("padding_left", &DL::padding_left)
      .Field("padding_space", &DL::padding_space)
      .Property("item_count", &DL::itemCount)
      .Property("offset_count", &DL::offsetCount)
      .Property("cur_page_index", &DL::curPageIndex)
      .Property("cur_slide_type", &DL::curSlideType)
      .Property("is_request", &DL::isRequest);
  using CV = UIChatSwipeView;
  // Assigning nil to UpdateChat gives an empty optional, which stores an empty function and so
  // disconnects the handler. Otherwise the function is moved in, and it receives one whole number.
  lua::Class<CV, engine::Behaviour>(L, "UIChatSwipeView")
      .Method("Init", &CV::Init)
      .Method("OnBeginDrag", DragHandler<CV, &CV::OnBeginDrag>())
      .Args("eventData", "runs the widget's OnBeginDrag with that pointer record (an empty one for nil)")
      .Method("OnDrag", DragHandler<CV, &CV::OnDrag>())
      .Args("eventData", "runs the widget's OnDrag with that pointer record (an empty one for nil)")
      .Method("OnEndDrag", DragHandler<CV, &CV::OnEndDrag>())
      .Args("eventData", "runs the widget's OnEndDrag with that pointer record (an empty one for nil)")
      .Property(
          "UpdateChat", [](CV&) { return nullptr; },
          [](CV& v, std::optional<std::function<void(int)>> f) { v.UpdateChat = f ? std::move(*f) : nullptr; });
  // Several methods are wrapped in lambdas because SG::Cell and SG::CellRect are not registered
  // for the scripts: cells are turned into Vector2 and the visible range into a Rect on the way
  // out, and ToCell converts on the way in. totalCount is written through SetTotalCount.
  lua::Class<SG, engine::GridLayoutGroup>(L, "ScrollGridLayoutGroup")
      .Method("SetChild", [](SG& g, int index, engine::Object* child) {
        // The rectangle is tried first so that it goes to its own overload even though it would
        // also match the more general component test below.
        if (auto* rt = dynamic_cast<engine::RectTransform*>(child)) return g.SetChild(index, rt);
        // Any other component stands for the object it sits on, so a script can pass the button or
        // image it has at hand.
        if (auto* c = dynamic_cast<engine::Component*>(child)) return g.SetChild(index, c->gameObject());
        // A nil child fails the two casts above and arrives here as a null object, which unbinds
        // the cell.
        g.SetChild(index, dynamic_cast<engine::GameObject*>(child));
      })
      .Args("index, child", "binds a rectangle or object to the cell index (nil unbinds)")
      .Method("GetChild", &SG::GetChild)
      .Args("index")
      .Method("ClearAll", &SG::ClearAll)
      .Method("Index2Cell", [](const SG& g, int i) {
        // The cell is computed in whole numbers and only the result is turned into floats.
        const SG::Cell c = g.Index2Cell(i);
        // Floats hold whole numbers exactly up to 16777216, so a cell within that range comes back
        // unchanged through Cell2Index.
        return Vector2(static_cast<float>(c.x), static_cast<float>(c.y));
      })
      .Args("i", "the cell (x, y) of index i")
      .Method("Cell2Index", [](const SG& g, Vector2 cell) { return g.Cell2Index(ToCell(cell)); })
      .Args("cell")
      .Method("GetChildPosition", &SG::GetChildPosition)
      .Args("i")
      .Method("GetVisibleCellRect", [](const SG& g) {
        // Taken once, so that the four numbers below describe the same moment.
        const SG::CellRect r = g.GetVisibleCellRect();
        // With xMin 2 and width 3 the visible columns are 2, 3 and 4, and the rectangle's maximum
        // is 5; a script loops from the minimum up to, but not including, the maximum.
        return engine::Rect(static_cast<float>(r.xMin), static_cast<float>(r.yMin), static_cast<float>(r.width),
                            static_cast<float>(r.height));
      })
      .Method("UpdateVisibleSet", &SG::UpdateVisibleSet)
      .Method("OnScrollValueChanged", &SG::OnScrollValueChanged)
      .Args("pos")
      .Method("CalculateLayoutInputHorizontal", &SG::CalculateLayoutInputHorizontal)
      .Method("CalculateLayoutInputVertical", &SG::CalculateLayoutInputVertical)
      .Method("SetLayoutHorizontal", &SG::SetLayoutHorizontal)
      .Method("SetLayoutVertical", &SG::SetLayoutVertical)
      .Property("totalCount", &SG::totalCount, &SG::SetTotalCount)
      .Property(
          "OnVisibleChanged", [](SG&) { return nullptr; },
          [](SG& g, std::optional<std::function<void(int, bool)>> f) { g.OnVisibleChanged = f ? std::move(*f) : nullptr; });
}
