#pragma once
// Connects the engine's own widgets to GameEventMgr.RegisterUIEvent, all "listener" codes (each
// registration adds one handler; unregistering removes the handlers the manager added, no others):
//   101 Button click (no parameters)          102 Toggle value changed (bool on)
//   115 Slider value changed (float value)    116 InputField text changed (string text)
//   128 ScrollRect moved (Vector2 normalised position)
//   129 Dropdown selection (int index)        131 InputField edit ended (string text)
//   40, 41, 42 VideoPlayer prepared, loop point reached (no parameters), error (string message);
//   each of the three is connected and removed on its own.
// Called by the host's registration entry; calling again replaces the same binders.
void RegisterGuiEventBinders();
