// The units/ folder's registration entry: its component types (RTBlockMgrTest among them), asset types
// (FaceAsset, SkeletonAsset) and the hooks it installs
// into world/ (the level-of-detail fades).
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterUnitsTypes();
