// The camera/ folder's registration entry: its component types.
// CameraController (the follow camera's designer values; its tweens are C++ objects, not registered).
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterCameraTypes();
