#pragma once
// Connects the interface tween components to GameEventMgr.RegisterUIEvent: 123 (UITweenAnimation
// with the track index, else UITweenParallel without parameters), 125 UITweenPosition, 126
// UITweenScale, 127 UITweenAlpha. Call once at start-up (the client and lua_api do).
void RegisterTweenUIEventBinders();
