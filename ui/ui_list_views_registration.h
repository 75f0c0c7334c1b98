// The list views' share of ui/'s registration entry (called from RegisterUiTypes, never on its own).
// Types (fields designers set):
//   UIScrollListView  temp_, content_, total_count_, is_vertical_, padding_bottom_, padding_left, offsetX_,
//                     offsetY_, pos_x_curve_, pos_y_curve_, show_count_
//   UILoopListView    content_, anim_time_, init_anim_time_, start_value_, show_count_, pos_x_curve_,
//                     pos_y_curve_, scale_curve_, alpha_curve_
//   UISwipeView       temp_, is_vertical_, offset_, content_, is_limit_range, move_time_, is_drag, is_smooth,
//                     is_anim, end_drag, end_drag_offset, scale, high, scale_curve_, alpha_curve_, high_curve_,
//                     prefab_path_
//   UITreeView        cell_padding_, is_one_open_, is_auto_select_child_, level_tree_node_
#pragma once

void RegisterUiListViewTypes();
