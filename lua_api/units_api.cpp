// What the scripts can call of units/.
#include "lua_api/units_api.h"

void RegisterUnitsApi(lua_State* /*L*/) {}
