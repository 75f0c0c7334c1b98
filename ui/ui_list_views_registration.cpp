/*
 * Binds four list views, and the values designers may set on them, to string names. Each view is
 * handled in the same two steps: its type goes into the component registry, then a table of keys
 * and member pointers goes into the field registry under the same name. Both calls must use one
 * spelling of that name, since it is the link between the two.
 */
#include "ui/ui_list_views_registration.h"

#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "ui/ui_loop_list_view.h"
#include "ui/ui_scroll_list_view.h"
#include "ui/ui_swipe_view.h"
#include "ui/ui_tree_view.h"

void RegisterUiListViewTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  ComponentRegistry::Register<UIScrollListView>("UIScrollListView");
  // The keys repeat the member names exactly, and these are not uniform: padding_bottom_ ends in
  // an underscore and padding_left does not. The compiler does not compare a key with the member
  // beside it, so a slip in the string still builds.
  ComponentFields::Register<UIScrollListView>("UIScrollListView")
      .Field("temp_", &UIScrollListView::temp_)
      .Field("content_", &UIScrollListView::content_)
      .Field("total_count_", &UIScrollListView::total_count_)
      .Field("is_vertical_", &UIScrollListView::is_vertical_)
      .Field("padding_bottom_", &UIScrollListView::padding_bottom_)
      .Field("padding_left", &UIScrollListView::padding_left)
      .Field("offsetX_", &UIScrollListView::offsetX_)
      .Field("offsetY_", &UIScrollListView::offsetY_)
      .Field("pos_x_curve_", &UIScrollListView::pos_x_curve_)
      .Field("pos_y_curve_", &UIScrollListView::pos_y_curve_)
      .Field("show_count_", &UIScrollListView::show_count_);
  ComponentRegistry::Register<UILoopListView>("UILoopListView");
  // Only the tuning values get keys. The carousel's running state, such as cur_select_index_ and
  // child_items_, is public as well, but Refresh builds it anew. show_count_ starts at 0, which
  // the view refuses to lay out, so a positive value has to come from content or from code.
  ComponentFields::Register<UILoopListView>("UILoopListView")
      .Field("content_", &UILoopListView::content_)
      .Field("anim_time_", &UILoopListView::anim_time_)
      .Field("init_anim_time_", &UILoopListView::init_anim_time_)
      .Field("start_value_", &UILoopListView::start_value_)
      .Field("show_count_", &UILoopListView::show_count_)
      .Field("pos_x_curve_", &UILoopListView::pos_x_curve_)
      .Field("pos_y_curve_", &UILoopListView::pos_y_curve_)
      .Field("scale_curve_", &UILoopListView::scale_curve_)
      .Field("alpha_curve_", &UILoopListView::alpha_curve_);
  ComponentRegistry::Register<UISwipeView>("UISwipeView");
  // Here too the trailing underscore is part of some keys (move_time_) and absent from others
  // (is_drag, scale, high).
  ComponentFields::Register<UISwipeView>("UISwipeView")
      .Field("temp_", &UISwipeView::temp_)
      .Field("is_vertical_", &UISwipeView::is_vertical_)
      .Field("offset_", &UISwipeView::offset_)
      .Field("content_", &UISwipeView::content_)
      .Field("is_limit_range", &UISwipeView::is_limit_range)
      .Field("move_time_", &UISwipeView::move_time_)
      .Field("is_drag", &UISwipeView::is_drag)
      .Field("is_smooth", &UISwipeView::is_smooth)
      .Field("is_anim", &UISwipeView::is_anim)
      .Field("end_drag", &UISwipeView::end_drag)
      .Field("end_drag_offset", &UISwipeView::end_drag_offset)
      .Field("scale", &UISwipeView::scale)
      .Field("high", &UISwipeView::high)
      .Field("scale_curve_", &UISwipeView::scale_curve_)
      .Field("alpha_curve_", &UISwipeView::alpha_curve_)
      .Field("high_curve_", &UISwipeView::high_curve_)
      .Field("prefab_path_", &UISwipeView::prefab_path_);
  ComponentRegistry::Register<UITreeView>("UITreeView");
  ComponentFields::Register<UITreeView>("UITreeView")
      .Field("cell_padding_", &UITreeView::cell_padding_)
      .Field("is_one_open_", &UITreeView::is_one_open_)
      .Field("is_auto_select_child_", &UITreeView::is_auto_select_child_)
      .Field("level_tree_node_", &UITreeView::level_tree_node_);
}
