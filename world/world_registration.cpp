#include "world/world_registration.h"

#include "world/navmesh_registration.h"

void RegisterWorldTypes() {
  RegisterNavmeshTypes();
}
