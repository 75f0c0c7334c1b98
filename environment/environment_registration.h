// The environment/ folder's registration entry: its component types and their designer values.
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterEnvironmentTypes();
