// The world/ folder's registration entry: its component types, asset types and event binders.
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterWorldTypes();
