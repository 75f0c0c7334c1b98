// The platform/ folder's registration entry: its component types.
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterPlatformTypes();
