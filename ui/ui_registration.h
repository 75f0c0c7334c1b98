// The ui/ folder's registration entry: its component types and the widgets' event binders.
// Types (fields designers set): CustomEventTrigger, UIChatSwipeView, UIDragEventTrigger (is_drag_self),
// UIDynamicList, UIEventTrigger (_long_press_time), UIGuideMask, UIJoystick (dead_radius, area_radius),
// the list, swipe and tree views in ui_list_views_registration.h, the self-contained widgets in
// ui_widgets_registration.h.
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
// It also hands UIJoystick's four notifications to host's input relay (GameEventInput).
#pragma once

void RegisterUiTypes();
