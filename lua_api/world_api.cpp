// What the scripts can call of world/.
#include "lua_api/world_api.h"

#include "lua_api/world_navmesh_api.h"

void RegisterWorldApi(lua_State* L) {
  RegisterWorldNavmeshApi(L);
}
