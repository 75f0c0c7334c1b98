#pragma once
// Registers the scripts' scene-object helpers of host/: the members GameObjectManualWrap and
// RectTransformManualWrap add to "GameObject" and "RectTransform", and CsvTool's ExportLogicData.
// Called from RegisterHostApi, after the engine's classes exist.
#include <lua.hpp>

void RegisterHostObjectApi(lua_State* L);
