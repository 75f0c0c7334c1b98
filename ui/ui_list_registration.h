#pragma once
// The paged list, the chat pane and the scroll grid, for ui/'s registration entry.
void RegisterUiListTypes();
