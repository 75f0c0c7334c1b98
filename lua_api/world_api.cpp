// What the scripts can call of world/.
#include "lua_api/world_api.h"

#include "lua_api/world_helpers_api.h"
#include "lua_api/world_navmesh_api.h"
#include "lua_api/world_scene_api.h"

void RegisterWorldApi(lua_State* L) {
  RegisterWorldSceneApi(L);
  RegisterWorldNavmeshApi(L);
  RegisterWorldHelpersApi(L);
}
