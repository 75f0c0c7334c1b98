// The ui/ folder's registration entry: its component types and the widgets' event binders.
// Types (fields designers set): CustomEventTrigger, UIChatSwipeView, UIDragEventTrigger (is_drag_self),
// UIDynamicList, UIEventTrigger (_long_press_time), UIGuideMask, UIJoystick (dead_radius, area_radius),
// UILoopListView, UIScrollListView, UISwipeView (cell_count), UITreeView.
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterUiTypes();
