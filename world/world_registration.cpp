/*
 * Registers the world component types by running each group's own function in turn; a new group
 * needs its call added here.
 */
#include "world/world_registration.h"

#include "world/area_registration.h"
#include "world/map_grid_registration.h"
#include "world/navmesh_registration.h"
#include "world/scene_registration.h"
#include "world/spline_registration.h"
#include "world/terrain_registration.h"

void RegisterWorldTypes() {
  RegisterSceneTypes();
  RegisterNavmeshTypes();
  RegisterSplineTypes();
  RegisterAreaTypes();
  RegisterMapGridTypes();
  RegisterTerrainTypes();
}
