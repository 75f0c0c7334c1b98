// The ui/ folder's registration entry: its component types and the widgets' event binders.
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterUiTypes();
