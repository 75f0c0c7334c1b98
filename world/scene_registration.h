// The scene manager's part of world/'s registration entry: GameSceneMgr with the field readers of its two
// authored lists, and the level-of-detail authoring components GameLOD and GameLODNode.
#pragma once

void RegisterSceneTypes();
