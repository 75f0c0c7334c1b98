#pragma once
// Designer markers for the navigation-mesh build: nothing at run time reads them and they draw nothing.
//   NavMeshBlock   a box of `Size` (default 1, 1, 1) at the object: a block region, built as a block mesh
//                  (kNavMeshBlock, engine/lua/map_navmesh.h)
//   NavMeshVolume  the object's geometry is a navigation-mesh volume
// Registered as "NavMeshBlock" (field "Size") and "NavMeshVolume" by RegisterNavmeshTypes().
#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"

class NavMeshBlock : public engine::Behaviour {
 public:
  engine::Vector3 Size{1, 1, 1};
};

class NavMeshVolume : public engine::Behaviour {};
