#pragma once
// Registers the scene manager's classes for the scripts (GameSceneMgr, LODTool.GameLOD,
// LODTool.GameLODNode); called by RegisterWorldApi.
#include <lua.hpp>

void RegisterWorldSceneApi(lua_State* L);
