#pragma once
// Connects text/'s widgets to GameEventMgr.RegisterUIEvent: TextPic (112, 117) and RichText (132,
// a listener: each registration adds one handler; unregistering removes only the manager's own).
// Call once at start-up (the client and lua_api do).
void RegisterTextUIEventBinders();
