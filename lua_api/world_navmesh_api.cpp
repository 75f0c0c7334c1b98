// What the scripts can call of the navigation-mesh authoring components (world/): their designer fields,
// the road points' link operations and change events. The navigation queries themselves are the native
// module map_manager (require "map_manager").
#include "lua_api/world_navmesh_api.h"

#include "engine/lua/lua_binding.h"
#include "world/nav_mesh_block.h"
#include "world/navmesh_main_road_assist.h"
#include "world/navmesh_show_assist.h"

namespace lua = engine::lua;

void RegisterWorldNavmeshApi(lua_State* L) {
  using engine::Behaviour;
  lua::Class<NavMeshBlock, Behaviour>(L, "NavMeshBlock").Field("Size", &NavMeshBlock::Size);
  lua::Class<NavMeshVolume, Behaviour>(L, "NavMeshVolume");
  lua::Class<NavmeshShowAssist, Behaviour>(L, "NavmeshShowAssist")
      .Field("material_", &NavmeshShowAssist::material_)
      .Field("verts_", &NavmeshShowAssist::verts_)
      .Field("lines_", &NavmeshShowAssist::lines_);
  lua::Class<NavmeshMainRoadAssist, Behaviour>(L, "NavmeshMainRoadAssist")
      .Field("point_id_", &NavmeshMainRoadAssist::point_id_)
      .Field("neighbor_points_", &NavmeshMainRoadAssist::neighbor_points_)
      .Method("AddNeighbor", &NavmeshMainRoadAssist::AddNeighbor)
      .Args("neighbor_point", "links the two points both ways")
      .Method("DelNeighbor", &NavmeshMainRoadAssist::DelNeighbor)
      .Args("neighbor_point", "unlinks the two points both ways")
      .Method("ChangeNeighborByProperty", &NavmeshMainRoadAssist::ChangeNeighborByProperty)
      .Args("idx, old_neighbor, new_neighbor", "slot idx of the neighbour list changed from old_neighbor to new_neighbor")
      .Method("DelNeighborByProperty", &NavmeshMainRoadAssist::DelNeighborByProperty)
      .Args("del_neighbor", "a slot holding del_neighbor was removed from the neighbour list")
      .Event("on_add_neighbor", &NavmeshMainRoadAssist::on_add_neighbor)
      .Event("on_del_neighbor", &NavmeshMainRoadAssist::on_del_neighbor);
}
