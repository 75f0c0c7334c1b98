#pragma once
// Registers the asset pipeline's services for the scripts: the resource facade GameResourceMgr and the
// shader registry ShaderMgr, on a state prepared with engine::lua::OpenBinding (after RegisterAssetsApi,
// whose catalogue and load-operation classes these return).
#include <lua.hpp>

void RegisterAssetsMgrApi(lua_State* L);
