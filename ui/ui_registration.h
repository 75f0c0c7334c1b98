// The ui/ folder's registration entry: its component types and the widgets' event binders.
// Types (fields designers set): CustomEventTrigger, UIChatSwipeView, UIDragEventTrigger (scroll_rect,
// is_drag_self), UIDynamicList, UIEventListener, UIEventTrigger (_long_press_time), UIGuideMask
// (m_is_show_grphic and the graphic's),
// UIJoystick (is_pos_fixed_, canvas_), UIPassEvent (_switch_pass), UIPolygonImage (the Image fields),
// the list, swipe and tree views in ui_list_views_registration.h, the self-contained widgets in
// ui_widgets_registration.h.
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
// It also hands UIJoystick's four notifications to host's input relay (GameEventInput).
#pragma once

void RegisterUiTypes();
