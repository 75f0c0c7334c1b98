#pragma once
// Connects ui/'s widgets to GameEventMgr.RegisterUIEvent: one binder per code (103-111, 113, 114,
// 118-122, 124) and the CustomEventTrigger of RegisterCustomEvent (201). Call once at start-up
// (the client and lua_api do); calling again replaces the same binders.
void RegisterUIEventBinders();
