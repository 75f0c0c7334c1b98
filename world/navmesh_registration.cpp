/*
 * Makes four navigation-mesh authoring components known by name and lists the stored fields of the
 * three that have some.
 */
#include "world/navmesh_registration.h"

#include "engine/content/component_fields.h"
#include "world/nav_mesh_block.h"
#include "world/navmesh_main_road_assist.h"
#include "world/navmesh_show_assist.h"

void RegisterNavmeshTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  ComponentRegistry::Register<NavMeshBlock>("NavMeshBlock");
  ComponentFields::Register<NavMeshBlock>("NavMeshBlock").Field("Size", &NavMeshBlock::Size);
  // This class has no members of its own, so a type name is enough and no field table follows.
  ComponentRegistry::Register<NavMeshVolume>("NavMeshVolume");
  ComponentRegistry::Register<NavmeshShowAssist>("NavmeshShowAssist");
  ComponentFields::Register<NavmeshShowAssist>("NavmeshShowAssist")
      .Field("material_", &NavmeshShowAssist::material_)
      .Field("verts_", &NavmeshShowAssist::verts_)
      .Field("lines_", &NavmeshShowAssist::lines_);
  ComponentRegistry::Register<NavmeshMainRoadAssist>("NavmeshMainRoadAssist");
  // The stored list goes straight into neighbor_points_ without passing through AddNeighbor, so
  // loading adds no back links and raises no events.
  ComponentFields::Register<NavmeshMainRoadAssist>("NavmeshMainRoadAssist")
      .Field("point_id_", &NavmeshMainRoadAssist::point_id_)
      .Field("neighbor_points_", &NavmeshMainRoadAssist::neighbor_points_);
}
