#pragma once
// Registers assets/' script-facing classes (AssetBundleSet, AssetBundleConst, the load operations)
// on a state prepared with engine::lua::OpenBinding.
#include <lua.hpp>

void RegisterAssetsApi(lua_State* L);
