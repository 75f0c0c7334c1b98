#pragma once
// The water, spline-owning and scene helper components of world/: GameWater, GameWaterEdge,
// GameStandPlatform, SceneAutoFrameShow, GameLoopSpace (with its animated offset), DG.DungeonDoorway and
// DG.DungeonTile, with their designer fields. Called from RegisterWorldTypes only.
void RegisterSplineTypes();
