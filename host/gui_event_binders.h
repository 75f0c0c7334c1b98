#pragma once
// Connects the engine toolkit's input field and dropdown to GameEventMgr.RegisterUIEvent: the
// listener codes 116 (text changed), 131 (edit ended), both with the text, and 129 (the chosen index).
// Called by the host's registration entry; calling again replaces the same binders.
void RegisterGuiEventBinders();
