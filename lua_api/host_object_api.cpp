// What the scripts can call of host/'s scene-object helpers and the battle-statistics export: the
// members GameObjectManualWrap and RectTransformManualWrap add to "GameObject" and "RectTransform"
// (see their headers), and CsvTool.ExportLogicData.
#include "lua_api/host_object_api.h"

#include "host/csv_tool.h"
#include "host/game_object_manual_wrap.h"
#include "host/rect_transform_manual_wrap.h"

void RegisterHostObjectApi(lua_State* L) {
  GameObjectManualWrap::reg(L);
  RectTransformManualWrap::reg(L);
  CsvToolManualWrap::reg(L);
}
